// Spyglass: construction, GL set-up and teardown, the wall clock and the tracking log.
#include "effect/spyglass.h"

#include "effect/look_shaders.h"
#include "gl/gl_api.h"
#include "hud/text_shaders.h"
#include "hud/ui_shaders.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace spyglass {

Spyglass::Spyglass() { registerParams(); }

Spyglass::~Spyglass() {
  tracker_.release();
  uiBatch_.vertices.clear();
  orbitronBatch_.vertices.clear();
  shareTechBatch_.vertices.clear();
}

bool Spyglass::onInitGL() {
  if (!downProgram_.build(downFragmentShader, "fs_down")) return false;
  if (!blurProgram_.build(blurFragmentShader, "fs_blur")) return false;
  if (!camPrograms_.create()) return false;
  if (!uiPrograms_.create()) return false;
  const std::string text = hud::expandMsdfInclude(hud::textFragmentShader);
  if (!textProgram_.build(text.c_str(), "fs_text", hud::uiVertexShader)) return false;
  if (!copyProgram_.build(copyFragmentShader, "fs_copy")) return false;
  if (!uiBatch_.create() || !orbitronBatch_.create() || !shareTechBatch_.create()) return false;
  if (!portraits_.create()) return false;
  if (!tracker_.init()) return false;
  if (!hud::loadFont(orbitron_, hud::orbitronBoldAsset())) return false;
  return hud::loadFont(shareTech_, hud::shareTechMonoAsset());
}

void Spyglass::onDeInitGL() {
  tracker_.release();
  portraits_.release();
  downProgram_.release();
  blurProgram_.release();
  camPrograms_.release();
  uiPrograms_.release();
  textProgram_.release();
  copyProgram_.release();
  bloomA_.release();
  bloomB_.release();
  uiBatch_.release();
  orbitronBatch_.release();
  shareTechBatch_.release();
  orbitron_.releaseTexture();
  shareTech_.releaseTexture();
}

std::tm Spyglass::localTime(double frameTime) const {
  // A renderer that sets FXQOR_WALL_CLOCK (seconds since 1970) gets that
  // time advanced by the frame clock: the same frames show the same time.
  static const double renderClock = [] {
    const char* text = std::getenv("FXQOR_WALL_CLOCK");
    return text ? std::atof(text) : -1.0;
  }();
  std::time_t now;
  if (wallClock_) {
    now = wallClock_();
  } else if (renderClock >= 0.0 && std::isfinite(frameTime)) {
    now = static_cast<std::time_t>(std::floor(renderClock + std::max(0.0, frameTime)));
  } else {
    now = std::time(nullptr);
  }
  std::tm local{};
#if defined(_WIN32)
  localtime_s(&local, &now);
#else
  localtime_r(&now, &local);
#endif
  return local;
}

// Read once per process, like the other variables: a host may change its
// environment on another thread while frames run, and getenv is no safe
// reader then.
void Spyglass::logTracking(const fx::FrameContext& frame) const {
  static const bool enabled = std::getenv("FXQOR_FACE_DEBUG") != nullptr;
  if (!enabled || frame.frameIndex % 30 != 0) return;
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
