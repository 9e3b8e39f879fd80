// Frames of an effect object driven directly, as a host's ProcessOpenGL calls.
#pragma once

#include "fx/fx_plugin.h"
#include "headless/host_surfaces.h"

#include <gtest/gtest.h>

inline bool processFrame(fx::FxPlugin& fx, const headless::InputTexture& input, const headless::OutputSurface& output) {
  ffgl::FFGLTextureStruct tex = input.record();
  ffgl::FFGLTextureStruct* inputs[1] = {&tex};
  ffgl::ProcessOpenGLStruct frame = {1, inputs, output.framebuffer()};
  return fx.ProcessOpenGL(&frame) == ffgl::kSuccess;
}

/// A fixture with the host's input texture and output surface (made by the test).
class EffectFrameTest : public ::testing::Test {
 protected:
  void TearDown() override {
    input.release();
    output.release();
  }
  bool process(fx::FxPlugin& fx) { return processFrame(fx, input, output); }
  headless::InputTexture input;
  headless::OutputSurface output;
};
