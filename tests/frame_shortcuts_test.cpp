// The frame's shortcuts leave the picture as it is: every look, both layouts
// and every box style at 1280 x 720 with a fixed clock, drawn with the
// shortcuts and the long way (setReferenceDrawing), must agree within one
// colour level on all but a handful of pixels.
#include "effect/spyglass.h"
#include "gl_test_context.h"
#include "headless/host_surfaces.h"
#include "headless/image_io.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace {

constexpr int kW = 1280, kH = 720;

struct Faces {
  std::vector<fx::FaceDetection> list;
  static void detect(void* user, const std::uint8_t*, int, int, std::vector<fx::FaceDetection>& out, float& ms) {
    out = static_cast<Faces*>(user)->list;
    ms = 1.0f;
  }
};

fx::FaceDetection face(float cx, float cy, float w, float h) {
  fx::FaceDetection d;
  d.x0 = cx - w / 2;
  d.x1 = cx + w / 2;
  d.y0 = cy - h / 2;
  d.y1 = cy + h / 2;
  d.confidence = 0.93f;
  return d;
}

std::time_t fixedClock() { return 1767268800; }  // 2026-01-01 12:00:00 UTC

struct Setting {
  std::string name;
  std::vector<std::pair<int, float>> values;  // parameter index, value
  int frames = 25;                            // 2.5 s: faces locked, cards typed
};

class FrameShortcuts : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_GL_CONTEXT();
    setenv("FXQOR_FIXED_DT", "0.1", 1);
    setenv("FXQOR_FACE_SYNC", "1", 1);
    setenv("TZ", "UTC", 1);
    tzset();
    headless::Image photo;
    ASSERT_TRUE(headless::loadImage(std::string(SPYGLASS_SAMPLES_DIR) + "/sample2.jpg", photo));
    ASSERT_TRUE(input.create(headless::resizeArea(photo, kW, kH)));
    faces.list = {face(0.3f, 0.6f, 0.08f, 0.2f), face(0.62f, 0.55f, 0.07f, 0.18f), face(0.8f, 0.35f, 0.06f, 0.15f)};
  }
  void TearDown() override { input.release(); }

  // The picture after the setting's frames, drawn one way.
  headless::Image render(const Setting& s, bool reference) {
    headless::OutputSurface output;
    EXPECT_TRUE(output.create(kW, kH));
    spyglass::Spyglass fx;
    fx.tracker().setDetectFunction(&Faces::detect, &faces);
    fx.setWallClock(&fixedClock);
    fx.setReferenceDrawing(reference);
    for (const auto& v : s.values) fx.SetFloatParameter(static_cast<std::uint32_t>(v.first), v.second);
    EXPECT_EQ(fx.InitGL({0, 0, kW, kH}), ffgl::kSuccess);
    ffgl::FFGLTextureStruct tex = input.record();
    ffgl::FFGLTextureStruct* inputs[1] = {&tex};
    ffgl::ProcessOpenGLStruct frame = {1, inputs, output.framebuffer()};
    for (int i = 0; i < s.frames; ++i) EXPECT_EQ(fx.ProcessOpenGL(&frame), ffgl::kSuccess);
    lastTime = fx.effectTime();
    headless::Image picture = output.read();
    fx.DeInitGL();
    output.release();
    return picture;
  }

  headless::InputTexture input;
  Faces faces;
  float lastTime = 0;
};

TEST_F(FrameShortcuts, EveryLookLayoutAndBoxStyleLooksTheSame) {
  const spyglass::ParamIndices p = spyglass::Spyglass().params();
  std::vector<Setting> settings;
  for (int look = 0; look < 8; ++look) {
    // Each look with one of the layouts and one of the box styles: together every one of them.
    settings.push_back({"look " + std::to_string(look),
                        {{p.cameraLook, static_cast<float>(look)},
                         {p.hudLayout, static_cast<float>(look % 2)},
                         {p.boxStyle, static_cast<float>(look % 5)}}});
  }
  settings.push_back({"Glow 0", {{p.glow, 0.0f}}});
  settings.push_back({"Mix 0, Glitch 0", {{p.mix, 0.0f}, {p.glitch, 0.0f}}});
  settings.push_back({"half Mix, HUD Off", {{p.mix, 0.5f}, {p.hudLayout, 3.0f}}});
  // Cards unrolling, loading (glitch blocks) and at the reveal's flash.
  settings.push_back({"cards unrolling", {}, 4});
  settings.push_back({"cards loading", {}, 12});
  settings.push_back({"cards at the reveal", {}, 18});
  // At 4.4 s a burst of glitch bands is on: the glitch variant against the general program.
  settings.push_back({"Glitch 1 in a burst", {{p.glitch, 1.0f}, {p.cameraLook, 6.0f}}, 44});
  for (const Setting& s : settings) {
    SCOPED_TRACE(s.name);
    const headless::Image fast = render(s, false);
    const headless::Image slow = render(s, true);
    if (s.frames == 44) {
      EXPECT_FALSE(spyglass::glitchCertainlyOff(1.0f, lastTime)) << lastTime;
    }
    ASSERT_EQ(fast.rgba.size(), slow.rgba.size());
    int worst = 0, off = 0;
    for (size_t i = 0; i < fast.rgba.size(); i += 4) {
      int d = 0;
      for (size_t k = 0; k < 4; ++k) d = std::max(d, std::abs(fast.rgba[i + k] - slow.rgba[i + k]));
      worst = std::max(worst, d);
      off += d > 1;
    }
    EXPECT_LE(off, 8) << off << " pixels more than one level apart (worst " << worst << ")";
  }
}

}  // namespace
