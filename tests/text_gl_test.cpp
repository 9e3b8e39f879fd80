// MSDF text on real GL: fonts load from the embedded assets, and a line drawn
// at 12, 24 and 96 pixels cap height is crisp and lands on its baseline and width.
#include "gl/gl_api.h"
#include "gl/render_target.h"
#include "gl/shader_program.h"
#include "gl_test_context.h"
#include "headless/image_io.h"
#include "hud/draw_text.h"
#include "hud/hud_batch.h"
#include "hud/text_shaders.h"
#include "hud/ui_shaders.h"
#include "hud/utf8.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

class TextGL : public ::testing::Test {
 protected:
  static constexpr int kW = 640, kH = 200;
  void SetUp() override {
    ASSERT_GL_CONTEXT();
    const std::string fs = hud::expandMsdfInclude(hud::textFragmentShader);
    ASSERT_TRUE(program.build(fs.c_str(), "fs_text", hud::uiVertexShader));
    ASSERT_TRUE(hud::loadFont(stm, hud::shareTechMonoAsset()));
    ASSERT_TRUE(hud::loadFont(orb, hud::orbitronBoldAsset()));
    ASSERT_TRUE(batch.create());
    ASSERT_TRUE(target.create(kW, kH, GL_RGBA32F, GL_NEAREST, GL_CLAMP_TO_EDGE));
  }
  void TearDown() override {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glUseProgram(0);
    glBindVertexArray(0);
    stm.releaseTexture();
    orb.releaseTexture();
    batch.release();
    target.release();
    program.release();
  }
  void render(const hud::MsdfFont& font, unsigned fbo, int w, int h, bool blend = false) {
    batch.upload();
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glViewport(0, 0, w, h);
    if (!blend) {
      const float zero[4] = {0, 0, 0, 0};
      glClearBufferfv(GL_COLOR, 0, zero);
    } else {
      glEnable(GL_BLEND);
      glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    }
    program.use();
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, font.atlasTexture);
    glUniform1i(program.uniformLocation("uAtlas"), 0);
    glUniform2f(program.uniformLocation("uViewport"), static_cast<float>(w), static_cast<float>(h));
    glUniform2f(program.uniformLocation("uAtlasSize"), static_cast<float>(font.atlasWidth),
                static_cast<float>(font.atlasHeight));
    glUniform1f(program.uniformLocation("uPxRange"), font.distanceRange);
    glUniform1f(program.uniformLocation("uHalo"), halo);
    batch.draw();
    glDisable(GL_BLEND);
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  void draw(const hud::MsdfFont& font, const char* text, float x, float y, float size, float grey = 1.0f) {
    batch.clear();
    const float colour[3] = {grey, grey, grey};
    hud::drawText(batch, font, hud::decodeUtf8(std::string(text)), x, y, size, hud::kAlignLeft, colour, 1, 0, 1, scratch);
    render(font, target.framebuffer, kW, kH);
    pixels.assign(static_cast<size_t>(kW) * kH * 4, 0.0f);
    glReadPixels(0, 0, kW, kH, GL_RGBA, GL_FLOAT, pixels.data());
  }
  float cover(int x, int y) const {
    if (x < 0 || y < 0 || x >= kW || y >= kH) return 0.0f;
    return pixels[(static_cast<size_t>(y) * kW + x) * 4 + 3];
  }

  float halo = 0.0f;  ///< uHalo: width of the dark rim, pixels
  gl::ShaderProgram program;
  hud::MsdfFont stm, orb;
  hud::HudBatch batch;
  gl::RenderTarget target;
  std::vector<hud::GlyphQuad> scratch;
  std::vector<float> pixels;
};

TEST_F(TextGL, FontsLoadAndKeepTheirTables) {
  EXPECT_NE(stm.atlasTexture, 0u);
  EXPECT_EQ(stm.atlasWidth, hud::shareTechMonoAsset().atlasWidth);
  EXPECT_EQ(orb.atlasHeight, hud::orbitronBoldAsset().atlasHeight);
  ASSERT_NE(orb.fallbackGlyph, nullptr);
  EXPECT_EQ(orb.fallbackGlyph->codepoint, 0);  // the missing-glyph box
  EXPECT_EQ(stm.fallbackGlyph, &stm.glyphs[stm.glyphCount - 1]);
  // A second load (another instance) comes from the decoded-atlas cache.
  hud::MsdfFont again;
  ASSERT_TRUE(hud::loadFont(again, hud::orbitronBoldAsset()));
  EXPECT_NE(again.atlasTexture, orb.atlasTexture);
  again.releaseTexture();
  // A PNG that does not decode: false, no texture.
  hud::FontAsset broken = hud::shareTechMonoAsset();
  const unsigned char junk[16] = {1, 2, 3};
  broken.png = junk;
  broken.pngSize = sizeof junk;
  hud::MsdfFont bad;
  EXPECT_FALSE(hud::loadFont(bad, broken));
  EXPECT_EQ(bad.atlasTexture, 0u);
}

TEST_F(TextGL, CapitalsLandOnTheBaselineCrispAndAtTheirWidth) {
  for (const hud::MsdfFont* font : {&stm, &orb}) {
    for (float size : {12.0f, 24.0f, 96.0f}) {
      SCOPED_TRACE(std::string(font == &stm ? "ShareTechMono " : "OrbitronBold ") + std::to_string(size));
      const float baseline = 40.0f, x0 = 20.0f;
      draw(*font, "HHHH", x0, baseline, size);
      const hud::Glyph* h = hud::findGlyph(*font, 'H');
      const float scale = size / font->capHeight;
      // The left stem of the first H on a row below the crossbar.
      const int mid = static_cast<int>(baseline + size * 0.25f);
      int left = -1;
      for (int x = 0; x < kW && left < 0; ++x) {
        if (cover(x, mid) >= 0.5f) left = x;
      }
      ASSERT_GE(left, 0);
      int right = left;
      while (cover(right + 1, mid) >= 0.5f) ++right;
      const int stemX = (left + right) / 2;
      // Baseline and cap height along the stem.
      int bottom = -1, top = -1;
      for (int y = 0; y < kH; ++y) {
        if (cover(stemX, y) >= 0.5f) {
          if (bottom < 0) bottom = y;
          top = y;
        }
      }
      EXPECT_NEAR(bottom, baseline, 1.0f);
      EXPECT_NEAR(top + 1, baseline + size, 1.5f);
      // Crisp: at most two columns in between empty and full across the stem's outer edge.
      int soft = 0;
      for (int x = left - 4; x <= left + 1; ++x) soft += cover(x, mid) > 0.1f && cover(x, mid) < 0.9f;
      EXPECT_LE(soft, 2);
      EXPECT_LT(cover(left - 2, mid), 0.1f);
      // Width: the fourth H starts three advances after the first. Each H has
      // two stems on this row, so its left stem is the seventh rising edge.
      std::vector<int> edges;
      for (int x = 1; x < kW; ++x) {
        if (cover(x, mid) >= 0.5f && cover(x - 1, mid) < 0.5f) edges.push_back(x);
      }
      ASSERT_EQ(edges.size(), 8u);
      const int fourth = edges[6];
      const float expected = static_cast<float>(left) + 3 * h->advance * scale;
      EXPECT_NEAR(fourth, expected, 1.0f);
    }
  }
}

// uHalo puts a dark rim around the glyphs from their true distance; the
// glyphs themselves keep their colour and edge.
TEST_F(TextGL, GlyphsGetADarkRim) {
  for (const hud::MsdfFont* font : {&stm, &orb}) {
    SCOPED_TRACE(font == &stm ? "ShareTechMono" : "OrbitronBold");
    halo = 1.5f;
    draw(*font, "H", 20, 40, 24);
    const int mid = 40 + 6;
    int left = -1;
    for (int x = 0; x < kW && left < 0; ++x) {
      if (pixels[(static_cast<size_t>(mid) * kW + x) * 4] >= 0.5f) left = x;  // white enough: the glyph
    }
    ASSERT_GE(left, 6);
    const float* rim = &pixels[(static_cast<size_t>(mid) * kW + (left - 2)) * 4];
    EXPECT_GT(rim[3], 0.15f);        // something is there
    EXPECT_LT(rim[0], 0.5f * rim[3]);  // and it is dark
    EXPECT_EQ(cover(left - 6, mid), 0.0f);  // thin: gone a few pixels out
    EXPECT_GT(pixels[(static_cast<size_t>(mid) * kW + left + 1) * 4], 0.9f);
    // Dark ink (the cards' info lines) gets no rim.
    draw(*font, "H", 20, 40, 24, 0.08f);
    EXPECT_EQ(cover(left - 2, mid), 0.0f);
  }
}

TEST_F(TextGL, SampleSheetForLookingAt) {
  // Writes build/artifacts/text_sample.png: both fonts at several sizes.
  const int w = 1100, h = 560;
  gl::RenderTarget sheet;
  ASSERT_TRUE(sheet.create(w, h, GL_RGBA8, GL_LINEAR, GL_CLAMP_TO_EDGE));
  glBindFramebuffer(GL_FRAMEBUFFER, sheet.framebuffer);
  const float grey[4] = {0.06f, 0.08f, 0.07f, 1};
  glClearBufferfv(GL_COLOR, 0, grey);
  const float green[3] = {0.45f, 1, 0.5f}, red[3] = {1, 0.3f, 0.26f}, white[3] = {1, 1, 1};
  struct Line { const hud::MsdfFont* font; const char* text; float size; const float* colour; } lines[] = {
      {&orb, "CAMERA 127  23:59:07", 56, green},
      {&orb, "AWAY  WAVE  TRACKING #52  97%", 28, white},
      {&orb, "Tiếng Việt: ĐẶC BIỆT — Ç ç Q R ^", 22, red},
      {&stm, "SUBJECT ACQUIRED | FACE MATCH | ACCESS LEVEL 3", 20, green},
      {&stm, "Tiếng Việt có dấu: Ằ ẵ ệ ữ ỹ đ Đ ơ ư — 0123456789 ^~{}", 16, white},
      {&stm, "small 12 px: REC 2026-12-13 LOCK --- TGT 04", 12, white},
      {&stm, "tiny 8 px: the quick brown fox jumps over the lazy dog", 8, white},
      {&orb, "96", 96, green},
  };
  float y = h - 10.0f;
  for (const Line& l : lines) {
    y -= l.size * 1.2f + 10;
    batch.clear();
    hud::drawText(batch, *l.font, hud::decodeUtf8(std::string(l.text)), 20, y, l.size, hud::kAlignLeft, l.colour, 1, 0,
                  1, scratch);
    render(*l.font, sheet.framebuffer, w, h, true);
  }
  headless::Image image;
  image.width = w;
  image.height = h;
  std::vector<std::uint8_t> bottomUp(static_cast<size_t>(w) * h * 4);
  glBindFramebuffer(GL_FRAMEBUFFER, sheet.framebuffer);
  glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
  image.rgba.resize(bottomUp.size());
  for (int row = 0; row < h; ++row) {
    std::copy(bottomUp.begin() + static_cast<long>(row) * w * 4, bottomUp.begin() + static_cast<long>(row + 1) * w * 4,
              image.rgba.begin() + static_cast<long>(h - 1 - row) * w * 4);
  }
  EXPECT_TRUE(headless::savePng(std::string(SPYGLASS_ARTIFACTS_DIR) + "/text_sample.png", image));
  sheet.release();
}

}  // namespace
