// FxPlugin: GL lifecycle, the per-frame clocks and the render dispatch.
#include "fx/fx_plugin.h"

#include "gl/gl_api.h"

namespace fx {

std::uint32_t FxPlugin::InitGL(const ffgl::FFGLViewportStruct& vp) {
  if (renderContext.vertexArray == 0) glGenVertexArrays(1, &renderContext.vertexArray);
  if (renderContext.vertexArray == 0) return ffgl::kFail;

  if (onInitGL()) {
    glReady = true;
    hooksReady = true;
    viewport = vp;
    return ffgl::kSuccess;
  }
  onDeInitGL();
  glDeleteVertexArrays(1, &renderContext.vertexArray);
  renderContext.vertexArray = 0;
  return ffgl::kFail;
}

std::uint32_t FxPlugin::DeInitGL() {
  if (hooksReady) onDeInitGL();
  hooksReady = false;
  if (renderContext.vertexArray != 0) {
    glDeleteVertexArrays(1, &renderContext.vertexArray);
    renderContext.vertexArray = 0;
  }
  glReady = false;
  return ffgl::kSuccess;
}

std::uint32_t FxPlugin::SetTime(double time) {
  hostTime = time;
  return ffgl::kSuccess;
}

void FxPlugin::SetBeatInfo(float bpm, float barPhase) { beatClock.setBeatInfo(bpm, barPhase); }

std::uint32_t FxPlugin::ProcessOpenGL(const ffgl::ProcessOpenGLStruct* frame) {
  if (!glReady || !frame || frame->numInputTextures == 0 || !frame->inputTextures) {
    return ffgl::kFail;
  }
  const ffgl::FFGLTextureStruct* input = frame->inputTextures[0];
  if (!input || input->Handle == 0 || input->Width == 0 || input->Height == 0) return ffgl::kFail;

  const double now = monotonicSeconds();
  const double dt = frameClock.advance(now, fixedFrameStep());

  FrameContext context;
  context.inputTexture = input->Handle;
  context.maxU = input->HardwareWidth ? static_cast<float>(input->Width) /
                                            static_cast<float>(input->HardwareWidth)
                                      : 1.0f;
  context.maxV = input->HardwareHeight ? static_cast<float>(input->Height) /
                                             static_cast<float>(input->HardwareHeight)
                                       : 1.0f;
  context.inputWidth = input->Width;
  context.inputHeight = input->Height;
  context.outputWidth = static_cast<std::int32_t>(viewport.width ? viewport.width : input->Width);
  context.outputHeight =
      static_cast<std::int32_t>(viewport.height ? viewport.height : input->Height);
  context.time = frameClock.accumulatedTime;
  context.dt = static_cast<float>(dt);
  context.bpm = beatClock.bpm;
  context.frameIndex = frameCounter++;

  const BeatFrame beat = beatClock.advance(dt);
  context.beat = beat.beat;
  context.barPhase = beat.barPhase;
  context.newBeat = beat.newBeat;
  context.newBar = beat.newBar;

  GLint saved[4] = {0, 0, context.outputWidth, context.outputHeight};
  glGetIntegerv(GL_VIEWPORT, saved);

  renderContext.beginFrame(frame->HostFBO);
  onRender(context);
  renderContext.endFrame();

  glViewport(saved[0], saved[1], saved[2], saved[3]);
  return ffgl::kSuccess;
}

}  // namespace fx
