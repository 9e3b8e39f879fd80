// The Spyglass effect: registers its 24 parameters and draws one frame.
#pragma once

#include "fx/fx_plugin.h"
#include "fx/tracker/face_tracker.h"
#include "gl/render_target.h"
#include "gl/shader_program.h"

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
};

/// Nearest option index of an option value: the integer part of value + 0.5.
int optionIndex(float value);
/// Detection picture size of a "Detection Size" index: 320, 480 or 640.
int detectSizeOf(int index);
/// "Max Faces" rounded half away from zero and clamped to 1..16.
int maxFacesOf(float value);

class Spyglass : public fx::FxPlugin {
 public:
  Spyglass();
  ~Spyglass() override;

  const ParamIndices& params() const { return params_; }
  /// The tracker settings of the current parameter values.
  fx::TrackerSettings trackerSettings() const;
  /// This frame's copy of the tracks (for tests and tools).
  const std::vector<fx::FaceTrack>& frameTracks() const { return frameTracks_; }

 protected:
  bool onInitGL() override;
  void onDeInitGL() override;
  void onRender(const fx::FrameContext& frame) override;

 private:
  void registerParams();
  void logTracking(const fx::FrameContext& frame) const;

  ParamIndices params_;

  gl::ShaderProgram downProgram_;   ///< "fs_down"
  gl::ShaderProgram blurProgram_;   ///< "fs_blur"
  gl::ShaderProgram camProgram_;    ///< "fs_cam"
  gl::ShaderProgram uiProgram_;     ///< "fs_ui"
  gl::ShaderProgram textProgram_;   ///< "fs_text"
  gl::ShaderProgram copyProgram_;   ///< "fs_copy": draws the input unchanged
  gl::RenderTarget bloomA_;
  gl::RenderTarget bloomB_;
  fx::FaceTracker tracker_;
  std::vector<fx::FaceTrack> frameTracks_;  ///< this frame's copy of the tracks; capacity kept

  float effectTime_ = 0.0f;      ///< seconds
  float rescanTime_ = -1.0f;     ///< effectTime of the last "Rescan"; -1 before any
  float inputMaxUV_[2] = {1.0f, 1.0f};
};

}  // namespace spyglass
