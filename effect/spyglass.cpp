// Spyglass: construction, GL set-up and teardown, and the frame.
#include "effect/spyglass.h"

#include "gl/gl_api.h"

namespace spyglass {

namespace {

const char* const kCopyFragment = R"GLSL(#version 410 core
in vec2 vUV;
uniform sampler2D uIn;
uniform vec2 uMaxUV;
out vec4 fragColor;
void main() {
    fragColor = texture(uIn, vUV * uMaxUV);
}
)GLSL";

}  // namespace

Spyglass::Spyglass() { registerParams(); }

Spyglass::~Spyglass() = default;

bool Spyglass::onInitGL() { return copyProgram_.build(kCopyFragment, "fs_copy"); }

void Spyglass::onDeInitGL() {
  downProgram_.release();
  blurProgram_.release();
  camProgram_.release();
  uiProgram_.release();
  textProgram_.release();
  copyProgram_.release();
  bloomA_.release();
  bloomB_.release();
}

void Spyglass::onRender(const fx::FrameContext& frame) {
  effectTime_ += frame.dt;
  if (consumeEvent(params_.rescan)) rescanTime_ = effectTime_;
  inputMaxUV_[0] = frame.maxU;
  inputMaxUV_[1] = frame.maxV;

  renderContext.bindOutput(frame.outputWidth, frame.outputHeight);
  copyProgram_.use();
  renderContext.bindTexture(0, frame.inputTexture, GL_TEXTURE_2D);
  const int in = copyProgram_.uniformLocation("uIn");
  if (in >= 0) glUniform1i(in, 0);
  const int maxUV = copyProgram_.uniformLocation("uMaxUV");
  if (maxUV >= 0) glUniform2f(maxUV, frame.maxU, frame.maxV);
  renderContext.drawFullscreen();
}

}  // namespace spyglass
