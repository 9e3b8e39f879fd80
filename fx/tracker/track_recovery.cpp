// The second chances of tracks missed in a round (hand-overs, faces back
// after a cut), the check of their places in the picture, and the numbers of
// departed faces.
#include "fx/tracker/track_steps.h"

#include <cmath>

namespace fx {
namespace track {

namespace {

// A track missed in a round gets a second chance at the detections left: one
// seen this recently, where it could have gone since at a brisk walk (this
// many face heights a second, beyond its own speed, up to kHandOverGate of
// its heights), or anywhere, when the face looks the same.
constexpr float kHandOverSeconds = 1.0f;
// Within this many seconds of its last match (and while its place still
// showed it) a track may be handed a detection that looks only somewhat like
// it (blur, a turn of the head); later, only one of the same face: another
// person walks in where the first walked out.
constexpr float kQuickHandOver = 0.25f;
constexpr float kBriskWalk = 8.0f;
constexpr float kHandOverGate = 2.5f;
// A jump faster than this many face heights a second is a cut, not a motion:
// the track continues at the new place standing still.
constexpr float kCutSpeed = 12.0f;
// A hand-over takes a detection of this many times the track's height, or its inverse, at most.
constexpr float kHandOverSize = 0.5f;
// A missed track whose place shows a flat patch (a luma deviation under
// this), or a pattern unlike the face's, has gone from there.
constexpr float kFlatContrast = 3.0f;
// A missed track this many face heights from a face found in the round may
// be behind it (or the other's head and shoulders), not gone.
constexpr float kBehindReach = 1.2f;
// A track slower than this many face heights a second stands still.
constexpr float kStillSpeed = 0.5f;
// A detection overlapping a missed track's place this much, of about its
// size, stands where its face stood.
constexpr float kSamePlace = 0.3f;

// A second-chance match: the track continues at the detection, with the
// velocity of the way it came since its last match (none after a cut).
void jumpTo(FaceTrack& t, const FaceDetection& d, const Appearance& look, float latency, float aspect) {
  const float since = std::max(1.0f / 120.0f, t.sinceSeen);
  float vx = (centreX(d) - t.lastX) / since, vy = (centreY(d) - t.lastY) / since;
  if (std::sqrt(vx * vx * aspect * aspect + vy * vy) > kCutSpeed * std::max(0.001f, d.y1 - d.y0)) vx = vy = 0.0f;
  t.vx = vx;
  t.vy = vy;
  t.cx = centreX(d) + vx * latency;
  t.cy = centreY(d) + vy * latency;
  t.pendingX = t.pendingY = t.pendingVx = t.pendingVy = 0.0f;
  t.w = d.x1 - d.x0;
  t.h = d.y1 - d.y0;
  std::copy(d.landmarks, d.landmarks + 10, t.landmarks);
  followMotion(t, since, aspect);
  noteSeen(t, d, look);
}

}  // namespace

// The second chance of the tracks the main match left: a detection outside
// every gate continues the track it is beside (a hand-over: where the track
// would be, in a gate a few heights wide, and not looking like someone else)
// or the confirmed track whose face it looks like wherever it is (a face
// back after a cut or a moment hidden). A detection over a shown track is
// that track's face found twice and takes no part.
void secondChance(TrackState& s, const TrackerSettings& settings, const FaceDetection* dets, int count, float aspect,
                  float latency) {
  s.rows.clear();
  for (int j = 0; j < static_cast<int>(s.tracks.size()); ++j) {
    if (!s.trackUsed[static_cast<size_t>(j)] && !s.tracks[static_cast<size_t>(j)].evicted) s.rows.push_back(j);
  }
  if (s.rows.empty()) return;
  const int rows = static_cast<int>(s.rows.size());
  s.cost.assign(static_cast<size_t>(rows) * static_cast<size_t>(count), 0.0f);
  bool any = false;
  for (int k = 0; k < count; ++k) {
    const FaceDetection& d = dets[k];
    if (s.detectionUsed[static_cast<size_t>(k)] || settings.minConfidence * 0.8f > d.confidence ||
        overlapsAShownTrack(s, d, latency)) {
      continue;
    }
    const Appearance& look = s.looks[static_cast<size_t>(k)];
    for (int r = 0; r < rows; ++r) {
      const FaceTrack& t = s.tracks[static_cast<size_t>(s.rows[static_cast<size_t>(r)])];
      const Comparison c = compare(t.look, look);
      if (otherPeople(c)) continue;
      const bool compared = t.look.valid && look.valid;
      if (s.newShot && compared && !sameFace(c)) continue;  // across a cut, only the same face
      const float alike = c.look;
      float score = 0.0f;
      float px, py;
      placeAtCapture(t, latency, px, py);
      const float ex = centreX(d) - px, ey = centreY(d) - py;
      const float dist = std::sqrt(ex * ex * aspect * aspect + ey * ey);
      const float speed = std::sqrt(t.vx * t.vx * aspect * aspect + t.vy * t.vy);
      const float hh = std::max(0.001f, t.h);
      const float gate = std::min(0.8f + kBriskWalk * (t.sinceSeen + latency), kHandOverGate) * hh +
                         speed * std::min(t.sinceSeen, kHandOverSeconds);
      const bool quick = t.sinceSeen <= kQuickHandOver && !t.vanished;
      // A face cut by the picture's edge shows too little to be compared: it
      // continues a track seen moments ago only. Later it is a track of its
      // own, which takes a departed face's number once it is seen whole.
      const bool unknown = !compared && !wholeInPicture(d);
      // A hand-over keeps about the face's size: a box of another size beside it is something else.
      const float size = (d.y1 - d.y0) / hh;
      if (t.sinceSeen <= kHandOverSeconds && dist < gate && size > kHandOverSize && size < 1.0f / kHandOverSize &&
          (unknown ? quick : (!compared || alike >= (quick ? kHandOverLikeness : kSameFaceLikeness)))) {
        score = 1.0f + (1.0f - dist / gate) + alike;
      } else if (t.confirmed && compared && sameFace(c)) {
        score = alike;
      }
      if (score > 0.0f) {
        s.cost[at(r, k, count)] = -score;
        any = true;
      }
    }
  }
  if (!any) return;
  solveAssignment(s.cost, rows, count, s.assigned, s.scratch);
  for (int r = 0; r < rows; ++r) {
    const int k = s.assigned[static_cast<size_t>(r)];
    if (k < 0 || !(s.cost[at(r, k, count)] < 0.0f)) continue;
    const int j = s.rows[static_cast<size_t>(r)];
    s.trackUsed[static_cast<size_t>(j)] = s.detectionUsed[static_cast<size_t>(k)] = 1;
    FaceTrack& t = s.tracks[static_cast<size_t>(j)];
    const bool hadLook = t.look.valid;
    jumpTo(t, dets[k], s.looks[static_cast<size_t>(k)], latency, aspect);
    recogniseReturn(s, t, hadLook, s.looks[static_cast<size_t>(k)]);
  }
}

// A missed track whose place, in the picture the detector has just looked
// at, shows something flat (the face went), or a moving one whose place
// shows something unlike its face (it moved away), has gone: it fades out
// at once. One whose place still looks like its face (the detector missed
// it, or it is partly hidden) keeps the hold, and so do one that may be
// behind another face found beside it (two people crossing) and one that
// stood still (something came over it); another person found in its place
// has taken it. Without a picture or a look, every missed track
// keeps it. After a cut every missed track has gone.
void checkMissedPlaces(TrackState& s, const Thumbnail* picture, const FaceDetection* dets, int count, float aspect,
                       float latency, bool newShot) {
  if (!picture) return;
  Appearance here;
  for (size_t j = 0; j < s.tracks.size(); ++j) {
    FaceTrack& t = s.tracks[j];
    if (s.trackUsed[j] || t.vanished) continue;
    if (newShot) {  // gone with the shot, at once
      t.vanished = true;
      t.alpha = 0.0f;
      continue;
    }
    if (!t.look.valid) continue;
    float px, py;
    placeAtCapture(t, latency, px, py);
    bool behind = false, replaced = false;
    for (int k = 0; k < count && !behind; ++k) {
      // Another person in its place: the shot has changed.
      const float size = (dets[k].y1 - dets[k].y0) / std::max(0.001f, t.h);
      if (size > 0.75f && size < 1.33f && overlap(dets[k], px, py, t.w, t.h) > kSamePlace &&
          otherPeople(t.look, s.looks[static_cast<size_t>(k)])) {
        replaced = true;
        break;
      }
      const float ex = (centreX(dets[k]) - px) * aspect, ey = centreY(dets[k]) - py;
      behind = std::sqrt(ex * ex + ey * ey) < kBehindReach * std::max(t.h, dets[k].y1 - dets[k].y0);
    }
    if (replaced) {
      t.vanished = true;
      continue;
    }
    if (behind) continue;
    appearanceAt(*picture, px, py, t.w, t.h, here);
    if (!here.valid || here.contrast < kFlatContrast) {
      t.vanished = true;
      continue;
    }
    // A face that stood still does not leave its place between two rounds:
    // something has come over it, and its box holds there.
    if (t.motion >= kStillSpeed && patternLikeness(t.look, here) < kStillThereLikeness) t.vanished = true;
  }
}

// A departed face is this face where their identities say one person, or,
// where either is unidentified, the looks are alike; a face cut by the edge
// (its look not valid), where the cells of its identity in the picture are
// surely that person's. The most alike of those, by identity first.
int takeDepartedNumber(TrackState& s, const Appearance& look, bool sure) {
  int best = -1;
  float bestScore = 0.0f;
  for (size_t i = 0; i < s.departed.size(); ++i) {
    float score;
    if (!look.valid) {
      const float part = partIdentityLikeness(look, s.departed[i].look);
      if (!(part >= kSurePerson)) continue;
      score = 1.0f + part;
    } else {
      const Comparison c = compare(s.departed[i].look, look);
      if (sure ? !(c.identity >= kSurePerson) : !sameFace(c)) continue;
      score = (c.identity >= 0.0f ? 1.0f + c.identity : 0.0f) + c.look;
    }
    if (score > bestScore) {
      bestScore = score;
      best = static_cast<int>(i);
    }
  }
  if (best < 0) return 0;
  const int id = s.departed[static_cast<size_t>(best)].id;
  s.departed.erase(s.departed.begin() + best);
  return id;
}

// A new track seen whole within kRenumberAge of its birth (it came in
// through an edge, where a face is not compared, or from behind something
// that hid part of it) may be a departed face back: it takes that number.
constexpr float kRenumberAge = 1.0f;
// A new face not yet seen whole, while a departed face could be coming
// back, waits this many seconds at most to be recognised before it shows a
// new number.
constexpr float kRecogniseWait = 0.5f;

void recogniseReturn(TrackState& s, FaceTrack& t, bool hadLook, const Appearance& now) {
  if (t.returned || t.age > kRenumberAge) return;
  // Not yet seen whole: by the cells of its identity inside the picture.
  const bool part = !t.look.valid && !now.valid && now.idCells;
  if (!t.look.valid && !part) return;
  // Tried at every match while the track is young, not only at its first
  // whole look (which may show it half hidden): from the second try on, only
  // an identity that is surely the departed face's counts, so that more
  // tries do not make a stranger more likely to pass.
  const int id = takeDepartedNumber(s, part ? now : t.look, hadLook);
  if (id == 0) return;
  t.id = id;
  t.returned = true;
  t.confirmed = true;
}

bool waitsToBeRecognised(const TrackState& s, const FaceTrack& t) {
  return !s.departed.empty() && !t.look.valid && !t.returned && t.age < kRecogniseWait;
}

void rememberDeparted(TrackState& s, const FaceTrack& t) {
  if (t.evicted || !(t.confirmed || t.returned) || !t.look.valid) return;
  if (static_cast<int>(s.departed.size()) >= TrackState::kMaxDeparted) s.departed.erase(s.departed.begin());
  DepartedTrack d;
  d.id = t.id;
  d.sinceSeen = t.sinceSeen;
  d.look = t.look;
  s.departed.push_back(d);
}

void ageDeparted(TrackState& s, float dt) {
  for (DepartedTrack& d : s.departed) d.sinceSeen += dt;
  s.departed.erase(std::remove_if(s.departed.begin(), s.departed.end(),
                                  [](const DepartedTrack& d) { return d.sinceSeen > DepartedTrack::kKeepSeconds; }),
                   s.departed.end());
}

}  // namespace track
}  // namespace fx
