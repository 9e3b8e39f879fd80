// The built plugin file driven through plugMain on real GL, as a host drives
// it: instances, parameters, frames, malformed frames, and the GL state the
// plugin leaves behind.
#include "gl/gl_api.h"
#include "gl_census.h"
#include "gl_test_context.h"
#include "headless/host_surfaces.h"
#include "headless/plugin_library.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

using headless::Image;

GLint integer(GLenum name) {
  GLint v = -12345;
  glGetIntegerv(name, &v);
  return v;
}

class PluginGL : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_GL_CONTEXT();
    ASSERT_TRUE(plugin.load(SPYGLASS_PLUGIN_PATH)) << plugin.error();
    ASSERT_TRUE(plugin.initialise());
  }
  void TearDown() override {
    input.release();
    output.release();
    plugin.unload();
  }
  // A picture with a different colour in every quadrant, so flips show.
  static Image quadrants(int w, int h) {
    Image image = headless::solidImage(w, h, 0, 0, 0);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        std::uint8_t* p = &image.rgba[(static_cast<size_t>(y) * w + x) * 4];
        p[0] = x < w / 2 ? 250 : 10;
        p[1] = y < h / 2 ? 240 : 20;
        p[2] = static_cast<std::uint8_t>((x * 7 + y * 3) & 0xFF);
        p[3] = 255;
      }
    }
    return image;
  }

  headless::PluginLibrary plugin;
  headless::InputTexture input;
  headless::OutputSurface output;
};

TEST_F(PluginGL, MixZeroGivesBackTheInputFromAPaddedHardwareTexture) {
  Image picture = quadrants(64, 48);
  for (size_t i = 0; i < picture.rgba.size(); i += 4) {  // premultiplied and half transparent on the right
    if ((i / 4) % 64 >= 32) {
      for (int c = 0; c < 3; ++c) picture.rgba[i + static_cast<size_t>(c)] /= 2;
      picture.rgba[i + 3] = 128;
    }
  }
  ASSERT_TRUE(input.create(picture, 100, 80));
  ASSERT_TRUE(output.create(64, 48));
  void* instance = plugin.createInstance(64, 48);
  ASSERT_NE(instance, nullptr);
  ASSERT_TRUE(plugin.setFloat(instance, 25, 0.0f));  // "Mix"
  ASSERT_TRUE(plugin.setFloat(instance, 7, 0.0f));   // "Glitch"
  ASSERT_TRUE(plugin.process(instance, input.record(), output.framebuffer()));
  const Image result = output.read();
  ASSERT_EQ(result.rgba.size(), picture.rgba.size());
  EXPECT_EQ(result.rgba, picture.rgba);
  EXPECT_TRUE(plugin.destroyInstance(instance));
}

TEST_F(PluginGL, LeavesTheGLStateHostsExpect) {
  ASSERT_TRUE(input.create(quadrants(32, 32), 64, 64));
  ASSERT_TRUE(output.create(40, 30));
  void* instance = plugin.createInstance(40, 30);
  ASSERT_NE(instance, nullptr);

  for (int frame = 0; frame < 3; ++frame) {
    // The host's own state before the call.
    glBindFramebuffer(GL_FRAMEBUFFER, output.framebuffer());
    glViewport(3, 5, 20, 10);
    glActiveTexture(GL_TEXTURE0 + 1);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

    ASSERT_TRUE(plugin.process(instance, input.record(), output.framebuffer()));

    EXPECT_EQ(integer(GL_CURRENT_PROGRAM), 0);
    EXPECT_EQ(integer(GL_ACTIVE_TEXTURE), static_cast<GLint>(GL_TEXTURE0));
    EXPECT_EQ(integer(GL_TEXTURE_BINDING_2D), 0);
    EXPECT_EQ(integer(GL_VERTEX_ARRAY_BINDING), 0);
    EXPECT_EQ(integer(GL_ARRAY_BUFFER_BINDING), 0);
    EXPECT_EQ(glIsEnabled(GL_BLEND), 0);
    EXPECT_EQ(integer(GL_BLEND_SRC_RGB), static_cast<GLint>(GL_ONE));
    EXPECT_EQ(integer(GL_BLEND_DST_RGB), static_cast<GLint>(GL_ZERO));
    EXPECT_EQ(integer(GL_BLEND_EQUATION_RGB), static_cast<GLint>(GL_FUNC_ADD));
    EXPECT_EQ(integer(GL_FRAMEBUFFER_BINDING), static_cast<GLint>(output.framebuffer()));
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[0], 3);
    EXPECT_EQ(viewport[1], 5);
    EXPECT_EQ(viewport[2], 20);
    EXPECT_EQ(viewport[3], 10);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
  EXPECT_TRUE(plugin.destroyInstance(instance));
}

// A GL error the host left pending is the host's: instances are still made,
// and the frame's targets are made once, not judged failed and remade each
// frame (which cost the picture its glow).
TEST_F(PluginGL, AHostErrorPendingIsNotTakenForOurs) {
  ASSERT_TRUE(input.create(quadrants(64, 48)));
  ASSERT_TRUE(output.create(64, 48));
  auto hostError = [] { glEnable(0x1234); };  // GL_INVALID_ENUM, pending
  auto errorsAfterCall = [] {
    std::vector<GLenum> errors;
    for (GLenum e = glGetError(); e != GL_NO_ERROR && errors.size() < 8; e = glGetError()) errors.push_back(e);
    return errors;
  };
  // The objects a clean instance holds after three frames...
  const test::GLCensus base = test::takeCensus();
  void* clean = plugin.createInstance(64, 48);
  ASSERT_NE(clean, nullptr);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(plugin.process(clean, input.record(), output.framebuffer()));
  const test::GLCensus cleanCensus = test::takeCensus();
  ASSERT_TRUE(plugin.destroyInstance(clean));
  ASSERT_EQ(test::takeCensus(), base);

  // ...are the ones an instance holds whose host leaves an error before every call.
  hostError();
  void* instance = plugin.createInstance(64, 48);
  ASSERT_NE(instance, nullptr) << "refused because of the host's error";
  for (GLenum e : errorsAfterCall()) EXPECT_EQ(e, static_cast<GLenum>(GL_INVALID_ENUM)) << "an error of ours";
  for (int i = 0; i < 3; ++i) {
    hostError();
    ASSERT_TRUE(plugin.process(instance, input.record(), output.framebuffer()));
    for (GLenum e : errorsAfterCall()) EXPECT_EQ(e, static_cast<GLenum>(GL_INVALID_ENUM)) << "an error of ours";
  }
  EXPECT_EQ(test::takeCensus(), cleanCensus) << test::takeCensus().describe() << " against " << cleanCensus.describe();
  EXPECT_TRUE(plugin.destroyInstance(instance));
  EXPECT_EQ(test::takeCensus(), base);
}

TEST_F(PluginGL, MalformedFramesFailWithoutDrawing) {
  ASSERT_TRUE(input.create(quadrants(16, 16)));
  ASSERT_TRUE(output.create(16, 16));
  void* instance = plugin.createInstance(16, 16);
  ASSERT_NE(instance, nullptr);

  const ffgl::FFGLTextureStruct good = input.record();
  struct Case { const char* what; ffgl::FFGLTextureStruct texture; } cases[] = {
      {"handle 0", {16, 16, 16, 16, 0}},
      {"width 0", {0, 16, 16, 16, good.Handle}},
      {"height 0", {16, 0, 16, 16, good.Handle}},
  };
  for (const auto& c : cases) EXPECT_FALSE(plugin.process(instance, c.texture, output.framebuffer())) << c.what;

  ffgl::FFGLTextureStruct texture = good;
  ffgl::FFGLTextureStruct* inputs[1] = {&texture};
  ffgl::FFGLTextureStruct* nullInput[1] = {nullptr};
  ffgl::ProcessOpenGLStruct noInputs = {0, inputs, output.framebuffer()};
  ffgl::ProcessOpenGLStruct nullList = {1, nullptr, output.framebuffer()};
  ffgl::ProcessOpenGLStruct nullFirst = {1, nullInput, output.framebuffer()};
  for (const auto* frame : {&noInputs, &nullList, &nullFirst}) {
    EXPECT_EQ(plugin.callPtr(ffgl::kProcessOpenGL, frame, instance), ffgl::kFail);
  }
  EXPECT_EQ(plugin.callPtr(ffgl::kProcessOpenGL, nullptr, instance), ffgl::kFail);

  // Instance codes that take a pointer, given null.
  for (std::uint32_t code : {ffgl::kSetParameter, ffgl::kSetTime, ffgl::kResize, ffgl::kSetBeatInfo,
                             ffgl::kSetHostInfo, ffgl::kSetParameterElementValue, ffgl::kGetParameterEvents}) {
    EXPECT_EQ(plugin.callPtr(code, nullptr, instance), ffgl::kFail) << "code " << code;
  }
  // The output stays as it was: cleared, nothing drawn.
  const Image result = output.read();
  for (std::uint8_t b : result.rgba) ASSERT_EQ(b, 0);
  // And a good frame still works afterwards.
  EXPECT_TRUE(plugin.process(instance, good, output.framebuffer()));
  EXPECT_TRUE(plugin.destroyInstance(instance));
}

TEST_F(PluginGL, ParameterRoundTripsThroughPlugMain) {
  void* instance = plugin.createInstance(32, 32);
  ASSERT_NE(instance, nullptr);
  const float nan = std::numeric_limits<float>::quiet_NaN();

  // "Camera Look" (0): option, kept fractional, displayed by nearest name.
  EXPECT_TRUE(plugin.setFloat(instance, 0, 1.4f));
  EXPECT_FLOAT_EQ(plugin.getFloat(instance, 0), 1.4f);
  EXPECT_STREQ(plugin.display(instance, 0), "Thermal");
  EXPECT_TRUE(plugin.setFloat(instance, 0, 2.5f));
  EXPECT_STREQ(plugin.display(instance, 0), "Red Alert");
  // "Max Faces" (23): own units, clamped to [1, 16].
  EXPECT_TRUE(plugin.setFloat(instance, 23, 20.0f));
  EXPECT_FLOAT_EQ(plugin.getFloat(instance, 23), 16.0f);
  EXPECT_STREQ(plugin.display(instance, 23), "16.00");
  EXPECT_FALSE(plugin.setFloat(instance, 23, nan));
  EXPECT_FLOAT_EQ(plugin.getFloat(instance, 23), 16.0f);
  // "Scanlines" (4) shows two decimals.
  EXPECT_STREQ(plugin.display(instance, 4), "0.35");
  // "Info Lines" (16): text through pointers.
  EXPECT_STREQ(plugin.getText(instance, 16), "SUBJECT ACQUIRED|FACE MATCH|ACCESS LEVEL 3");
  EXPECT_TRUE(plugin.setText(instance, 16, "NAME|RANK|CLEARANCE"));
  EXPECT_STREQ(plugin.getText(instance, 16), "NAME|RANK|CLEARANCE");
  EXPECT_STREQ(plugin.display(instance, 16), "NAME|RANK|CLEARANCE");
  EXPECT_TRUE(plugin.setText(instance, 16, nullptr));
  EXPECT_STREQ(plugin.getText(instance, 16), "");
  const std::string huge(100000, 'Z');
  EXPECT_TRUE(plugin.setText(instance, 16, huge.c_str()));
  EXPECT_EQ(std::strlen(plugin.getText(instance, 16)), 4096u);
  // "ID Card" (12) and "Rescan" (19).
  EXPECT_TRUE(plugin.setFloat(instance, 12, 0.5f));
  EXPECT_STREQ(plugin.display(instance, 12), "Off");
  EXPECT_TRUE(plugin.setFloat(instance, 19, 1.0f));
  EXPECT_STREQ(plugin.display(instance, 19), "On");
  // Indices past the end.
  EXPECT_FALSE(plugin.setFloat(instance, 27, 0.5f));
  EXPECT_EQ(plugin.display(instance, 27), nullptr);
  EXPECT_FLOAT_EQ(plugin.getFloat(instance, 27), 0.0f);
  EXPECT_FALSE(plugin.setFloat(instance, 0xFFFFFFFFu, 0.5f));

  // Timing and host calls answer success.
  EXPECT_TRUE(plugin.setTime(instance, 12.5));
  EXPECT_TRUE(plugin.setBeatInfo(instance, 128.0f, 0.25f));
  EXPECT_TRUE(plugin.resize(instance, 64, 64));
  ffgl::SetHostinfoStruct host = {"headless", "1"};
  EXPECT_EQ(plugin.callPtr(ffgl::kSetHostInfo, &host, instance), ffgl::kSuccess);
  EXPECT_EQ(plugin.callUInt(ffgl::kGetInputStatus, 0, instance), 1u);
  EXPECT_EQ(plugin.callUInt(ffgl::kGetInputStatus, 1, instance), ffgl::kFail);
  EXPECT_TRUE(plugin.destroyInstance(instance));
}

// A host that sets every parameter from a table of floats sends numbers to
// the text parameters too: a float's bits or a small integer where a pointer
// belongs. Such a value is refused and never read; the text stays.
TEST_F(PluginGL, TextParametersRefuseNumbersForPointers) {
  void* instance = plugin.createInstance(32, 32);
  ASSERT_NE(instance, nullptr);
  auto bitsOf = [](float f) {
    std::uint32_t b = 0;
    std::memcpy(&b, &f, sizeof b);
    return b;
  };
  const std::uint32_t values[] = {bitsOf(-1.0f), bitsOf(0.5f), bitsOf(1.0f), 1u, 4096u};
  std::vector<std::uint32_t> texts;
  for (std::uint32_t i = 0; i < plugin.callUInt(ffgl::kGetNumParameters, 0); ++i) {
    if (plugin.callUInt(ffgl::kGetParameterType, i) == ffgl::kTypeText) texts.push_back(i);
  }
  ASSERT_EQ(texts.size(), 4u);
  int refused = 0;
  for (std::uint32_t index : texts) {
    ASSERT_TRUE(plugin.setText(instance, index, "KEPT"));
    for (std::uint32_t bits : values) {
      ffgl::SetParameterStruct s;
      s.ParameterNumber = index;
      s.NewParameterValue.PointerValue = nullptr;
      s.NewParameterValue.UIntValue = bits;
      refused += plugin.callPtr(ffgl::kSetParameter, &s, instance) == ffgl::kFail;
      EXPECT_STREQ(plugin.getText(instance, index), "KEPT") << "parameter " << index << " value " << bits;
    }
  }
  EXPECT_EQ(refused, 20);
  // The float 0 is a null pointer: an empty text, as the host meant.
  for (std::uint32_t index : texts) {
    ffgl::SetParameterStruct s;
    s.ParameterNumber = index;
    s.NewParameterValue.PointerValue = nullptr;
    s.NewParameterValue.UIntValue = 0;
    EXPECT_EQ(plugin.callPtr(ffgl::kSetParameter, &s, instance), ffgl::kSuccess);
    EXPECT_STREQ(plugin.getText(instance, index), "");
  }
  EXPECT_TRUE(plugin.destroyInstance(instance));
}

TEST_F(PluginGL, SeveralInstancesLiveSideBySide) {
  ASSERT_TRUE(input.create(quadrants(24, 24)));
  ASSERT_TRUE(output.create(24, 24));
  void* a = plugin.createInstance(24, 24);
  void* b = plugin.createInstance(24, 24);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  EXPECT_TRUE(plugin.setFloat(a, 0, 3.0f));
  EXPECT_FLOAT_EQ(plugin.getFloat(b, 0), 0.0f);  // values are per instance
  EXPECT_TRUE(plugin.process(a, input.record(), output.framebuffer()));
  EXPECT_TRUE(plugin.destroyInstance(a));
  EXPECT_TRUE(plugin.process(b, input.record(), output.framebuffer()));
  EXPECT_TRUE(plugin.destroyInstance(b));
  // Instances can be created again after the prototype was deinitialised.
  EXPECT_EQ(plugin.callUInt(ffgl::kDeinitialise, 0), ffgl::kSuccess);
  void* c = plugin.createInstance(24, 24);
  ASSERT_NE(c, nullptr);
  EXPECT_TRUE(plugin.destroyInstance(c));
}

}  // namespace
