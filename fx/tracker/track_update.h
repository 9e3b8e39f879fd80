// Association of detections into smoothed, numbered tracks: prediction,
// gated optimal matching, smoothing, second chances for missed tracks and
// numbers back for returning faces (track_recovery.cpp), births, head pose,
// visibility, removal.
// Render thread only; single-precision arithmetic throughout.
#pragma once

#include "fx/tracker/assignment.h"
#include "fx/tracker/face_detection.h"
#include "fx/tracker/face_track.h"
#include "fx/tracker/tracker_settings.h"

#include <vector>

namespace fx {

/// A possible (track, detection) match and its score.
struct TrackCandidate {
  float score = 0.0f;
  int track = 0;
  int detection = 0;
};

/// A confirmed face whose track has gone: its number comes back to it when it
/// returns looking the same within DepartedTrack::kKeepSeconds.
struct DepartedTrack {
  static constexpr float kKeepSeconds = 5.0f;
  int id = 0;
  float sinceSeen = 0.0f;  ///< seconds since its last match
  Appearance look;
};

/// The track list and what updating it needs between frames.
struct TrackState {
  std::vector<FaceTrack> tracks;  ///< birth order (a returning face's old number comes last)
  std::vector<DepartedTrack> departed;  ///< newest last, at most kMaxDeparted
  static constexpr int kMaxDeparted = 32;
  int nextTrackId = 1;
  /// A coarse luma grid of the last detection picture: a picture that
  /// differs from it nearly everywhere is another shot (a cut).
  static constexpr int kShotColumns = 16, kShotRows = 9;
  float shot[kShotColumns * kShotRows] = {};
  bool haveShot = false;
  bool newShot = false;  ///< this update's picture is another shot than the last one's
  // Working memory of one update, kept so that steady updates allocate nothing.
  std::vector<TrackCandidate> candidates;
  std::vector<unsigned char> trackUsed;
  std::vector<unsigned char> detectionUsed;
  std::vector<float> cost;      ///< tracks x detections, the assignment's costs
  std::vector<int> assigned;    ///< per track, its detection or -1
  std::vector<Appearance> looks;  ///< per detection, read from the picture
  std::vector<int> rows;        ///< the tracks of a second-chance assignment
  AssignmentScratch scratch;

  /// Empties the list and restarts the numbering at 1.
  void clear() {
    tracks.clear();
    departed.clear();
    nextTrackId = 1;
    haveShot = false;
  }
};

/// Advances every track by `dt` seconds and, when `fresh`, matches `count`
/// detections to the tracks, starts new ones and removes lost ones. `aspect`
/// is the frame's width / height; `latency` the seconds between the picture
/// the detections were found in and this frame (0 when it is this frame's).
/// `picture` is the thumbnail of that picture, or null: with it, faces are
/// told apart by how they look, a face returning within a few seconds gets
/// its number back, and a track whose place no longer shows its face fades
/// out at once.
void updateTracks(TrackState& state, float dt, const TrackerSettings& settings, bool fresh,
                  const FaceDetection* detections, int count, float aspect, float latency = 0.0f,
                  const Thumbnail* picture = nullptr);

}  // namespace fx
