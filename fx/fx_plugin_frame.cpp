// FxPlugin: GL lifecycle, the per-frame clocks and the render dispatch.
#include "fx/fx_plugin.h"

#include "gl/gl_api.h"
#include "gl/texture.h"

#include <algorithm>

namespace fx {

namespace {

std::uint32_t clampSize(std::uint32_t size, GLint limit) {
  return limit > 0 ? std::min(size, static_cast<std::uint32_t>(limit)) : size;
}

}  // namespace

ffgl::FFGLViewportStruct FxPlugin::clampedViewport(const ffgl::FFGLViewportStruct& vp) const {
  ffgl::FFGLViewportStruct v = vp;
  v.width = clampSize(v.width, maxViewport_[0]);
  v.height = clampSize(v.height, maxViewport_[1]);
  // An origin past GL's limits is no place to draw: held to them, so that it
  // stays a valid int for glViewport.
  v.x = std::min(v.x, static_cast<std::uint32_t>(maxViewport_[0] > 0 ? maxViewport_[0] : 16384));
  v.y = std::min(v.y, static_cast<std::uint32_t>(maxViewport_[1] > 0 ? maxViewport_[1] : 16384));
  return v;
}

std::uint32_t FxPlugin::InitGL(const ffgl::FFGLViewportStruct& vp) {
  if (renderContext.vertexArray == 0) glGenVertexArrays(1, &renderContext.vertexArray);
  if (renderContext.vertexArray == 0) return ffgl::kFail;
  // What the context allows: host sizes beyond it are clamped or refused.
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize_);
  glGetIntegerv(GL_MAX_VIEWPORT_DIMS, maxViewport_);

  bool ready = false;
  try {
    ready = onInitGL();
  } catch (...) {
    ready = false;  // what onInitGL made is released below all the same
  }
  if (ready) {
    glReady = true;
    hooksReady = true;
    viewport = clampedViewport(vp);
    return ffgl::kSuccess;
  }
  try {
    onDeInitGL();
  } catch (...) {
  }
  glDeleteVertexArrays(1, &renderContext.vertexArray);
  renderContext.vertexArray = 0;
  return ffgl::kFail;
}

std::uint32_t FxPlugin::Resize(const ffgl::FFGLViewportStruct& vp) {
  viewport = clampedViewport(vp);
  return ffgl::kSuccess;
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
  // A name that is no texture, or a texture of another target (rectangle,
  // array, 3D), would only leave GL errors for the host.
  if (!gl::isTexture2D(input->Handle)) return ffgl::kFail;
  // No texture of the context can be larger: such a record is a bad frame.
  const auto maxSide = static_cast<std::uint32_t>(maxTextureSize_ > 0 ? maxTextureSize_ : 16384);
  if (input->Width > maxSide || input->Height > maxSide || input->HardwareWidth > maxSide ||
      input->HardwareHeight > maxSide) {
    return ffgl::kFail;
  }

  const double now = monotonicSeconds();
  const double dt = frameClock.advance(now, fixedFrameStep());

  FrameContext context;
  context.inputTexture = input->Handle;
  // A picture said to be larger than its texture is read to the texture's edge.
  context.maxU = input->HardwareWidth > input->Width ? static_cast<float>(input->Width) /
                                                           static_cast<float>(input->HardwareWidth)
                                                     : 1.0f;
  context.maxV = input->HardwareHeight > input->Height ? static_cast<float>(input->Height) /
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
  context.topLeft = topLeftTextures;

  const BeatFrame beat = beatClock.advance(dt);
  context.beat = beat.beat;
  context.barPhase = beat.barPhase;
  context.newBeat = beat.newBeat;
  context.newBar = beat.newBar;

  const FrameScope scope(renderContext, context.outputWidth, context.outputHeight);
  renderContext.beginFrame(frame->HostFBO, static_cast<int>(viewport.x), static_cast<int>(viewport.y));
  try {
    onRender(context);
  } catch (...) {
    return ffgl::kFail;  // the scope still hands the host its state back
  }
  return ffgl::kSuccess;
}

FxPlugin::FrameScope::FrameScope(gl::RenderContext& context, int width, int height) : rc(context) {
  saved[0] = 0;
  saved[1] = 0;
  saved[2] = width;
  saved[3] = height;
  glGetIntegerv(GL_VIEWPORT, saved);
}

FxPlugin::FrameScope::~FrameScope() {
  rc.endFrame();
  glViewport(saved[0], saved[1], saved[2], saved[3]);
}

}  // namespace fx
