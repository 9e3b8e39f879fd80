// Spyglass: construction, GL set-up and teardown, and the frame.
#include "effect/spyglass.h"

#include "gl/gl_api.h"

#include <cstdio>
#include <cstdlib>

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

Spyglass::~Spyglass() { tracker_.release(); }

bool Spyglass::onInitGL() {
  if (!copyProgram_.build(kCopyFragment, "fs_copy")) return false;
  return tracker_.init();
}

void Spyglass::onDeInitGL() {
  tracker_.release();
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

  tracker_.process(renderContext, frame.inputTexture, frame.maxU, frame.maxV, frame.outputWidth, frame.outputHeight,
                   frame.dt, trackerSettings());
  frameTracks_.assign(tracker_.tracks().begin(), tracker_.tracks().end());
  logTracking(frame);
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

// Looked up every frame so that it can be switched on in a running host.
void Spyglass::logTracking(const fx::FrameContext& frame) const {
  if (!std::getenv("FXQOR_FACE_DEBUG") || frame.frameIndex % 30 != 0) return;
  std::fprintf(stderr, "[spyglass] frame %ld tracks %d det %d (%.1f ms)\n", static_cast<long>(frame.frameIndex),
               static_cast<int>(frameTracks_.size()), tracker_.detectCount(),
               static_cast<double>(tracker_.lastDetectMs()));
  for (const fx::FaceTrack& t : frameTracks_) {
    std::fprintf(stderr, "   id %d c %.3f %.3f h %.3f a %.2f roll %.2f yaw %.2f\n", t.id, static_cast<double>(t.cx),
                 static_cast<double>(t.cy), static_cast<double>(t.h), static_cast<double>(t.alpha),
                 static_cast<double>(t.roll), static_cast<double>(t.yaw));
  }
}

}  // namespace spyglass
