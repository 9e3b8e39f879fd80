// When a captured detection picture goes to the detector.
//
// Pictures are captured at the full rate; the detector runs on one only when
// the picture or the faces may have changed: the picture differs from the one
// last detected (a coarse luma grid compared cell by cell), a track is new,
// missed a round or moves, the settings changed, or "Rescan" asked. Otherwise
// a still picture with faces is detected twice a second, and one without any
// four times a second, which still finds a face that appears without moving
// the picture within a quarter of a second; a detection picture larger than
// "Accurate"'s ("Crowd") as much less often as it has more pixels.
//
// Render thread only; no allocation.
#pragma once

#include "fx/tracker/face_track.h"
#include "fx/tracker/tracker_settings.h"

#include <cstdint>
#include <vector>

namespace fx {

/// A coarse luma grid of a detection picture: each cell the mean of a sparse
/// sample of its pixels (every second pixel of every second row).
struct PictureSignature {
  static constexpr int kColumns = 32;
  static constexpr int kMaxRows = 64;
  int rows = 0;  ///< 0: no picture
  int width = 0, height = 0;
  std::uint8_t cells[kColumns * kMaxRows] = {};
};

/// The signature of an RGBA picture (rows packed, 4 bytes a pixel).
void signatureOf(const std::uint8_t* rgba, int width, int height, PictureSignature& out);

/// How bright the bright part of a signature's picture is: the luma of the
/// cell at the 95th percentile, 0..1 (a lamp or a window of a few cells does
/// not count, a dark background does not pull it down); -1 for no picture.
float brightLevel(const PictureSignature& s);

/// How bright the brightest part of a signature's picture is: the luma of
/// the cell at the 99.5th percentile, 0..1 (a small lit subject on a dark
/// stage); -1 for no picture.
float peakLevel(const PictureSignature& s);

/// The largest difference of one cell between two signatures, in luma levels
/// 0..255; 255 when they are not of pictures of the same size.
int signatureChange(const PictureSignature& a, const PictureSignature& b);

class DetectionSchedule {
 public:
  static constexpr float kCalmInterval = 0.5f;    ///< seconds: faces tracked, nothing moves
  static constexpr float kSearchInterval = 0.25f; ///< seconds: no face, nothing moves
  static constexpr int kChangeLevels = 6;         ///< a cell this much brighter or darker is a change
  static constexpr int kFaceChangeLevels = 3;     ///< the same for a cell near a face's box
  static constexpr int kMaxWatched = 32;          ///< faces whose boxes are watched so
  static constexpr float kChangeHold = 0.5f;      ///< seconds of full rate after a change of the picture
  static constexpr float kWakeHold = 1.0f;        ///< seconds of full rate after "Rescan" or new settings

  /// Forgets everything: the next picture is detected.
  void reset();
  /// The full rate from `clock` for `seconds` at least.
  void wake(double clock, float seconds);
  /// Once a frame, before the pictures of the frame are decided: what the
  /// tracks and the settings ask for. `aspect` is the frame's width / height.
  void noteFrame(double clock, const std::vector<FaceTrack>& tracks, const TrackerSettings& settings, float aspect);
  /// Whether the picture captured at `clock` is detected; when it is, it
  /// becomes the picture later ones are compared with.
  bool decide(double clock, const std::uint8_t* rgba, int width, int height);

  /// Why a picture was detected, or not.
  enum class Reason {
    Skipped,        ///< like the last one detected, nothing asks
    FirstOrWoken,   ///< the first picture, or the full rate after "Rescan" or new settings
    PictureChanged, ///< the picture (or the cells near a face) changed
    TracksAsked,    ///< a track is new, weak or moving
    Interval,       ///< the calm or search interval has passed
  };
  /// Why the last decision was made (tests, the debug line).
  Reason lastReason() const { return lastReason_; }
  /// The signature of the picture last decided on.
  const PictureSignature& lastPicture() const { return current_; }

 private:
  /// The boxes of the tracked faces, normalised, origin bottom-left: a small
  /// or faint face starting to move changes the cells near it only a little.
  struct Box { float x0, y0, x1, y1; };
  /// The largest change of a cell that meets a watched box, in luma levels.
  int changeNearFaces() const;

  Box watched_[kMaxWatched] = {};
  int watchedCount_ = 0;
  PictureSignature reference_;  ///< the picture last detected
  PictureSignature current_;    ///< scratch of decide
  double lastDetection_ = 0.0;
  bool detectedOnce_ = false;
  double fullRateUntil_ = 0.0;
  bool tracksAsk_ = false;      ///< a track is new, weak or moving
  bool anyTracks_ = false;
  bool haveSettings_ = false;
  float intervalScale_ = 1.0f;  ///< the intervals' factor at the detection size
  int detectSize_ = 0;
  float minConfidence_ = 0.0f;
  int maxFaces_ = 0;
  Reason lastReason_ = Reason::Skipped;
};

}  // namespace fx
