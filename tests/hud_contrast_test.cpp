// Every HUD text reads on any picture: the luminance contrast (WCAG relative
// luminance, (L1 + 0.05) / (L2 + 0.05)) between a text's glyph cores and the
// pixels just around them, measured in the rendered frame. Glyph cores and
// their surroundings come from the glyph quads of the frame's HUD and the
// font's distance field, sampled here on the CPU.
#include "effect/hud_builder.h"
#include "effect/spyglass.h"
#include "effect_frame.h"
#include "gl_test_context.h"
#include "headless/host_surfaces.h"
#include "headless/image_io.h"
#include "hud/font_asset.h"
#include "hud/text_shaders.h"

#include <gtest/gtest.h>
#include <stb_image.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

using headless::Image;

constexpr int kWidth = 1280, kHeight = 720;

// A font's distance-field atlas as the plugin samples it: RGB, row 0 at the top
// of the PNG, which is the top of the texture (t = 1), with box-filtered mip
// levels (the atlas texture is mipmapped and sampled trilinearly).
struct Atlas {
  struct Level {
    int width, height;
    std::vector<float> rgb;
  };
  float pxRange = 0;
  std::vector<Level> levels;

  explicit Atlas(const hud::FontAsset& asset) : pxRange(asset.distanceRange) {
    int w = 0, h = 0, channels = 0;
    unsigned char* p = stbi_load_from_memory(asset.png, static_cast<int>(asset.pngSize), &w, &h, &channels, 4);
    if (!p) return;
    Level base{w, h, std::vector<float>(static_cast<size_t>(w) * h * 3)};
    for (size_t i = 0; i < static_cast<size_t>(w) * h; ++i) {
      for (int c = 0; c < 3; ++c) base.rgb[i * 3 + c] = static_cast<float>(p[i * 4 + c]) / 255.0f;
    }
    stbi_image_free(p);
    levels.push_back(std::move(base));
    while (levels.back().width > 1 && levels.back().height > 1) {
      const Level& a = levels.back();
      Level b{a.width / 2, a.height / 2, std::vector<float>(static_cast<size_t>(a.width / 2) * (a.height / 2) * 3)};
      for (int y = 0; y < b.height; ++y) {
        for (int x = 0; x < b.width; ++x) {
          for (int c = 0; c < 3; ++c) {
            float sum = 0;
            for (int k = 0; k < 4; ++k) sum += a.rgb[(static_cast<size_t>(2 * y + (k >> 1)) * a.width + 2 * x + (k & 1)) * 3 + c];
            b.rgb[(static_cast<size_t>(y) * b.width + x) * 3 + c] = sum / 4;
          }
        }
      }
      levels.push_back(std::move(b));
    }
  }
  int width() const { return levels.empty() ? 0 : levels[0].width; }
  bool empty() const { return levels.empty(); }

  // median(r, g, b) at texture coordinates (s, t) of one level, bilinear.
  float median(const Level& l, float s, float t) const {
    const float x = s * static_cast<float>(l.width) - 0.5f, y = (1 - t) * static_cast<float>(l.height) - 0.5f;
    const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
    const float fx = x - static_cast<float>(x0), fy = y - static_cast<float>(y0);
    float c[3] = {0, 0, 0};
    for (int k = 0; k < 4; ++k) {
      const int xi = std::clamp(x0 + (k & 1), 0, l.width - 1), yi = std::clamp(y0 + (k >> 1), 0, l.height - 1);
      const float w = ((k & 1) ? fx : 1 - fx) * ((k >> 1) ? fy : 1 - fy);
      for (int i = 0; i < 3; ++i) c[i] += w * l.rgb[(static_cast<size_t>(yi) * l.width + xi) * 3 + i];
    }
    return std::max(std::min(c[0], c[1]), std::min(std::max(c[0], c[1]), c[2]));
  }
  // Trilinear, at `texelsPerPixel` atlas texels to an output pixel.
  float median(float s, float t, float texelsPerPixel) const {
    const float lod = std::clamp(std::log2(std::max(texelsPerPixel, 1e-6f)), 0.0f,
                                 static_cast<float>(levels.size() - 1));
    const int l0 = static_cast<int>(std::floor(lod));
    const int l1 = std::min(l0 + 1, static_cast<int>(levels.size()) - 1);
    const float f = lod - static_cast<float>(l0);
    return (1 - f) * median(levels[static_cast<size_t>(l0)], s, t) + f * median(levels[static_cast<size_t>(l1)], s, t);
  }
};

float linear(std::uint8_t v) {
  const float c = static_cast<float>(v) / 255.0f;
  return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

float luminance(const Image& image, int x, int yUp) {
  const std::uint8_t* p = image.pixel(x, image.height - 1 - yUp);
  return 0.2126f * linear(p[0]) + 0.7152f * linear(p[1]) + 0.0722f * linear(p[2]);
}

// The contrast of one text in `image`: glyph cores (at least half a pixel
// inside the outline) against the pixels up to two pixels around the ink that
// its edge does not cover.
float textContrast(const Image& image, const spyglass::HudText& text, const hud::QuadList& list, const Atlas& atlas) {
  const int W = image.width, H = image.height;
  std::vector<float> sd(static_cast<size_t>(W) * H, -1e9f);  // signed distance in pixels where known
  const spyglass::Rect& r = text.rect;
  for (size_t i = 0; i + 5 < list.vertices.size(); i += 6) {
    const hud::HudVertex* q = &list.vertices[i];
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    for (int k = 0; k < 6; ++k) {
      x0 = std::min(x0, q[k].posUV[0]);
      x1 = std::max(x1, q[k].posUV[0]);
      y0 = std::min(y0, q[k].posUV[1]);
      y1 = std::max(y1, q[k].posUV[1]);
    }
    const float mx = (x0 + x1) / 2, my = (y0 + y1) / 2;
    if (mx < r.left || mx > r.right || my < r.bottom || my > r.top) continue;  // another text's glyph
    const hud::HudVertex* a = &q[0];
    const hud::HudVertex* c = nullptr;
    for (int k = 1; k < 6; ++k) {
      if (q[k].posUV[0] != a->posUV[0] && q[k].posUV[1] != a->posUV[1]) c = &q[k];
    }
    if (!c) continue;
    const float du = (c->posUV[2] - a->posUV[2]) / (c->posUV[0] - a->posUV[0]);
    const float dv = (c->posUV[3] - a->posUV[3]) / (c->posUV[1] - a->posUV[1]);
    const float pxPerAtlas = 1.0f / (std::fabs(du) * static_cast<float>(atlas.width()));
    for (int y = std::max(0, static_cast<int>(y0)); y < std::min(H, static_cast<int>(std::ceil(y1))); ++y) {
      for (int x = std::max(0, static_cast<int>(x0)); x < std::min(W, static_cast<int>(std::ceil(x1))); ++x) {
        const float px = static_cast<float>(x) + 0.5f, py = static_cast<float>(y) + 0.5f;
        const float s = a->posUV[2] + (px - a->posUV[0]) * du, t = a->posUV[3] + (py - a->posUV[1]) * dv;
        // The signed distance as the text shader inks it, its emboldening included.
        const float d = (atlas.median(s, t, std::exp2(hud::kAtlasLodBias) / pxPerAtlas) - 0.5f) * atlas.pxRange * pxPerAtlas +
                        hud::textEmboldenPx(text.size);
        float& cell = sd[static_cast<size_t>(y) * W + x];
        cell = std::max(cell, d);
      }
    }
  }
  double core = 0, ring = 0;
  int coreCount = 0, ringCount = 0;
  const int x0 = std::max(0, static_cast<int>(r.left) - 3), x1 = std::min(W, static_cast<int>(r.right) + 4);
  const int y0 = std::max(0, static_cast<int>(r.bottom) - 3), y1 = std::min(H, static_cast<int>(r.top) + 4);
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      const float d = sd[static_cast<size_t>(y) * W + x];
      if (d >= 0.5f) {
        core += luminance(image, x, y);
        ++coreCount;
        continue;
      }
      if (d > -0.5f) continue;  // pixels the outline's edge partly covers
      bool near = false;
      for (int j = -2; j <= 2 && !near; ++j) {
        for (int i = -2; i <= 2 && !near; ++i) {
          const int xx = x + i, yy = y + j;
          near = xx >= 0 && yy >= 0 && xx < W && yy < H && sd[static_cast<size_t>(yy) * W + xx] >= 0.0f;
        }
      }
      if (near) {
        ring += luminance(image, x, y);
        ++ringCount;
      }
    }
  }
  if (coreCount == 0 || ringCount == 0) return 0;
  const double lc = core / coreCount, lr = ring / ringCount;
  return static_cast<float>((std::max(lc, lr) + 0.05) / (std::min(lc, lr) + 0.05));
}

// The demo target and no face found: the HUD's pieces at known places.
void showDemoTargetOnly(spyglass::Spyglass& fx) {
  fx.tracker().setDetectFunction(
      [](void*, const std::uint8_t*, int, int, std::vector<fx::FaceDetection>& out, float& ms) {
        out.clear();
        ms = 0.5f;
      },
      nullptr);
  fx.SetFloatParameter(static_cast<std::uint32_t>(fx.params().whenNoFace), 2.0f);  // "Demo Target"
}

class HudContrast : public EffectFrameTest {
 protected:
  void SetUp() override {
    ASSERT_GL_CONTEXT();
    setenv("FXQOR_FACE_SYNC", "1", 1);
    setenv("FXQOR_FIXED_DT", "0.1", 1);  // the demo target's card reveals within 30 frames
    ASSERT_TRUE(output.create(kWidth, kHeight));
  }
};

// Over white, 50 % grey, black and a busy photo, in every look and both
// layouts, with the demo target's box, label and card: every text at least
// 4.5 : 1. The lowest contrast per look is printed.
TEST_F(HudContrast, EveryTextReadsOnAnyPicture) {
  Image photo;
  ASSERT_TRUE(headless::loadImage(std::string(SPYGLASS_SAMPLES_DIR) + "/sample4.jpg", photo));
  Image busy = headless::solidImage(kWidth, kHeight, 0, 0, 0);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      std::copy_n(photo.pixel(x * photo.width / kWidth, y * photo.height / kHeight), 4,
                  &busy.rgba[(static_cast<size_t>(y) * kWidth + x) * 4]);
    }
  }
  struct Picture {
    const char* name;
    Image image;
  } pictures[] = {{"white", headless::solidImage(kWidth, kHeight, 255, 255, 255)},
                  {"grey", headless::solidImage(kWidth, kHeight, 128, 128, 128)},
                  {"black", headless::solidImage(kWidth, kHeight, 0, 0, 0)},
                  {"photo", busy}};
  const Atlas orbitron(hud::orbitronBoldAsset()), shareTech(hud::shareTechMonoAsset());
  ASSERT_FALSE(orbitron.empty());
  ASSERT_FALSE(shareTech.empty());
  std::map<int, float> lowest;
  std::map<int, std::string> lowestText;
  for (const Picture& picture : pictures) {
    for (int layout : {0, 1}) {
      input.release();
      ASSERT_TRUE(input.create(picture.image));
      spyglass::Spyglass fx;
      const spyglass::ParamIndices& p = fx.params();
      showDemoTargetOnly(fx);
      fx.SetFloatParameter(static_cast<std::uint32_t>(p.hudLayout), static_cast<float>(layout));
      ASSERT_EQ(fx.InitGL({0, 0, kWidth, kHeight}), ffgl::kSuccess);
      for (int look = 0; look < 8; ++look) {
        fx.SetFloatParameter(static_cast<std::uint32_t>(p.cameraLook), static_cast<float>(look));
        // The first look settles the card (revealed, its lines typed); the others take two frames.
        for (int i = 0; i < (look == 0 ? 40 : 2); ++i) ASSERT_TRUE(process(fx));
        const Image image = output.read();
        const spyglass::HudOutput& hud = fx.hud();
        ASSERT_GE(hud.texts.size(), 6u);
        for (const spyglass::HudText& t : hud.texts) {
          const bool orb = t.font == spyglass::HudFont::Orbitron;
          const float c = textContrast(image, t, orb ? hud.orbitron : hud.shareTech, orb ? orbitron : shareTech);
          const std::u32string_view s = hud.textOf(t);
          const std::string name(s.begin(), s.end());
          EXPECT_GE(c, 4.5f) << name << " over " << picture.name << ", look " << look << ", layout " << layout;
          if (!lowest.count(look) || c < lowest[look]) {
            lowest[look] = c;
            lowestText[look] = name + " (" + picture.name + ", layout " + std::to_string(layout) + ")";
          }
        }
      }
      fx.DeInitGL();
    }
  }
  for (const auto& [look, c] : lowest) {
    std::printf("look %d: lowest text contrast %.2f : 1, %s\n", look, static_cast<double>(c), lowestText[look].c_str());
  }
}

// How a box stands out against the picture around it in `image`: across its
// top and bottom edges at every fourth column, the pixel of the line or its
// rim (within 3 pixels of the edge) that differs most from the picture 8
// pixels outside; the median over the columns.
float boxContrast(const Image& image, const spyglass::Rect& box) {
  std::vector<float> contrasts;
  for (int edge = 0; edge < 2; ++edge) {
    const int y = static_cast<int>(std::lround(edge == 0 ? box.top : box.bottom));
    const int out = edge == 0 ? 8 : -8;
    if (y + out < 0 || y + out >= image.height || y - 3 < 0 || y + 3 >= image.height) continue;
    for (int x = static_cast<int>(box.left) + 8; x < static_cast<int>(box.right) - 8; x += 4) {
      const float around = luminance(image, x, y + out);
      float best = 1;
      for (int d = -3; d <= 3; ++d) {
        const float l = luminance(image, x, y + d);
        best = std::max(best, (std::max(l, around) + 0.05f) / (std::min(l, around) + 0.05f));
      }
      contrasts.push_back(best);
    }
  }
  if (contrasts.empty()) return 0;
  std::nth_element(contrasts.begin(), contrasts.begin() + contrasts.size() / 2, contrasts.end());
  return contrasts[contrasts.size() / 2];
}

// How a label's plate stands out: the pixel of its edge (from one pixel
// inside it to three outside, its rim included) that differs most from the
// picture 9 pixels outside, the median over its columns along its top and bottom.
float plateContrast(const Image& image, const spyglass::Rect& plate) {
  std::vector<float> contrasts;
  for (int edge = 0; edge < 2; ++edge) {
    const int y = static_cast<int>(edge == 0 ? std::floor(plate.top) - 1 : std::ceil(plate.bottom));
    const int out = edge == 0 ? 1 : -1;
    if (y + 9 * out < 0 || y + 9 * out >= image.height || y - 4 < 0 || y + 4 >= image.height) continue;
    for (int x = static_cast<int>(plate.left) + 1; x < static_cast<int>(plate.right) - 1; x += 2) {
      const float around = luminance(image, x, y + 9 * out);
      float best = 1;
      for (int d = 0; d <= 4; ++d) {
        const float l = luminance(image, x, y + d * out);
        best = std::max(best, (std::max(l, around) + 0.05f) / (std::min(l, around) + 0.05f));
      }
      contrasts.push_back(best);
    }
  }
  if (contrasts.empty()) return 0;
  std::nth_element(contrasts.begin(), contrasts.begin() + contrasts.size() / 2, contrasts.end());
  return contrasts[contrasts.size() / 2];
}

// The demo target's box and label (the default style and colour) over a sample photo,
// grey and white, in every look: each at least 3 : 1 against the picture around it.
TEST_F(HudContrast, EveryBoxStandsOutInEveryLook) {
  Image photo;
  ASSERT_TRUE(headless::loadImage(std::string(SPYGLASS_SAMPLES_DIR) + "/sample2.jpg", photo));
  struct Picture {
    const char* name;
    Image image;
  } pictures[] = {{"photo", headless::resizeArea(photo, kWidth, kHeight)},
                  {"grey", headless::solidImage(kWidth, kHeight, 128, 128, 128)},
                  {"white", headless::solidImage(kWidth, kHeight, 255, 255, 255)}};
  for (const Picture& picture : pictures) {
    input.release();
    ASSERT_TRUE(input.create(picture.image));
    spyglass::Spyglass fx;
    const spyglass::ParamIndices& p = fx.params();
    showDemoTargetOnly(fx);
    fx.SetFloatParameter(static_cast<std::uint32_t>(p.hudLayout), 3.0f);   // "Off": nothing else near the box
    fx.SetFloatParameter(static_cast<std::uint32_t>(p.idCard), 0.0f);
    fx.SetFloatParameter(static_cast<std::uint32_t>(p.noise), 0.0f);
    fx.SetFloatParameter(static_cast<std::uint32_t>(p.scanlines), 0.0f);
    ASSERT_EQ(fx.InitGL({0, 0, kWidth, kHeight}), ffgl::kSuccess);
    for (int look = 0; look < 8; ++look) {
      fx.SetFloatParameter(static_cast<std::uint32_t>(p.cameraLook), static_cast<float>(look));
      for (int i = 0; i < (look == 0 ? 20 : 2); ++i) ASSERT_TRUE(process(fx));
      ASSERT_EQ(fx.hud().faces.size(), 1u);
      ASSERT_EQ(fx.hud().plans.size(), 1u);
      ASSERT_TRUE(fx.hud().plans[0].label);
      const Image image = output.read();
      const float c = boxContrast(image, fx.hud().faces[0].box);
      const spyglass::FacePlan& plan = fx.hud().plans[0];
      const float l = plateContrast(image, spyglass::plateAround(plan.labelRect, plan.labelSize));
      std::printf("over %s, look %d: box %.2f : 1, label %.2f : 1\n", picture.name, look, static_cast<double>(c),
                  static_cast<double>(l));
      EXPECT_GE(c, 3.0f) << "box over " << picture.name << ", look " << look;
      EXPECT_GE(l, 3.0f) << "label over " << picture.name << ", look " << look;
    }
    fx.DeInitGL();
  }
}

}  // namespace
