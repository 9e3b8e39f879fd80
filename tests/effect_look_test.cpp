// The camera looks through plugMain on real GL, checked against the formulas
// computed here independently; bloom sizes; "Rescan" and the effective age.
#include "effect/auto_gain.h"
#include "effect/camera_looks.h"
#include "effect/composite_variants.h"
#include "effect/spyglass.h"
#include "effect_frame.h"
#include "gl/gl_api.h"
#include "gl_test_context.h"
#include "headless/host_surfaces.h"
#include "headless/image_io.h"
#include "headless/plugin_library.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <string>

namespace {

using headless::Image;

// Parameter indices as the host lists them.
enum : std::uint32_t {
  kLook = 0, kLayout = 1, kScan = 4, kNoise = 5, kGlow = 6, kGlitch = 7, kBoxStyle = 8, kIdCard = 12, kSparkle = 18,
  kMix = 25, kAutoGain = 26
};

float smoothstep(float e0, float e1, float x) {
  const float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
  return t * t * (3 - 2 * t);
}

spyglass::Rgb mixRgb(spyglass::Rgb a, spyglass::Rgb b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

spyglass::Rgb rampColour(const spyglass::CameraLook& look, float L) {
  float t = smoothstep(0.04f, 0.92f, L);
  t = std::pow(t, 1.25f);
  return t < 0.5f ? mixRgb(look.c0, look.c1, t * 2) : mixRgb(look.c1, look.c2, (t - 0.5f) * 2);
}

class EffectLook : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_GL_CONTEXT();
    ASSERT_TRUE(plugin.load(SPYGLASS_PLUGIN_PATH)) << plugin.error();
  }
  void TearDown() override {
    input.release();
    output.release();
    plugin.unload();
  }
  // One frame of `picture` at its own size with the quiet settings: no
  // scanlines, grain, glow or glitch, no HUD.
  Image frame(const Image& picture, float look, float mix = 1.0f) {
    void* instance = begin(picture);
    if (!instance) return Image();
    const std::pair<std::uint32_t, float> settings[] = {{kLook, look}, {kLayout, 3}, {kScan, 0}, {kNoise, 0},
                                                        {kGlow, 0},   {kGlitch, 0}, {kSparkle, 0}, {kMix, mix}};
    for (const auto& s : settings) EXPECT_TRUE(plugin.setFloat(instance, s.first, s.second));
    EXPECT_TRUE(plugin.process(instance, input.record(), output.framebuffer()));
    Image out = output.read();
    plugin.destroyInstance(instance);
    return out;
  }

  // An instance for `picture` at its own size, with the input and output made.
  void* begin(const Image& picture) {
    input.release();
    output.release();
    EXPECT_TRUE(input.create(picture));
    EXPECT_TRUE(output.create(picture.width, picture.height));
    void* instance = plugin.createInstance(static_cast<std::uint32_t>(picture.width),
                                           static_cast<std::uint32_t>(picture.height));
    EXPECT_NE(instance, nullptr);
    return instance;
  }

  headless::PluginLibrary plugin;
  headless::InputTexture input;
  headless::OutputSurface output;
};

TEST_F(EffectLook, RampLooksGiveTheirColourAtEachLuma) {
  const int levels[] = {5, 10, 30, 64, 100, 128, 170, 200, 230, 240, 255};
  for (int lookIndex : {0, 2, 3, 4, 5}) {  // "Hacker Pixel" (6), in flat levels and cells, has a test of its own
    const spyglass::CameraLook& look = spyglass::kCameraLooks[lookIndex];
    for (int g : levels) {
      const Image out = frame(headless::solidImage(64, 64, static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(g),
                                                   static_cast<std::uint8_t>(g)),
                              static_cast<float>(lookIndex));
      ASSERT_FALSE(out.empty());
      const std::uint8_t* p = out.pixel(32, 32);
      const float L = static_cast<float>(g) / 255.0f;
      const spyglass::Rgb c = rampColour(look, L);
      SCOPED_TRACE(std::string(look.name) + " grey " + std::to_string(g));
      EXPECT_NEAR(p[0], c.r * 255.0f, 1.01f);
      EXPECT_NEAR(p[1], c.g * 255.0f, 1.01f);
      EXPECT_NEAR(p[2], c.b * 255.0f, 1.01f);
      EXPECT_EQ(p[3], 255);
      const spyglass::Rgb flat = L <= 0.04f ? look.c0 : look.c2;  // below and above the ramp
      if (L <= 0.04f || L >= 0.92f) {
        EXPECT_NEAR(p[0], flat.r * 255.0f, 1.01f);
        EXPECT_NEAR(p[2], flat.b * 255.0f, 1.01f);
      }
    }
  }
}

TEST_F(EffectLook, ThermalNaturalAndMixZero) {
  // "Thermal" at luma 1 with no bloom: one white pixel that the 1/6 down-sample
  // never reads (its taps fall between pixels 6k + 2 and 6k + 3).
  Image dot = headless::solidImage(600, 600, 0, 0, 0);
  std::fill_n(&dot.rgba[(static_cast<size_t>(299) * 600 + 300) * 4], 3, std::uint8_t{255});
  Image out = frame(dot, 1.0f);
  EXPECT_NEAR(out.pixel(300, 299)[0], 255.0f, 1.01f);
  EXPECT_NEAR(out.pixel(300, 299)[1], 0.9f * 255.0f, 1.01f);
  EXPECT_NEAR(out.pixel(300, 299)[2], 0.55f * 255.0f, 1.01f);
  // With bloom all round, a white picture reaches the top stop (1, 1, 0.85).
  out = frame(headless::solidImage(64, 64, 255, 255, 255), 1.0f);
  EXPECT_NEAR(out.pixel(32, 32)[1], 255.0f, 1.01f);
  EXPECT_NEAR(out.pixel(32, 32)[2], 0.85f * 255.0f, 1.01f);

  out = frame(headless::solidImage(64, 64, 200, 100, 50), 7.0f);  // "Original Colors"
  const float rgb[3] = {200 / 255.0f, 100 / 255.0f, 50 / 255.0f};
  const float L = 0.2126f * rgb[0] + 0.7152f * rgb[1] + 0.0722f * rgb[2];
  for (int c = 0; c < 3; ++c) {
    const float expect = std::clamp(((L + (rgb[c] - L) * 0.85f) - 0.5f) * 1.08f + 0.5f, 0.0f, 1.0f);
    EXPECT_NEAR(out.pixel(32, 32)[c], expect * 255.0f, 1.01f) << c;
  }
  // 6.7 selects row 7 ("Original Colors") and no pixelation: the same picture.
  const Image same = frame(headless::solidImage(64, 64, 200, 100, 50), 6.7f);
  EXPECT_EQ(same.rgba, out.rgba);

  // "Mix" 0 and "Glitch" 0: the input as it came, alpha included.
  const Image translucent = headless::solidImage(48, 40, 60, 30, 15, 128);
  out = frame(translucent, 2.0f, 0.0f);
  EXPECT_EQ(out.rgba, translucent.rgba);
}

TEST_F(EffectLook, HackerPixelShows80CellsFromBottomToTopWithLinesBetween) {
  // Bands of 6 rows alternate dark and light, one per 6-row cell of 480 rows:
  // each cell shows its band, its first row (a line between cells) darker.
  Image bands = headless::solidImage(640, 480, 0, 0, 0);
  for (int y = 0; y < 480; ++y) {
    const std::uint8_t v = ((479 - y) / 6) % 2 ? 40 : 220;  // by GL row, counted from the bottom
    for (int x = 0; x < 640; ++x) std::fill_n(&bands.rgba[(static_cast<size_t>(y) * 640 + x) * 4], 3, v);
  }
  const Image out = frame(bands, 6.0f);
  int light = 0, dark = 0, lines = 0;
  for (int cell = 0; cell < 80; ++cell) {
    const int inside = out.pixel(323, 479 - (6 * cell + 3))[1], edge = out.pixel(323, 479 - 6 * cell)[1];
    const bool bright = cell % 2 == 0;
    (bright ? light : dark) += bright ? inside > 120 : inside < 60;
    if (bright) lines += edge < inside / 2;
  }
  EXPECT_EQ(light, 40);
  EXPECT_EQ(dark, 40);
  EXPECT_GE(lines, 38);  // the vignette darkens the ends
  // Every grey gives one of five flat levels.
  std::set<int> greens;
  for (int g = 0; g < 256; g += 5) {
    const std::uint8_t v = static_cast<std::uint8_t>(g);
    greens.insert(frame(headless::solidImage(64, 48, v, v, v), 6.0f).pixel(34, 25)[1] / 4);
  }
  EXPECT_LE(greens.size(), 6u);  // five, and a rounding step between two
}

// Every look is its own: over the six sample photos, the mean colour
// distance (RGB, 0..1) between any two looks' pictures of a photo, averaged
// over the photos, is at least 0.14 (the closest pair, Night Vision and
// Hacker Pixel, were 0.086 apart with these settings; now Red Alert and
// Amber Terminal, 0.157).
TEST_F(EffectLook, EveryLookIsItsOwn) {
  std::vector<std::vector<Image>> renders(spyglass::kCameraLookCount);
  for (int photo = 1; photo <= 6; ++photo) {
    Image picture;
    ASSERT_TRUE(headless::loadImage(std::string(SPYGLASS_SAMPLES_DIR) + "/sample" + std::to_string(photo) + ".jpg",
                                    picture));
    const Image small = headless::resizeArea(picture, 320, 180);
    for (int look = 0; look < spyglass::kCameraLookCount; ++look) {
      renders[static_cast<size_t>(look)].push_back(frame(small, static_cast<float>(look)));
    }
  }
  float closest = 1e9f;
  std::string pair;
  for (int a = 0; a < spyglass::kCameraLookCount; ++a) {
    for (int b = a + 1; b < spyglass::kCameraLookCount; ++b) {
      double sum = 0;
      for (int photo = 0; photo < 6; ++photo) {
        const Image& x = renders[static_cast<size_t>(a)][static_cast<size_t>(photo)];
        const Image& y = renders[static_cast<size_t>(b)][static_cast<size_t>(photo)];
        double d = 0;
        for (size_t i = 0; i < x.rgba.size(); i += 4) {
          double s2 = 0;
          for (size_t k = 0; k < 3; ++k) s2 += std::pow((x.rgba[i + k] - y.rgba[i + k]) / 255.0, 2);
          d += std::sqrt(s2);
        }
        sum += d / static_cast<double>(x.rgba.size() / 4);
      }
      const float mean = static_cast<float>(sum / 6);
      if (mean < closest) {
        closest = mean;
        pair = std::string(spyglass::kCameraLooks[a].name) + " and " + spyglass::kCameraLooks[b].name;
      }
    }
  }
  std::printf("closest looks: %s, %.3f apart\n", pair.c_str(), static_cast<double>(closest));
  EXPECT_GE(closest, 0.14f) << pair;
}

TEST_F(EffectLook, EveryLookOnASamplePhotoForLookingAt) {
  // Writes build/artifacts/look_<n>.png: sample1 through each look with the
  // default settings, HUD off, second frame (the first has no bloom history to show).
  Image photo;
  ASSERT_TRUE(headless::loadImage(std::string(SPYGLASS_SAMPLES_DIR) + "/sample1.jpg", photo));
  const Image picture = headless::resizeArea(photo, 960, 640);
  ASSERT_TRUE(input.create(picture, 1024, 1024));
  ASSERT_TRUE(output.create(960, 640));
  for (int look = 0; look < spyglass::kCameraLookCount; ++look) {
    void* instance = plugin.createInstance(960, 640);
    ASSERT_NE(instance, nullptr);
    EXPECT_TRUE(plugin.setFloat(instance, kLook, static_cast<float>(look)));
    EXPECT_TRUE(plugin.setFloat(instance, kLayout, 3));
    for (int i = 0; i < 2; ++i) EXPECT_TRUE(plugin.process(instance, input.record(), output.framebuffer()));
    const Image out = output.read();
    EXPECT_TRUE(headless::savePng(std::string(SPYGLASS_ARTIFACTS_DIR) + "/look_" + std::to_string(look) + ".png", out));
    plugin.destroyInstance(instance);
  }
}

// Mean luma of a picture, 0..1.
double meanLuma(const Image& image) {
  double sum = 0.0;
  const std::size_t n = image.rgba.size() / 4;
  for (std::size_t p = 0; p < n; ++p) {
    const std::uint8_t* c = &image.rgba[4 * p];
    sum += (0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2]) / 255.0;
  }
  return n ? sum / static_cast<double>(n) : 0.0;
}

// A night-vision camera amplifies: a photo at 30 % of its brightness comes
// out nearly as bright as the photo itself, where without the gain it is a
// black picture with faces locked on it. The gain is the camera's, so a
// bright picture is not touched.
// "Glow" at 1 puts a halo round bright parts: 20 pixels outside a white
// edge the picture is lighter by a tenth or more; at the default 0.5 it
// hardly reaches outside, as before.
TEST_F(EffectLook, GlowAtOneGivesAHalo) {
  Image edge = headless::solidImage(320, 180, 0, 0, 0);
  for (int y = 0; y < 180; ++y) {
    for (int x = 0; x < 160; ++x) std::fill_n(&edge.rgba[(static_cast<size_t>(y) * 320 + x) * 4], 3, 255);
  }
  const auto lumaOutside = [&](float glow) {
    void* instance = begin(edge);
    if (!instance) return -1.0f;
    const std::pair<std::uint32_t, float> settings[] = {{kLook, 0}, {kLayout, 3}, {kScan, 0}, {kNoise, 0},
                                                        {kGlow, glow}, {kGlitch, 0}, {kSparkle, 0}};
    for (const auto& s : settings) EXPECT_TRUE(plugin.setFloat(instance, s.first, s.second));
    EXPECT_TRUE(plugin.process(instance, input.record(), output.framebuffer()));
    const Image out = output.read();
    plugin.destroyInstance(instance);
    // 20 output pixels of 1080 lines: at 180 lines, a sixth of that.
    const std::uint8_t* p = out.pixel(160 + 20 * 180 / 1080 + 1, 90);
    return (0.299f * p[0] + 0.587f * p[1] + 0.114f * p[2]) / 255.0f;
  };
  const float none = lumaOutside(0.0f), normal = lumaOutside(0.5f), full = lumaOutside(1.0f);
  std::printf("20 px outside a white edge: luma %.3f at Glow 0, %.3f at 0.5, %.3f at 1\n", static_cast<double>(none),
              static_cast<double>(normal), static_cast<double>(full));
  EXPECT_GE(full - none, 0.1f);
  EXPECT_LT(normal - none, 0.03f);
}

TEST_F(EffectLook, AutoGainLightsADimPictureAndLeavesABrightOne) {
  Image photo;
  ASSERT_TRUE(headless::loadImage(std::string(SPYGLASS_SAMPLES_DIR) + "/sample4.jpg", photo));
  const Image normal = headless::resizeArea(photo, 480, 362);
  Image dim = normal;
  for (std::size_t i = 0; i < dim.rgba.size(); ++i) {
    if (i % 4 != 3) dim.rgba[i] = static_cast<std::uint8_t>(std::lround(dim.rgba[i] * 0.3));
  }
  // 30 frames of 1/30 s: the first measured picture's gain is taken at once.
  const auto render = [&](const Image& picture, float gainOn) {
    void* instance = begin(picture);
    if (!instance) return 0.0;
    // The picture alone: no box, card or HUD (a card's white paper, once
    // revealed, would count as brightness).
    const std::pair<std::uint32_t, float> settings[] = {{kLook, 0},    {kLayout, 3},  {kBoxStyle, 4}, {kIdCard, 0},
                                                        {kSparkle, 0}, {kAutoGain, gainOn}};
    for (const auto& s : settings) EXPECT_TRUE(plugin.setFloat(instance, s.first, s.second));
    // Each frame finished before the next: the tracker's read-back of the
    // picture it measures is ready when it polls, however busy the machine.
    for (int i = 0; i < 30; ++i) {
      EXPECT_TRUE(plugin.process(instance, input.record(), output.framebuffer()));
      glFinish();
    }
    const Image out = output.read();
    plugin.destroyInstance(instance);
    return meanLuma(out);
  };
  const double plain = render(normal, 0.0f), normalOn = render(normal, 1.0f);
  const double dimOff = render(dim, 0.0f), dimOn = render(dim, 1.0f);
  std::printf(
      "night vision mean luma: photo %.3f off, %.3f on; at 30 %%: %.3f off (%.2f of the photo), %.3f on (%.2f)\n",
      plain, normalOn, dimOff, dimOff / plain, dimOn, dimOn / normalOn);
  EXPECT_LT(dimOff, 0.3 * plain) << "the dim photo is dark without the gain";
  EXPECT_GE(dimOn, 0.6 * normalOn);
  EXPECT_LT(normalOn, 1.25 * plain) << "a plain photo is hardly touched";
}

TEST(AutoGain, FollowsSlowlyWithinItsCapAndNeverDarkens) {
  using spyglass::AutoGain;
  const float k = AutoGain::kTarget;
  struct Case { float luma, gain; } cases[] = {
      {k, 1.0f}, {0.9f, 1.0f}, {k / 2, 2.0f}, {k / 4, 4.0f}, {0.0f, AutoGain::kMaxGain}, {-1.0f, 1.0f}, {NAN, 1.0f}};
  for (const Case& c : cases) EXPECT_NEAR(AutoGain::wantedGain(c.luma), c.gain, 1e-5f) << c.luma;
  // The brightest part is never lifted past kPeakCeiling: a small lit face
  // on a dark stage (the bright part dark, the peak bright) keeps its light;
  // a dim picture whose peak is dim too is lifted as far as its bright part asks.
  const float top = AutoGain::kPeakCeiling;
  struct PeakCase { float luma, peak, gain; } peaks[] = {
      {0.02f, top, 1.0f}, {0.02f, top / 2, 2.0f}, {0.02f, 0.95f, 1.0f}, {k / 3, top / 4, 3.0f}, {k / 3, -1.0f, 3.0f}};
  for (const PeakCase& c : peaks) {
    EXPECT_NEAR(AutoGain::wantedGain(c.luma, c.peak), c.gain, 1e-5f) << c.luma << " with a peak of " << c.peak;
  }

  AutoGain g;
  EXPECT_EQ(g.update(-1.0f, 0.02f, true), 1.0f) << "nothing measured: no gain";
  EXPECT_NEAR(g.update(k, 0.02f, true), 1.0f, 1e-6f) << "the first picture at once";
  // The light drops to a third: the gain rises toward 3 without a jump or an
  // overshoot, and is there within a few seconds.
  float last = 1.0f, maxStep = 0.0f;
  for (int i = 0; i < 250; ++i) {
    const float now = g.update(k / 3, 0.02f, true);
    EXPECT_GE(now, last);
    EXPECT_LE(now, 3.0f + 1e-4f);
    maxStep = std::max(maxStep, now - last);
    last = now;
    if (i == 49) {
      EXPECT_NEAR(now, std::exp(std::log(3.0f) * (1.0f - std::exp(-1.0f))), 0.02f) << "after 1 s";
    }
  }
  EXPECT_NEAR(last, 3.0f, 0.03f);
  EXPECT_LT(maxStep, 0.05f) << "a step of the gain in one frame";
  EXPECT_EQ(g.update(k / 3, 0.02f, false), 1.0f) << "off: no gain";
  EXPECT_LT(g.update(k / 3, 0.02f, true), 1.1f) << "on again: follows from 1";
  EXPECT_LT(g.update(k / 3, NAN, true), 1.1f);
}

// "Glitch" reaches its range: at 1 the picture glitches in a third of the
// frames or more, a burst about every second; at the default 0.3 as before
// (short bursts alone, a few frames in 12 s).
TEST(GlitchBursts, ReachTheirRangeAndKeepTheDefault) {
  const auto share = [](float glitch, int* bursts) {
    int on = 0, starts = 0;
    bool was = false;
    for (int i = 0; i < 25 * 60; ++i) {
      const bool now = !spyglass::glitchCertainlyOff(glitch, 5.0f + static_cast<float>(i) / 25.0f);
      on += now;
      starts += now && !was;
      was = now;
    }
    if (bursts) *bursts = starts;
    return static_cast<float>(on) / (25 * 60);
  };
  int bursts = 0;
  EXPECT_GE(share(1.0f, &bursts), 0.3f);
  EXPECT_GE(bursts, 40);  // in a minute
  EXPECT_LE(share(0.3f, nullptr), 0.08f);  // the CPU test keeps a margin: the GPU shows fewer
  EXPECT_EQ(share(0.0f, nullptr), 0.0f);
}

TEST(BloomSize, FollowsTheOutput) {
  struct Case { int w, h, bw, bh; } cases[] = {{1920, 1080, 320, 180}, {100, 100, 16, 16}, {3840, 2160, 480, 270},
                                               {3000, 10, 480, 16},    {101, 102, 16, 17},  {102, 101, 17, 16},
                                               {2885, 1000, 480, 166}, {2886, 1, 480, 16},  {640, 480, 106, 80}};
  for (const auto& c : cases) {
    const spyglass::BloomSize s = spyglass::bloomSizeFor(c.w, c.h);
    EXPECT_EQ(s.width, c.bw) << c.w << "x" << c.h;
    EXPECT_EQ(s.height, c.bh) << c.w << "x" << c.h;
  }
}

// The effect object driven directly, with a detector that finds what the test says.
struct Faces {
  std::vector<fx::FaceDetection> list;
  static void detect(void* user, const std::uint8_t*, int, int, std::vector<fx::FaceDetection>& out, float& ms) {
    out = static_cast<Faces*>(user)->list;
    ms = 0.5f;
  }
};

fx::FaceDetection faceAt(float cx) {
  fx::FaceDetection d;
  d.x0 = cx - 0.05f;
  d.x1 = cx + 0.05f;
  d.y0 = 0.45f;
  d.y1 = 0.55f;
  d.confidence = 0.9f;
  return d;
}

class EffectObject : public EffectFrameTest {
 protected:
  void SetUp() override {
    ASSERT_GL_CONTEXT();
    // Read once per process: detections land in the capturing frame, 60 frames a second.
    setenv("FXQOR_FACE_SYNC", "1", 1);
    setenv("FXQOR_FIXED_DT", "0.016666668", 1);
    ASSERT_TRUE(input.create(headless::solidImage(160, 90, 80, 80, 80)));
    ASSERT_TRUE(output.create(160, 90));
  }
};

TEST_F(EffectObject, BloomTargetsAreMadeOnceAndAgainOnResize) {
  spyglass::Spyglass fx;
  ASSERT_EQ(fx.InitGL({0, 0, 160, 90}), ffgl::kSuccess);
  ASSERT_TRUE(process(fx));
  const unsigned first = fx.bloomTarget(0).framebuffer;
  EXPECT_NE(first, 0u);
  EXPECT_EQ(fx.bloomTarget(0).texture.width, 26);
  EXPECT_EQ(fx.bloomTarget(1).texture.height, 16);
  ASSERT_TRUE(process(fx));
  EXPECT_EQ(fx.bloomTarget(0).framebuffer, first);
  fx.Resize({0, 0, 1280, 720});
  ASSERT_TRUE(process(fx));
  EXPECT_EQ(fx.bloomTarget(0).texture.width, 213);
  EXPECT_EQ(fx.bloomTarget(0).texture.height, 120);
  fx.DeInitGL();
}

float age(const spyglass::Spyglass& fx, const fx::FaceTrack& t) {
  return spyglass::effectiveAge(t, fx.effectTime(), fx.rescanTime(), fx.syntheticActive());
}

// "Mix" 0 is the input itself, whatever the look and glitch (a faded-out
// effect costs a copy); no glow and a ramp look need no bloom.
TEST_F(EffectObject, MixZeroCopiesTheInputAndNoGlowSkipsTheBloom) {
  headless::Image picture = headless::solidImage(160, 90, 0, 0, 0);
  for (size_t i = 0; i < picture.rgba.size(); ++i) picture.rgba[i] = static_cast<std::uint8_t>((i * 37) % 251);
  for (size_t i = 3; i < picture.rgba.size(); i += 4) picture.rgba[i] = 255;
  input.upload(picture);
  spyglass::Spyglass fx;
  fx.SetFloatParameter(static_cast<std::uint32_t>(fx.params().cameraLook), 6.0f);  // "Hacker Pixel"
  fx.SetFloatParameter(static_cast<std::uint32_t>(fx.params().glitch), 1.0f);
  fx.SetFloatParameter(static_cast<std::uint32_t>(fx.params().whenNoFace), 2.0f);
  fx.SetFloatParameter(static_cast<std::uint32_t>(fx.params().mix), 0.0f);
  ASSERT_EQ(fx.InitGL({0, 0, 160, 90}), ffgl::kSuccess);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(process(fx));
  EXPECT_EQ(output.read().rgba, picture.rgba);
  EXPECT_EQ(fx.bloomTarget(0).framebuffer, 0u);  // nothing to glow at "Mix" 0
  EXPECT_EQ(fx.hudDrawCalls(), 0);

  fx.SetFloatParameter(static_cast<std::uint32_t>(fx.params().mix), 1.0f);
  fx.SetFloatParameter(static_cast<std::uint32_t>(fx.params().glow), 0.0f);
  ASSERT_TRUE(process(fx));
  EXPECT_NE(output.read().rgba, picture.rgba);
  EXPECT_EQ(fx.bloomTarget(0).framebuffer, 0u);  // a ramp look without glow
  fx.SetFloatParameter(static_cast<std::uint32_t>(fx.params().cameraLook), 1.0f);  // "Thermal" colours by the bloom
  ASSERT_TRUE(process(fx));
  EXPECT_NE(fx.bloomTarget(0).framebuffer, 0u);
  fx.DeInitGL();
}

// The HUD is drawn layer by layer: the camera screen, the sparkles, the demo
// target's box and card, the top; layers that do not meet share their draws, and each
// draw is a run of quads of one shape.
TEST_F(EffectObject, HudDrawsLayerByLayerInFewCalls) {
  spyglass::Spyglass fx;
  fx.SetFloatParameter(static_cast<std::uint32_t>(fx.params().whenNoFace), 2.0f);
  ASSERT_EQ(fx.InitGL({0, 0, 640, 360}), ffgl::kSuccess);
  for (int i = 0; i < 30; ++i) ASSERT_TRUE(process(fx));
  EXPECT_EQ(fx.hud().layers.size(), 4u);
  // One run of quads per shape in a row, then each font's texts: the frame,
  // the REC dot, the rule, the meter, the strip and the card's pieces (at
  // 360 lines the HUD keeps the scale of 720, and the card meets more of the
  // layout's pieces).
  EXPECT_GE(fx.hudDrawCalls(), 3);
  EXPECT_LE(fx.hudDrawCalls(), 20);
  fx.SetFloatParameter(static_cast<std::uint32_t>(fx.params().mix), 0.0f);
  ASSERT_TRUE(process(fx));
  EXPECT_EQ(fx.hudDrawCalls(), 0);  // nothing visible, nothing drawn
  fx.DeInitGL();
}

TEST_F(EffectObject, RescanReplaysTheAgeOfFacesAlreadyThere) {
  Faces faces;
  faces.list = {faceAt(0.3f)};
  spyglass::Spyglass fx;
  fx.tracker().setDetectFunction(&Faces::detect, &faces);
  ASSERT_EQ(fx.InitGL({0, 0, 160, 90}), ffgl::kSuccess);
  for (int i = 0; i < 60; ++i) ASSERT_TRUE(process(fx));
  ASSERT_EQ(fx.frameTracks().size(), 1u);
  const float oldAge = fx.frameTracks()[0].age;
  EXPECT_GT(oldAge, 0.5f);
  EXPECT_FLOAT_EQ(age(fx, fx.frameTracks()[0]), oldAge);

  fx.SetFloatParameter(static_cast<std::uint32_t>(fx.params().rescan), 1.0f);
  ASSERT_TRUE(process(fx));
  EXPECT_FLOAT_EQ(fx.rescanTime(), fx.effectTime());
  EXPECT_FLOAT_EQ(age(fx, fx.frameTracks()[0]), 0.0f);  // the lock-on starts again
  EXPECT_GT(fx.frameTracks()[0].age, oldAge);                    // the tracker is untouched

  // A face born after the Rescan keeps its own age.
  faces.list.push_back(faceAt(0.7f));
  for (int i = 0; i < 30; ++i) ASSERT_TRUE(process(fx));
  ASSERT_EQ(fx.frameTracks().size(), 2u);
  const fx::FaceTrack& late = fx.frameTracks()[1];
  EXPECT_FLOAT_EQ(age(fx, late), late.age);
  EXPECT_LT(age(fx, fx.frameTracks()[0]), fx.frameTracks()[0].age);
  EXPECT_EQ(fx.visibleCount(), 2);
  fx.DeInitGL();
}

// A card's portrait shows the face while the detector sees it clear, and
// keeps the last such view while something covers the face (a striped cloth
// here), whether the detector misses the face or still finds it under the
// cloth, so that the card never shows what came over it.
TEST_F(EffectObject, ACoveredFaceKeepsItsLastPortrait) {
  constexpr int W = 640, H = 360;
  // A block round the face, larger than its portrait window (row 0 at the
  // top): a face of dark eyes and mouth on a colour, or a striped cloth.
  enum class Over { Face, Cloth };
  const auto picture = [&](std::uint8_t r, std::uint8_t g, std::uint8_t b, Over over) {
    headless::Image im = headless::solidImage(W, H, 80, 80, 80);
    for (int y = 60; y < 300; ++y) {
      for (int x = 100; x < 300; ++x) {
        std::uint8_t* p = &im.rgba[(static_cast<size_t>(y) * W + x) * 4];
        const bool dark = over == Over::Cloth ? (y / 6) % 2 == 0 : (y >= 160 && y < 172) || (y >= 195 && y < 203);
        p[0] = dark ? 0 : r;
        p[1] = dark ? 0 : g;
        p[2] = dark ? 0 : b;
      }
    }
    return im;
  };
  fx::FaceDetection face;
  face.x0 = 0.28f;
  face.x1 = 0.35f;
  face.y0 = 0.38f;
  face.y1 = 0.62f;
  face.confidence = 0.95f;
  const float marks[10] = {0.3f, 0.56f, 0.33f, 0.56f, 0.315f, 0.5f, 0.3f, 0.44f, 0.33f, 0.44f};
  std::copy(marks, marks + 10, face.landmarks);
  Faces faces;
  faces.list = {face};
  input.release();
  output.release();
  ASSERT_TRUE(input.create(picture(220, 40, 40, Over::Face)));
  ASSERT_TRUE(output.create(W, H));
  spyglass::Spyglass fx;
  fx.SetFloatParameter(static_cast<std::uint32_t>(fx.params().faceStrip), 0.0f);
  fx.tracker().setDetectFunction(&Faces::detect, &faces);
  ASSERT_EQ(fx.InitGL({0, 0, W, H}), ffgl::kSuccess);
  // The colour most of the portrait as drawn shows.
  const auto portraitColour = [&]() -> std::string {
    const spyglass::HudOutput& hud = fx.hud();
    if (hud.faces.size() != 1 || !hud.faces[0].portrait) return "no portrait";
    const spyglass::Rect r = hud.faces[0].portraitRect;
    const headless::Image out = output.read();
    int red = 0, green = 0, blue = 0, n = 0;
    for (int y = static_cast<int>(r.bottom) + 4; y < static_cast<int>(r.top) - 4; y += 2) {
      for (int x = static_cast<int>(r.left) + 4; x < static_cast<int>(r.right) - 4; x += 2) {
        const std::uint8_t* p = out.pixel(x, H - 1 - y);
        red += p[0] > 150 && p[1] < 100 && p[2] < 100;
        green += p[1] > 150 && p[0] < 100 && p[2] < 100;
        blue += p[2] > 150 && p[0] < 100 && p[1] < 100;
        ++n;
      }
    }
    if (red > n / 2) return "red";
    if (green > n / 2) return "green";
    if (blue > n / 4) return "blue";
    return "neither";
  };
  const auto show = [&](const headless::Image& im, int frames) {
    input.release();
    ASSERT_TRUE(input.create(im));
    for (int i = 0; i < frames; ++i) ASSERT_TRUE(process(fx));
  };
  show(picture(220, 40, 40, Over::Face), 180);  // the card revealed
  EXPECT_EQ(portraitColour(), "red");

  // Covered, and the detector finds no face.
  faces.list.clear();
  show(picture(40, 40, 220, Over::Cloth), 12);
  ASSERT_EQ(fx.frameTracks().size(), 1u);
  EXPECT_GT(fx.frameTracks()[0].missedRounds, 0);
  EXPECT_EQ(portraitColour(), "red");
  // Covered, and the detector still finds the face under the cloth.
  faces.list = {face};
  show(picture(40, 40, 220, Over::Cloth), 12);
  EXPECT_EQ(fx.frameTracks()[0].missedRounds, 0);
  EXPECT_EQ(portraitColour(), "red");

  // Clear again, in another light: the portrait is the picture's.
  show(picture(40, 220, 40, Over::Face), 6);
  EXPECT_EQ(portraitColour(), "green");
  fx.DeInitGL();
}

// Installations run for days: a clock started at 150 h or 1000 h advances by
// every frame's step, and the picture (grain, rolling bar, demo target, HUD)
// moves from frame to frame as much as it does in the first hour.
TEST_F(EffectObject, AClockOfDaysKeepsEveryAnimationRunning) {
  const double hour = 3600.0;
  int movedAtStart = -1;
  for (double start : {0.0, 150 * hour, 1000 * hour + 0.37}) {
    spyglass::Spyglass fx;
    fx.SetFloatParameter(static_cast<std::uint32_t>(fx.params().whenNoFace), 2.0f);  // the demo target
    fx.SetFloatParameter(static_cast<std::uint32_t>(fx.params().noise), 1.0f);
    ASSERT_EQ(fx.InitGL({0, 0, 160, 90}), ffgl::kSuccess);
    fx.setEffectTime(start);
    headless::Image previous;
    int moved = 0;  // pixels that changed from one frame to the next, summed
    for (int i = 0; i < 30; ++i) {
      ASSERT_TRUE(process(fx));
      const headless::Image now = output.read();
      if (!previous.empty()) {
        for (size_t k = 0; k < now.rgba.size(); k += 4) moved += now.rgba[k] != previous.rgba[k];
      }
      previous = now;
    }
    EXPECT_NEAR(fx.effectTime() - start, 30 * static_cast<double>(0.016666668f), 1e-6) << start / hour << " h";
    if (movedAtStart < 0) movedAtStart = moved;
    EXPECT_GT(moved, movedAtStart / 2) << start / hour << " h";
    fx.DeInitGL();
  }
  EXPECT_GT(movedAtStart, 29 * 160 * 90 / 4);  // the grain alone moves most pixels every frame
}

TEST(ShaderTime, WrapsEveryHourWithAQuarterMillisecondToSpare) {
  struct Case { double effectTime; float expected; } cases[] = {
      {0.0, 0.0f}, {12.5, 12.5f}, {3599.75, 3599.75f}, {3600.0, 0.0f}, {150 * 3600.0 + 0.016, 0.016f},
      {1000 * 3600.0 + 1234.5, 1234.5f}, {-1.0, 3599.0f}};
  for (const Case& c : cases) EXPECT_NEAR(spyglass::shaderTime(c.effectTime), c.expected, 2.5e-4f) << c.effectTime;
}

}  // namespace
