// The steps of the track update that its files share: where a detection
// and a track are, what a match records, and the second chances of missed
// tracks (track_recovery.cpp). Render thread only.
#pragma once

#include "fx/tracker/track_update.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <iterator>

namespace fx {
namespace track {

// Where a track was when the picture of detections `latency` seconds old was taken.
inline void placeAtCapture(const FaceTrack& t, float latency, float& x, float& y) {
  x = t.cx + t.pendingX - (t.vx + t.pendingVx) * latency;
  y = t.cy + t.pendingY - (t.vy + t.pendingVy) * latency;
}

inline float centreX(const FaceDetection& d) { return (d.x0 + d.x1) / 2; }
inline float centreY(const FaceDetection& d) { return (d.y0 + d.y1) / 2; }

// Whether a detection lies wholly inside the picture, not cut by its edge.
inline bool wholeInPicture(const FaceDetection& d) {
  constexpr float m = 0.005f;
  return d.x0 > m && d.x1 < 1.0f - m && d.y0 > m && d.y1 < 1.0f - m;
}

// Intersection over union of a detection and a box of centre (x, y) and size (w, h).
inline float overlap(const FaceDetection& d, float x, float y, float w, float h) {
  float ow = std::min(d.x1, x + w / 2) - std::max(d.x0, x - w / 2);
  float oh = std::min(d.y1, y + h / 2) - std::max(d.y0, y - h / 2);
  if (!(ow > 0.0f)) ow = 0.0f;
  if (!(oh > 0.0f)) oh = 0.0f;
  const float inter = ow * oh;
  const float uni = (d.x1 - d.x0) * (d.y1 - d.y0) + w * h - inter;
  return uni > 0.0f ? inter / uni : 0.0f;
}

// Whether a detection is a part of the face of a box of centre (x, y) and size (w, h).
inline bool isPartOfBox(const FaceDetection& d, float x, float y, float w, float h) {
  return isPartOfFace(d, x - w / 2, y - h / 2, x + w / 2, y + h / 2);
}

// A track's look after a match: the colours and pattern as they are now;
// the identity followed over the matches (a blink, a smile or a step of the
// light moves it less), and kept while the face is too small or turned to
// identify.
constexpr float kIdentityFollow = 0.3f;
inline void rememberLook(Appearance& kept, const Appearance& now) {
  const bool had = kept.identified;
  float identity[sizeof kept.identity / sizeof kept.identity[0]];
  if (had) std::copy(std::begin(kept.identity), std::end(kept.identity), identity);
  kept = now;
  if (!had) return;
  if (!now.identified) {
    std::copy(std::begin(identity), std::end(identity), kept.identity);
    kept.identified = true;
    return;
  }
  for (size_t i = 0; i < sizeof identity / sizeof identity[0]; ++i) {
    kept.identity[i] = identity[i] + (now.identity[i] - identity[i]) * kIdentityFollow;
  }
}

// Whether a match shows the face clear of anything in front of it: its
// box's pattern at least kClearLikeness like the one taken when the view was
// last clear, at most kClearRefresh seconds before. A view unlike that for
// kClearGiveUp seconds is the face as it now is (it turned, the light moved).
constexpr float kClearLikeness = 0.8f;
constexpr float kClearRefresh = 1.0f;
constexpr float kClearGiveUp = 2.0f;
inline void judgeClearView(FaceTrack& t, const Appearance& look) {
  constexpr int n = Appearance::kSide * Appearance::kSide;
  if (!look.valid) return;  // cut by the edge: judged when it is seen whole
  float dot = 0.0f;
  for (int i = 0; i < n; ++i) dot += t.clearPattern[i] * look.pattern[i];
  const bool taken = t.clearPatternAge >= 0.0f;
  t.clearView = !taken || dot >= kClearLikeness || t.clearPatternAge > kClearGiveUp;
  if (t.clearView && (!taken || t.clearPatternAge >= kClearRefresh || t.clearPatternAge > kClearGiveUp)) {
    std::copy(look.pattern, look.pattern + n, t.clearPattern);
    t.clearPatternAge = 0.0f;
  }
}

// What every match records: the detection's score, centre and look, and that
// the track was seen now.
inline void noteSeen(FaceTrack& t, const FaceDetection& d, const Appearance& look) {
  judgeClearView(t, look);
  t.confidence = d.confidence;
  t.lastX = centreX(d);
  t.lastY = centreY(d);
  if (look.valid) rememberLook(t.look, look);
  t.sinceSeen = 0.0f;
  t.missedRounds = 0;
  t.vanished = false;
  t.hits += 1;
  if (t.hits > 1) t.confirmed = true;
}

// Follows a track's speed over about kMotionSeconds of matches, `since`
// seconds after the last one.
constexpr float kMotionSeconds = 0.5f;
inline void followMotion(FaceTrack& t, float since, float aspect) {
  const float speed = std::sqrt(t.vx * t.vx * aspect * aspect + t.vy * t.vy) / std::max(0.001f, t.h);
  t.motion += (speed - t.motion) * std::min(1.0f, since / kMotionSeconds);
}

inline size_t at(int row, int column, int columns) {
  return static_cast<size_t>(row) * static_cast<size_t>(columns) + static_cast<size_t>(column);
}

/// Whether a detection overlaps a shown (or confirmed) track where it was
/// when the detection's picture was taken, or lies inside it and is much
/// smaller: that face found twice, or a part of it.
bool overlapsAShownTrack(const TrackState& s, const FaceDetection& d, float latency);

// ---- track_recovery.cpp ----

/// The second chance of the tracks the main match left (trackUsed 0) at the
/// detections it left (detectionUsed 0): hand-overs and faces back.
void secondChance(TrackState& s, const TrackerSettings& settings, const FaceDetection* dets, int count, float aspect,
                  float latency);
/// Marks vanished the missed tracks whose place no longer shows their face.
/// After a cut (`newShot`) every missed track has gone.
void checkMissedPlaces(TrackState& s, const Thumbnail* picture, const FaceDetection* dets, int count, float aspect,
                       float latency, bool newShot);
/// The departed face most like `look`, taken from the list; 0 when none is.
/// `sure`: only one whose identity is surely this face's (kSurePerson).
int takeDepartedNumber(TrackState& s, const Appearance& look, bool sure);
/// A young track that is a departed face takes its number; `hadLook`: it
/// was seen whole before this match; `now`: the look of this match's detection.
void recogniseReturn(TrackState& s, FaceTrack& t, bool hadLook, const Appearance& now);
/// Whether a track waits to be recognised before it shows a new number.
bool waitsToBeRecognised(const TrackState& s, const FaceTrack& t);
/// Remembers a done track's face (shown, or back with its number) by its look.
void rememberDeparted(TrackState& s, const FaceTrack& t);
/// Ages the departed faces by dt and forgets those gone too long.
void ageDeparted(TrackState& s, float dt);

}  // namespace track
}  // namespace fx
