// The Spyglass effect: its parameters, its GL resources and the frame that
// turns the host's picture into a surveillance-camera picture.
#pragma once

#include "effect/auto_gain.h"
#include "effect/camera_looks.h"
#include "effect/composite_variants.h"
#include "effect/hud_stage.h"
#include "effect/portrait_store.h"
#include "effect/pass_clock.h"
#include "fx/fx_plugin.h"
#include "fx/tracker/face_tracker.h"
#include "gl/render_target.h"
#include "gl/shader_program.h"
#include "hud/hud_batch.h"
#include "hud/ui_programs.h"
#include "hud/msdf_font.h"

#include <ctime>
#include <string>
#include <vector>

namespace spyglass {

/// Host parameter indices of the effect, in registration order.
struct ParamIndices {
  int cameraLook = -1;
  int hudLayout = -1;
  int cameraName = -1;
  int statusText = -1;
  int scanlines = -1;
  int noise = -1;
  int glow = -1;
  int glitch = -1;
  int boxStyle = -1;
  int boxColor = -1;  ///< red; green and blue follow
  int idCard = -1;
  int cardSize = -1;
  int revealTime = -1;
  int codePrefix = -1;
  int infoLines = -1;
  int faceStrip = -1;
  int sparkle = -1;
  int rescan = -1;
  int detectionSize = -1;
  int minConfidence = -1;
  int smoothing = -1;
  int maxFaces = -1;
  int whenNoFace = -1;
  int mix = -1;
  int autoGain = -1;
};

/// Nearest option index of an option value: the integer part of value + 0.5.
int optionIndex(float value);
/// "Max Faces" rounded half away from zero and clamped to 1..16.
int maxFacesOf(float value);

/// Size of the bloom targets for an output of width x height pixels.
struct BloomSize {
  int width, height;
};
BloomSize bloomSizeFor(int width, int height);

class Spyglass : public fx::FxPlugin {
 public:
  Spyglass();
  ~Spyglass() override;

  const ParamIndices& params() const { return params_; }
  /// The tracker settings of the current parameter values, for an input in
  /// the given orientation.
  fx::TrackerSettings trackerSettings(bool inputTopLeft) const;

  // ---- state for tests and tools ----
  const std::vector<fx::FaceTrack>& frameTracks() const { return frameTracks_; }
  int visibleCount() const { return visibleCount_; }
  bool syntheticActive() const { return syntheticActive_; }
  double effectTime() const { return effectTime_; }
  double rescanTime() const { return rescanTime_; }
  /// The gain this frame's picture was given ("Auto Gain"; 1 when off).
  float pictureGain() const { return pictureGain_; }
  /// Sets the effect's clock, as if it had run that long (tests of long runs).
  void setEffectTime(double seconds) { effectTime_ = seconds; }
  const gl::RenderTarget& bloomTarget(int which) const { return which == 0 ? bloomA_ : bloomB_; }
  fx::FaceTracker& tracker() { return tracker_; }
  /// The last frame's HUD, and the draw calls it took.
  const HudOutput& hud() const { return hud_; }
  int hudDrawCalls() const { return hudDrawCalls_; }
  /// Times every pass of the following frames, waiting for the GL between them (benchmarks).
  void setPassTiming(bool on) {
    passClock_.on = on;
    passClock_.times = {};
  }
  const PassTimes& passTimes() const { return passClock_.times; }
  /// Draws every frame the long way, without the shortcuts that leave the
  /// picture as it is (hollow shapes whole, the bloom always, "Mix" 0 through
  /// the composite): the reference the shortcuts are tested against.
  void setReferenceDrawing(bool on) { referenceDrawing_ = on; }
  /// Replaces the wall clock the layouts read (tests); null restores the system's.
  void setWallClock(std::time_t (*clock)()) { wallClock_ = clock; }

 protected:
  bool onInitGL() override;
  void onDeInitGL() override;
  void onRender(const fx::FrameContext& frame) override;

 private:
  void registerParams();
  void logTracking(const fx::FrameContext& frame) const;
  void unbindUnits0To3();
  void runBloom(const fx::FrameContext& frame);
  void composite(const fx::FrameContext& frame, const CameraLook& look, float mix, bool haveBloom);
  void plainCopy(const fx::FrameContext& frame);
  /// The HUD stage's inputs of this frame (everything but the tracks is a value).
  HudInput hudInput(const fx::FrameContext& frame) const;
  void flushHud(const fx::FrameContext& frame, float unit);
  void useTextProgram(const hud::MsdfFont& font, const fx::FrameContext& frame, float unit);
  /// Draws UI vertices [first, first + count) as runs of one shape each.
  void drawUiRuns(int first, int count, const fx::FrameContext& frame, float unit);
  /// The date and time the HUD shows for a frame at `frameTime` seconds.
  std::tm localTime(double frameTime) const;

  ParamIndices params_;

  gl::ShaderProgram downProgram_;   ///< "fs_down"
  gl::ShaderProgram blurProgram_;   ///< "fs_blur"
  CompositeVariants camPrograms_;   ///< "fs_cam", general and per case
  hud::UiPrograms uiPrograms_;      ///< "fs_ui", general and one per shape
  gl::ShaderProgram textProgram_;   ///< "fs_text"
  gl::ShaderProgram copyProgram_;   ///< "fs_copy": the picture at "Mix" 0
  gl::RenderTarget bloomA_;         ///< R16F; holds the blurred luma at the end of the chain
  gl::RenderTarget bloomB_;
  hud::HudBatch uiBatch_;
  hud::HudBatch orbitronBatch_;
  hud::HudBatch shareTechBatch_;
  hud::MsdfFont orbitron_;
  hud::MsdfFont shareTech_;
  fx::FaceTracker tracker_;
  PortraitStore portraits_;
  bool portraitsUsed_ = false;   ///< this frame's HUD pictures sample the portrait store

  double effectTime_ = 0.0;      ///< seconds; advanced by every frame's dt (installations run for days)
  double rescanTime_ = -1.0;     ///< effectTime of the last "Rescan"; -1 before any
  float inputMaxUV_[2] = {1.0f, 1.0f};
  AutoGain autoGain_;
  float pictureGain_ = 1.0f;     ///< this frame's, at least 1

  // Per frame; the containers keep their capacity.
  std::vector<fx::FaceTrack> frameTracks_;  ///< the tracks (and the synthetic target), sorted by id
  std::vector<Rect> foundFaces_;             ///< the last round's faces as the HUD keeps clear of them
  int visibleCount_ = 0;
  bool syntheticActive_ = false;
  HudOutput hud_;
  std::vector<HudDrawRange> drawRanges_;
  std::string exportLine_;  ///< the track export's line, reused frame to frame
  int hudDrawCalls_ = 0;
  // Drawing state of flushHud: the UI program in use, and which had their uniforms set this frame.
  const gl::ShaderProgram* currentUiProgram_ = nullptr;
  bool uiUniformsSet_[hud::UiPrograms::kModes + 1] = {};
  PassClock passClock_;
  bool referenceDrawing_ = false;
  std::time_t (*wallClock_)() = nullptr;
};

}  // namespace spyglass
