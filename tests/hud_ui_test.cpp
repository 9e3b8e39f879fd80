// The HUD batch and the UI shader on real GL: upload capacities, and every
// shape drawn into an off-screen target and probed where it must and must not be.
#include "gl/gl_api.h"
#include "gl/render_context.h"
#include "gl/shader_program.h"
#include "gl_test_context.h"
#include "headless/image_io.h"
#include "hud/hud_batch.h"
#include "hud/ui_shaders.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace {

using Pixel = std::array<float, 4>;

class HudUi : public ::testing::Test {
 protected:
  static constexpr int kW = 160, kH = 120;
  void SetUp() override {
    ASSERT_GL_CONTEXT();
    ASSERT_TRUE(program.build(hud::uiFragmentShader, "fs_ui", hud::uiVertexShader));
    ASSERT_TRUE(batch.create());
    ASSERT_TRUE(target.create(kW, kH, GL_RGBA32F, GL_NEAREST, GL_CLAMP_TO_EDGE));
    // A plain input picture for the face-crop mode: (0.2, 0.6, 0.4) opaque.
    const float texel[4] = {0.2f, 0.6f, 0.4f, 1.0f};
    ASSERT_TRUE(picture.create(1, 1, GL_RGBA32F, GL_NEAREST, GL_CLAMP_TO_EDGE, texel, GL_RGBA, GL_FLOAT));
  }
  void TearDown() override {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glUseProgram(0);
    glBindVertexArray(0);
    batch.release();
    program.release();
    target.release();
    picture.release();
  }
  // Draws one quad of `mode` covering (x0, y0)-(x1, y1) into a cleared target.
  void drawQuad(float mode, float x0, float y0, float x1, float y1, float param, const float colour[4],
                float time = 0.0f) {
    batch.clear();
    const float a[4] = {mode, x1 - x0, y1 - y0, param};
    const bool picture = mode == 5.0f;
    batch.addQuad(x0, y0, x1, y1, 0, 0, picture ? 1.0f : x1 - x0, picture ? 1.0f : y1 - y0, a, colour);
    render(time);
  }
  void render(float time) {
    batch.upload();
    glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
    glViewport(0, 0, kW, kH);
    const float zero[4] = {0, 0, 0, 0};
    glClearBufferfv(GL_COLOR, 0, zero);
    program.use();
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, picture.id);
    glUniform1i(program.uniformLocation("uIn"), 0);
    glUniform2f(program.uniformLocation("uViewport"), kW, kH);
    const int t = program.uniformLocation("uTime");
    if (t >= 0) glUniform1f(t, time);
    batch.draw();
    glBindTexture(GL_TEXTURE_2D, 0);
    pixels.assign(static_cast<size_t>(kW) * kH * 4, 0.0f);
    glReadPixels(0, 0, kW, kH, GL_RGBA, GL_FLOAT, pixels.data());
  }
  // Pixel whose centre is at (x + 0.5, y + 0.5), y up.
  Pixel at(int x, int y) const {
    const float* p = &pixels[(static_cast<size_t>(y) * kW + x) * 4];
    return {p[0], p[1], p[2], p[3]};
  }
  float alpha(int x, int y) const { return at(x, y)[3]; }

  gl::ShaderProgram program;
  hud::HudBatch batch;
  gl::RenderTarget target;
  gl::Texture picture;
  std::vector<float> pixels;
};

constexpr float kWhite[4] = {1, 1, 1, 1};

TEST(HudBatchCpu, QuadsAreTwoTrianglesWithTheirCorners) {
  hud::HudBatch batch;
  const float a[4] = {2, 30, 20, 1.5f}, b[4] = {1, 0, 0, 0.5f};
  batch.addQuad(10, 20, 40, 40, 0, 0, 30, 20, a, b);
  ASSERT_EQ(batch.vertexCount(), 6);
  const float expect[6][4] = {{10, 20, 0, 0}, {40, 20, 30, 0}, {40, 40, 30, 20},
                              {10, 20, 0, 0}, {40, 40, 30, 20}, {10, 40, 0, 20}};
  for (int i = 0; i < 6; ++i) {
    for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(batch.vertices[static_cast<size_t>(i)].posUV[k], expect[i][k]);
    EXPECT_FLOAT_EQ(batch.vertices[static_cast<size_t>(i)].a[3], 1.5f);
    EXPECT_FLOAT_EQ(batch.vertices[static_cast<size_t>(i)].b[3], 0.5f);
  }
  const float p0[2] = {0, 0}, p1[2] = {8, 0}, p2[2] = {8, 9}, p3[2] = {0, 9}, a2[2] = {7, 0};
  batch.addCornerQuad(p0, p1, p2, p3, 0.1f, 0.2f, 0.3f, 0.4f, a2, nullptr);
  const hud::HudVertex& top = batch.vertices[6 + 2];  // third vertex: corner p2
  EXPECT_FLOAT_EQ(top.a[0], 7);
  EXPECT_FLOAT_EQ(top.a[2], 1);
  EXPECT_FLOAT_EQ(top.a[3], 1);
  EXPECT_FLOAT_EQ(top.posUV[2], 0.3f);
  EXPECT_FLOAT_EQ(top.b[3], 0.0f);
  batch.clear();
  EXPECT_EQ(batch.vertexCount(), 0);
}

TEST_F(HudUi, UploadCapacityStartsAt64KiBAndGrowsExactly) {
  const float a[4] = {0, 4, 4, 0};
  auto fill = [&](int quads) {
    batch.clear();
    for (int i = 0; i < quads; ++i) batch.addQuad(0, 0, 4, 4, 0, 0, 4, 4, a, kWhite);
    batch.upload();
  };
  batch.upload();  // empty, nothing allocated yet
  EXPECT_EQ(batch.bufferCapacity, 0u);
  fill(100);  // 28,800 bytes
  EXPECT_EQ(batch.bufferCapacity, 65536u);
  fill(2000);  // 576,000 bytes
  EXPECT_EQ(batch.bufferCapacity, 576000u);
  fill(10);
  EXPECT_EQ(batch.bufferCapacity, 576000u);
  fill(0);
  EXPECT_EQ(batch.bufferCapacity, 576000u);
  GLint bound = -1;
  glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
  EXPECT_EQ(bound, 0);
  batch.release();
  EXPECT_EQ(batch.bufferCapacity, 0u);
  EXPECT_EQ(batch.vertexArray, 0u);
  ASSERT_TRUE(batch.create());  // a released batch can be created again
}

TEST_F(HudUi, FilledRectIsPremultiplied) {
  const float colour[4] = {0.5f, 0.25f, 1.0f, 0.8f};
  drawQuad(0, 20, 20, 60, 50, 0, colour);
  const Pixel p = at(40, 35);
  EXPECT_NEAR(p[0], 0.4f, 1e-5f);
  EXPECT_NEAR(p[1], 0.2f, 1e-5f);
  EXPECT_NEAR(p[2], 0.8f, 1e-5f);
  EXPECT_NEAR(p[3], 0.8f, 1e-5f);
  EXPECT_EQ(alpha(10, 10), 0.0f);
}

TEST_F(HudUi, OutlineCrosshairBracketsAndCircle) {
  // Outline, 4 px line on a 100 x 80 quad at (30, 20).
  drawQuad(1, 30, 20, 130, 100, 4, kWhite);
  EXPECT_NEAR(alpha(31, 60), 1.0f, 1e-4f);   // on the left border
  EXPECT_NEAR(alpha(80, 98), 1.0f, 1e-4f);   // on the top border
  EXPECT_EQ(alpha(80, 60), 0.0f);            // centre
  EXPECT_EQ(alpha(40, 60), 0.0f);            // inside, clear of the border

  // Crosshair: hairs through the centre with a gap of 0.16 x 80 = 12.8 px around it.
  drawQuad(2, 30, 20, 130, 100, 2, kWhite);
  EXPECT_EQ(alpha(80, 60), 0.0f);                  // centre gap
  EXPECT_EQ(alpha(80, 65), 0.0f);                  // still inside the gap
  // Hairs 0.8 w = 1.6 px wide at 0.75 opacity; pixel centres sit 0.5 px off the
  // centre line, where the band's soft edge gives 0.8.
  EXPECT_NEAR(alpha(80, 80), 0.75f * 0.8f, 1e-4f);   // vertical hair, past the gap
  EXPECT_NEAR(alpha(105, 60), 0.75f * 0.8f, 1e-4f);  // horizontal hair
  EXPECT_NEAR(alpha(81, 97), 1.0f, 1e-4f);         // tick at the top middle (2.2 w wide)
  EXPECT_NEAR(alpha(30, 40), 1.0f, 1e-4f);         // outline

  // Corner brackets: arms 0.24 x 80 = 19.2 px along each edge from the corners.
  drawQuad(3, 30, 20, 130, 100, 3, kWhite);
  EXPECT_GT(alpha(31, 22), 0.9f);   // bottom-left corner
  EXPECT_GT(alpha(40, 21), 0.9f);   // along the bottom edge, near the corner
  EXPECT_GT(alpha(128, 98), 0.9f);  // top-right corner
  EXPECT_EQ(alpha(80, 21), 0.0f);   // middle of the bottom edge
  EXPECT_EQ(alpha(31, 60), 0.0f);   // middle of the left edge
  EXPECT_EQ(alpha(80, 60), 0.0f);

  // Circle lock on an 80 x 80 quad: ring at R = 40 - w.
  drawQuad(4, 40, 20, 120, 100, 2, kWhite);
  EXPECT_GT(alpha(80 + 38, 60), 0.9f);  // on the ring, right of the centre
  EXPECT_EQ(alpha(80, 60), 0.0f);       // centre
  EXPECT_NEAR(alpha(80, 60 + 20), 0.8f, 1e-4f);  // the cross hair at 0.5 R above the centre
}

// With uHalo, line shapes get a dark rim on both sides, inside their quad's
// margin; the line itself keeps its colour and coverage.
TEST_F(HudUi, LinesGetADarkRim) {
  struct Case { int mode; float x0, y0, x1, y1, param; int lineX, lineY, rimX, rimY; } cases[] = {
      {1, 30, 20, 130, 100, 2, 30, 60, 28, 60},    // outline: rim outside the left border
      {1, 30, 20, 130, 100, 2, 30, 60, 33, 60},    // and inside it
      {8, 30, 20, 130, 100, 2, 31, 60, 34, 60},    // HUD frame (its glow adds a little inside)
      {11, 30, 50, 130, 52, 1, 31, 50, 31, 53},    // dashed line: rim above a dash
      {13, 60, 40, 72, 52, 1, 66, 46, 66, 53},     // dot: rim above it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("mode " + std::to_string(c.mode));
    const float m = 4;  // the rim (2 px) and more
    batch.clear();
    const float a[4] = {static_cast<float>(c.mode), c.x1 - c.x0, c.y1 - c.y0, c.param};
    batch.addQuad(c.x0 - m, c.y0 - m, c.x1 + m, c.y1 + m, -m, -m, c.x1 - c.x0 + m, c.y1 - c.y0 + m, a, kWhite);
    program.use();
    glUniform1f(program.uniformLocation("uHalo"), 2.0f);
    render(0.0f);
    EXPECT_GT(at(c.lineX, c.lineY)[0], 0.9f);  // white line
    const Pixel rim = at(c.rimX, c.rimY);
    EXPECT_LT(rim[0], 0.2f);                  // dark
    EXPECT_GT(rim[3], 0.4f);                  // and there
    EXPECT_EQ(alpha(static_cast<int>(c.x1 + m) + 2, c.rimY), 0.0f);  // nothing past the quad
  }
}

// A face's box (crosshair, brackets, circle) is drawn over footage of its
// own colour too (a red box on an orange face under "Thermal"): its rim is
// nearly opaque, where the other lines keep a light one.
TEST_F(HudUi, FaceBoxesGetANearlyOpaqueRim) {
  const float red[4] = {0.95f, 0.08f, 0.08f, 1.0f};
  struct Case { int mode; int rimX, rimY; float low, high; } cases[] = {
      {2, 28, 60, 0.85f, 1.0f},   // crosshair: outside its left border
      {3, 28, 25, 0.85f, 1.0f},   // brackets: beside the lower left corner's arm
      {4, 100, 94, 0.85f, 1.0f},  // circle lock: just outside its ring
      {1, 28, 60, 0.5f, 0.6f},    // a card's outline: the light rim
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("mode " + std::to_string(c.mode));
    const float m = 4;
    const float x0 = c.mode == 4 ? 40 : 30, x1 = c.mode == 4 ? 120 : 130, y0 = 20, y1 = 100;
    batch.clear();
    const float a[4] = {static_cast<float>(c.mode), x1 - x0, y1 - y0, 2};
    batch.addQuad(x0 - m, y0 - m, x1 + m, y1 + m, -m, -m, x1 - x0 + m, y1 - y0 + m, a, red);
    program.use();
    glUniform1f(program.uniformLocation("uHalo"), 2.0f);
    render(0.0f);
    const Pixel rim = at(c.rimX, c.rimY);
    EXPECT_LT(rim[0], 0.1f);
    EXPECT_GE(rim[3], c.low);
    EXPECT_LE(rim[3], c.high);
  }
}

TEST_F(HudUi, PictureMeterDashesSweepAndDot) {
  // Face crop: the input's colour times the tint, lifted: (c - 0.5) x 1.05 + 0.52.
  const float tint[4] = {1, 0.5f, 1, 1};
  drawQuad(5, 10, 10, 50, 50, 0, tint);
  const Pixel p = at(30, 30);
  EXPECT_NEAR(p[0], (0.2f - 0.5f) * 1.05f + 0.52f, 1e-4f);
  EXPECT_NEAR(p[1], (0.3f - 0.5f) * 1.05f + 0.52f, 1e-4f);
  EXPECT_NEAR(p[2], (0.4f - 0.5f) * 1.05f + 0.52f, 1e-4f);
  EXPECT_NEAR(p[3], 1.0f, 1e-6f);

  // Meter: 18 segments of 5 px on a 90 px tall quad; the lowest quarter of each is a gap.
  drawQuad(10, 10, 10, 30, 100, 0.0f, kWhite);
  for (int seg = 0; seg < 18; ++seg) {
    EXPECT_NEAR(alpha(20, 10 + seg * 5 + 3), 0.22f, 1e-4f) << "segment " << seg << " at level 0";
    EXPECT_EQ(alpha(20, 10 + seg * 5), 0.0f) << "gap of segment " << seg;
  }
  drawQuad(10, 10, 10, 30, 100, 1.0f, kWhite);
  for (int seg = 0; seg < 18; ++seg) EXPECT_NEAR(alpha(20, 10 + seg * 5 + 3), 1.0f, 1e-4f) << seg;
  drawQuad(10, 10, 10, 30, 100, 0.5f, kWhite);
  EXPECT_NEAR(alpha(20, 10 + 8 * 5 + 3), 1.0f, 1e-4f);   // 8 / 18 < 0.5
  EXPECT_NEAR(alpha(20, 10 + 9 * 5 + 3), 0.22f, 1e-4f);  // 9 / 18 = 0.5

  // Dashes: period max(4, 3 h) = 12 px for a 4 px tall quad, on for the first 60 %.
  drawQuad(11, 0, 50, 120, 54, 0, kWhite);
  EXPECT_EQ(alpha(3, 52), 1.0f);
  EXPECT_EQ(alpha(9, 52), 0.0f);
  EXPECT_EQ(alpha(15, 52), 1.0f);

  // Sweep: bright core on the middle row, faint above and below.
  drawQuad(12, 0, 0, 160, 100, 0, kWhite);
  EXPECT_GT(alpha(80, 50), 0.9f);
  EXPECT_LT(alpha(80, 95), 0.1f);

  // Blinking dot: visible while sin(6 t) >= 0.
  drawQuad(13, 40, 40, 60, 60, 0, kWhite, 0.1f);
  EXPECT_NEAR(alpha(50, 50), 1.0f, 1e-5f);
  drawQuad(13, 40, 40, 60, 60, 0, kWhite, 0.7f);  // sin(4.2) < 0
  EXPECT_EQ(alpha(50, 50), 0.0f);
}

TEST_F(HudUi, GlitchSparkleFrameBarcodeAndInvalidModes) {
  const float red[4] = {1, 0, 0, 1};
  drawQuad(6, 0, 0, 130, 100, 3, red);  // grey levels, the colour is ignored
  int levels[3] = {0, 0, 0};
  for (int y = 0; y < 100; y += 3) {
    for (int x = 0; x < 130; x += 3) {
      const Pixel q = at(x, y);
      EXPECT_FLOAT_EQ(q[0], q[1]);
      levels[q[0] > 0.9f ? 2 : (q[0] > 0.3f ? 1 : 0)]++;
    }
  }
  EXPECT_GT(levels[0], 0);
  EXPECT_GT(levels[1], 0);
  EXPECT_GT(levels[2], 0);

  drawQuad(7, 40, 20, 120, 100, 0, kWhite);  // sparkle: bright centre, arms, dark diagonal
  EXPECT_GT(alpha(80, 60), 0.95f);
  EXPECT_GT(alpha(110, 60), 0.2f);
  EXPECT_LT(alpha(100, 80), 0.05f);

  drawQuad(8, 10, 10, 150, 110, 2, kWhite);  // frame: outline, faint glow inside
  EXPECT_GT(alpha(12, 60), 0.9f);
  EXPECT_GT(alpha(80, 60), 0.0f);
  EXPECT_LT(alpha(80, 60), 0.13f);

  drawQuad(9, 10, 10, 150, 40, 42, kWhite);  // barcode: bars and gaps, 2 px slots
  int on = 0;
  for (int x = 10; x < 150; ++x) on += alpha(x, 25) > 0.5f;
  EXPECT_GT(on, 20);
  EXPECT_LT(on, 120);

  drawQuad(14, 10, 10, 150, 110, 2, kWhite);
  EXPECT_EQ(alpha(80, 60), 0.0f);
  drawQuad(13.6f, 10, 10, 150, 110, 2, kWhite);
  EXPECT_EQ(alpha(80, 60), 0.0f);
  drawQuad(1, 10, 10, 12, 12, 1, kWhite);  // a 2 x 2 outline still draws
  EXPECT_GT(alpha(10, 10), 0.0f);
}

TEST_F(HudUi, AllModesSheetForLookingAt) {
  // Writes build/artifacts/ui_modes.png: the fourteen shapes in a row of tiles.
  const int tile = 110, cols = 7, rows = 2;
  gl::RenderTarget sheet;
  ASSERT_TRUE(sheet.create(tile * cols, tile * rows, GL_RGBA8, GL_NEAREST, GL_CLAMP_TO_EDGE));
  batch.clear();
  const float params[14] = {0, 3, 2, 3, 2, 0, 5, 0, 2, 7, 0.6f, 0, 0, 0};
  for (int m = 0; m < 14; ++m) {
    const float x0 = static_cast<float>((m % cols) * tile + 10), y0 = static_cast<float>((1 - m / cols) * tile + 10);
    const float a[4] = {static_cast<float>(m), 90, m == 11 ? 6.0f : 90, params[m]};
    const float colour[4] = {0.3f, 1.0f, 0.4f, 1.0f};
    batch.addQuad(x0, y0, x0 + 90, y0 + (m == 11 ? 6 : 90), 0, 0, m == 5 ? 1 : 90, m == 5 ? 1 : (m == 11 ? 6 : 90), a,
                  colour);
  }
  batch.upload();
  glBindFramebuffer(GL_FRAMEBUFFER, sheet.framebuffer);
  glViewport(0, 0, tile * cols, tile * rows);
  program.use();
  glBindTexture(GL_TEXTURE_2D, picture.id);
  glUniform1i(program.uniformLocation("uIn"), 0);
  glUniform2f(program.uniformLocation("uViewport"), static_cast<float>(tile * cols), static_cast<float>(tile * rows));
  glUniform1f(program.uniformLocation("uTime"), 0.1f);
  batch.draw();
  headless::Image image;
  image.width = tile * cols;
  image.height = tile * rows;
  image.rgba.resize(static_cast<size_t>(image.width) * image.height * 4);
  std::vector<std::uint8_t> bottomUp(image.rgba.size());
  glReadPixels(0, 0, image.width, image.height, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
  for (int y = 0; y < image.height; ++y) {
    std::copy(bottomUp.begin() + static_cast<long>(y) * image.width * 4,
              bottomUp.begin() + static_cast<long>(y + 1) * image.width * 4,
              image.rgba.begin() + static_cast<long>(image.height - 1 - y) * image.width * 4);
  }
  for (size_t i = 0; i < image.rgba.size(); i += 4) image.rgba[i + 3] = 255;
  EXPECT_TRUE(headless::savePng(std::string(SPYGLASS_ARTIFACTS_DIR) + "/ui_modes.png", image));
  glBindTexture(GL_TEXTURE_2D, 0);
  sheet.release();
}

}  // namespace
