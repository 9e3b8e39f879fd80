// The Spyglass effect: its parameters, its GL resources and the frame that
// turns the host's picture into a surveillance-camera picture.
#pragma once

#include "effect/camera_looks.h"
#include "fx/fx_plugin.h"
#include "fx/tracker/face_tracker.h"
#include "gl/render_target.h"
#include "gl/shader_program.h"
#include "hud/hud_batch.h"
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
};

/// Nearest option index of an option value: the integer part of value + 0.5.
int optionIndex(float value);
/// Detection picture size of a "Detection Size" index: 320, 480 or 640.
int detectSizeOf(int index);
/// "Max Faces" rounded half away from zero and clamped to 1..16.
int maxFacesOf(float value);

/// Size of the bloom targets for an output of width x height pixels.
struct BloomSize {
  int width, height;
};
BloomSize bloomSizeFor(int width, int height);

/// A rectangle in output pixels (left, bottom, right, top).
struct Rect {
  float left, bottom, right, top;
};

/// The three-digit number shown for a face: ((id x 37 + 15) mod 990) + 10.
int faceCode(int id);
/// Label and card percentages of a confidence.
int labelPercent(float confidence);
int cardPercent(float confidence);
/// The synthetic target of a frame at effect time t and the output's aspect.
fx::FaceTrack syntheticTarget(float t, float aspect);
/// Splits "Info Lines" at '|' and line feeds; the piece after the last separator always counts.
void splitInfoLines(const std::u32string& text, std::vector<std::u32string>& lines);

/// Which text batch a text goes to.
enum class HudFont { Orbitron, ShareTech };

/// One drawText call of a frame, kept when recording is on (tests).
struct TextRecord {
  HudFont font;
  std::u32string text;
  float x, y, size;
  int align;
  Rgb colour;
  float alpha;
  float tracking;
};

/// Values of one frame that the HUD pieces read.
struct FrameValues {
  float width = 0, height = 0;  ///< output pixels
  float aspect = 1;             ///< width / height, or width when height <= 1
  float hudUnit = 1;            ///< height / 1080
  Rect hudRect = {0, 0, 0, 0};  ///< the frame the HUD is laid out in
  int lookIndex = 0;            ///< "Camera Look" clamped to 0..7
  Rgb accent = {1, 1, 1};       ///< the look's HUD colour
  Rgb boxColor = {1, 0, 0};     ///< "Box Color"
  int layoutIndex = 0;          ///< "HUD Layout", not clamped
  float mix = 1;                ///< "Mix"
};

class Spyglass : public fx::FxPlugin {
 public:
  Spyglass();
  ~Spyglass() override;

  const ParamIndices& params() const { return params_; }
  /// The tracker settings of the current parameter values.
  fx::TrackerSettings trackerSettings() const;

  // ---- state for tests and tools ----
  const std::vector<fx::FaceTrack>& frameTracks() const { return frameTracks_; }
  int visibleCount() const { return visibleCount_; }
  bool syntheticActive() const { return syntheticActive_; }
  float effectTime() const { return effectTime_; }
  float rescanTime() const { return rescanTime_; }
  /// Age a face's lock-on and reveal are drawn at: its age, or the time since "Rescan".
  float effectiveAge(const fx::FaceTrack& track) const;
  const gl::RenderTarget& bloomTarget(int which) const { return which == 0 ? bloomA_ : bloomB_; }
  fx::FaceTracker& tracker() { return tracker_; }
  const hud::HudBatch& uiBatch() const { return uiBatch_; }
  const hud::HudBatch& titleTextBatch() const { return orbitronBatch_; }
  const hud::HudBatch& dataTextBatch() const { return shareTechBatch_; }
  const FrameValues& frameValues() const { return frame_; }
  const std::vector<Rect>& cardRects() const { return cardRects_; }
  /// Keeps every text of the following frames (each frame's list replaces the last).
  void recordTexts(bool on) { recordTexts_ = on; }
  const std::vector<TextRecord>& textRecords() const { return textRecords_; }
  /// Replaces the wall clock the layouts read (tests); null restores the system's.
  void setWallClock(std::time_t (*clock)()) { wallClock_ = clock; }

 protected:
  bool onInitGL() override;
  void onDeInitGL() override;
  void onRender(const fx::FrameContext& frame) override;

 private:
  void registerParams();
  void logTracking(const fx::FrameContext& frame) const;
  void computeFrameValues(const fx::FrameContext& frame);
  void unbindUnits0To3();
  void runBloom(const fx::FrameContext& frame);
  void composite(const fx::FrameContext& frame, bool haveBloom);
  void assembleHud(const fx::FrameContext& frame);
  void flushHud(const fx::FrameContext& frame);
  void drawTextBatch(const hud::HudBatch& batch, const hud::MsdfFont& font, const fx::FrameContext& frame);

  // HUD pieces, added to the batches in this order (hud_pieces.cpp).
  void addSyntheticTarget();           ///< the demo face when nobody is in view
  void drawLayout();                   ///< "Classic Frame" or "Big Clock"
  void drawFaceOverlays();             ///< boxes, labels and ID cards of the visible faces
  void drawScanSweep();                ///< the sweep bar and "SEARCHING..."
  void drawSparkles();                 ///< the sparkle pass

  void drawClassicFrame();
  void drawBigClock();
  void drawFaceStrip(float x, float y);
  void drawFace(const fx::FaceTrack& track);
  void drawIdCard(const fx::FaceTrack& track, float t, float a, float cx, float cy, float bw, float bh);
  std::tm localTime() const;
  /// Adds a UI quad with local coordinates (0, 0) to (width, height).
  void quad(float x0, float y0, float x1, float y1, int mode, float param, const Rgb& colour, float opacity);
  /// drawText into the font's batch with the "Mix" value; `text` is UTF-8.
  void text(HudFont font, const char* utf8, float x, float y, float size, int align, const Rgb& colour, float alpha,
            float tracking);
  void text(HudFont font, const std::u32string& text, float x, float y, float size, int align, const Rgb& colour,
            float alpha, float tracking);

  ParamIndices params_;

  gl::ShaderProgram downProgram_;   ///< "fs_down"
  gl::ShaderProgram blurProgram_;   ///< "fs_blur"
  gl::ShaderProgram camProgram_;    ///< "fs_cam"
  gl::ShaderProgram uiProgram_;     ///< "fs_ui"
  gl::ShaderProgram textProgram_;   ///< "fs_text"
  gl::RenderTarget bloomA_;         ///< R16F; holds the blurred luma at the end of the chain
  gl::RenderTarget bloomB_;
  hud::HudBatch uiBatch_;
  hud::HudBatch orbitronBatch_;
  hud::HudBatch shareTechBatch_;
  hud::MsdfFont orbitron_;
  hud::MsdfFont shareTech_;
  fx::FaceTracker tracker_;

  float effectTime_ = 0.0f;      ///< seconds; advanced by every frame's dt
  float rescanTime_ = -1.0f;     ///< effectTime of the last "Rescan"; -1 before any
  float inputMaxUV_[2] = {1.0f, 1.0f};

  // Per frame; the containers keep their capacity.
  FrameValues frame_;
  std::vector<fx::FaceTrack> frameTracks_;  ///< the tracks (and the synthetic target), sorted by id
  int visibleCount_ = 0;
  bool syntheticActive_ = false;
  std::vector<Rect> cardRects_;
  std::vector<hud::GlyphQuad> textScratch_;
  std::u32string textScratch32_;
  std::u32string infoScratch_;
  std::vector<std::u32string> infoLines_;
  bool recordTexts_ = false;
  std::vector<TextRecord> textRecords_;
  std::time_t (*wallClock_)() = nullptr;
};

}  // namespace spyglass
