// Association of detections into smoothed, numbered tracks: prediction,
// gated optimal matching, smoothing, births, head pose, visibility, removal.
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

/// The track list and what updating it needs between frames.
struct TrackState {
  std::vector<FaceTrack> tracks;  ///< birth order, which is ascending id
  int nextTrackId = 1;
  // Working memory of one update, kept so that steady updates allocate nothing.
  std::vector<TrackCandidate> candidates;
  std::vector<unsigned char> trackUsed;
  std::vector<unsigned char> detectionUsed;
  std::vector<float> cost;      ///< tracks x detections, the assignment's costs
  std::vector<int> assigned;    ///< per track, its detection or -1
  AssignmentScratch scratch;

  /// Empties the list and restarts the numbering at 1.
  void clear() {
    tracks.clear();
    nextTrackId = 1;
  }
};

/// Advances every track by `dt` seconds and, when `fresh`, matches `count`
/// detections to the tracks, starts new ones and removes lost ones. `aspect`
/// is the frame's width / height; `latency` the seconds between the picture
/// the detections were found in and this frame (0 when it is this frame's).
void updateTracks(TrackState& state, float dt, const TrackerSettings& settings, bool fresh,
                  const FaceDetection* detections, int count, float aspect, float latency = 0.0f);

}  // namespace fx
