#include "fx/tracker/track_update.h"

#include "fx/tracker/track_steps.h"

#include <algorithm>
#include <cmath>

namespace fx {

using namespace track;

namespace {

// Detection may be slow (a big detection picture, several instances sharing
// the detector, a slow machine): tracks are judged by the detection rounds
// that missed them as well as by seconds, so that a face is confirmed at the
// next round however late it comes and a confirmed face shows between
// rounds. kMaxCoast bounds both for a detector that has stopped reporting.
constexpr float kUnconfirmedLife = 0.35f;  ///< seconds an unconfirmed track waits at least
constexpr float kShowUnseen = 0.45f;       ///< seconds a confirmed track shows after a miss
constexpr float kMaxCoast = 2.0f;          ///< seconds without any news at most
// A match's correction of the centre is shown over about this many seconds
// (a few detection intervals) rather than in the frame it arrives in, so
// that a box steps evenly between detections instead of jumping at each one.
constexpr float kGlide = 0.2f;
// A track's gate: 0.8 of its height around where it was when the detection
// picture was taken, grown by the way it could have gone since its last
// match at its speed (at most this many seconds of it).
constexpr float kGateGrowthSeconds = 0.5f;
// A detection this many times the track's height, or its inverse, at most continues it.
constexpr float kSizeStep = 0.5f;
// How a face looks weighs in the match as a tie-break only: where two tracks
// could take the same detections, the motion decides first.
constexpr float kLookWeight = 0.2f;
// A missed track whose place no longer shows its face fades out over this many seconds.
constexpr float kVanishFade = 0.15f;
// a moves toward b by factor k; k >= 1 jumps to b.
void blend(float& a, float b, float k) { a = a + (b - a) * std::min(k, 1.0f); }

// Between detections a track moves on at its estimated velocity, so that a
// face moving at constant speed gets a box moving at constant speed. Only a
// track that missed a detection round slows down, so that a lost face does
// not drift away.
void predict(FaceTrack& t, float dt) {
  t.age += dt;
  t.sinceSeen += dt;
  if (t.clearPatternAge >= 0.0f) t.clearPatternAge += dt;
  const float k = std::clamp(dt / kGlide, 0.0f, 1.0f);
  // The filter moves at vx + pendingVx; what the box has not yet moved of it waits in pendingX.
  t.pendingX += t.pendingVx * dt;
  t.pendingY += t.pendingVy * dt;
  t.cx += t.vx * dt + t.pendingX * k;
  t.cy += t.vy * dt + t.pendingY * k;
  t.pendingX -= t.pendingX * k;
  t.pendingY -= t.pendingY * k;
  t.vx += t.pendingVx * k;
  t.vy += t.pendingVy * k;
  t.pendingVx -= t.pendingVx * k;
  t.pendingVy -= t.pendingVy * k;
  if (t.missedRounds > 0) {
    const float decay = std::exp(-3.0f * dt);
    t.vx *= decay;
    t.vy *= decay;
  }
}

// Detections are compared with each track where it was when their picture
// was taken, `latency` seconds ago: a fast face has moved on since, and its
// detection lies behind the track's present place.
void collectCandidates(TrackState& s, const TrackerSettings& settings, const FaceDetection* dets, int count,
                       float aspect, float latency) {
  s.candidates.clear();
  for (int j = 0; j < static_cast<int>(s.tracks.size()); ++j) {
    const FaceTrack& t = s.tracks[static_cast<size_t>(j)];
    if (t.evicted) continue;
    float px, py;
    placeAtCapture(t, latency, px, py);
    const float speed = std::sqrt(t.vx * t.vx * aspect * aspect + t.vy * t.vy);
    const float hh = std::max(0.001f, t.h);
    const float gate = 0.8f * hh + speed * std::min(t.sinceSeen, kGateGrowthSeconds);
    for (int k = 0; k < count; ++k) {
      const FaceDetection& d = dets[k];
      if (settings.minConfidence * 0.8f > d.confidence) continue;
      // A face grows or shrinks by a little from one round to the next; a
      // box of another size is another face, or a part of this one.
      const float size = std::max(0.001f, d.y1 - d.y0) / hh;
      if (!(size > kSizeStep && size < 1.0f / kSizeStep)) continue;
      const float iou = overlap(d, px, py, t.w, t.h);
      const float ex = (d.x0 + d.x1) / 2 - px;
      const float ey = (d.y0 + d.y1) / 2 - py;
      const float dist = std::sqrt(ex * ex * aspect * aspect + ey * ey);
      if (!(iou > 0.1f || dist < gate)) continue;
      const float closeness = 1.0f - dist / gate;
      const float bonus = closeness > 0.0f ? closeness * 0.5f : 0.0f;
      const Appearance& look = s.looks[static_cast<size_t>(k)];
      const Comparison c = compare(t.look, look);
      // Another person where the track's face was (a cut) starts a track of its own.
      if (otherPeople(c)) continue;
      // Across a cut, and into a track whose face has gone from its place,
      // only the same face seen whole continues the track (a face coming in
      // through an edge is not compared).
      const bool compared = t.look.valid && look.valid;
      if (s.newShot && compared && !sameFace(c)) continue;
      if (t.vanished && !(compared && sameFace(c))) continue;
      s.candidates.push_back({iou + bonus + kLookWeight * c.look, j, k});
    }
  }
}

// The centre is a constant-velocity (alpha-beta) filter whose position is
// cx + pending: the detection, carried forward by the velocity over its age
// `latency`, corrects the position by g of the residual (shown over kGlide)
// and the velocity by beta of it per second since the last match.
// beta = g^2 / (2 - g) (Benedict-Bordner) is critically damped: no overshoot,
// no lag on constant motion.
// A residual beyond kManoeuvre face heights is the face changing its motion
// (starting, stopping, turning), not noise: from there to twice that, the
// filter gives way to the detection itself. The position goes to it, shown
// at once rather than glided, and the velocity to that of the last two
// detections, so that the box keeps to the face through the change instead
// of winding up to it over several rounds.
constexpr float kManoeuvre = 0.15f;
constexpr float kNoise = 0.03f;  ///< face heights: a residual the detector's jitter gives (twice it: no glide)

void applyMatch(FaceTrack& t, const FaceDetection& d, const Appearance& look, float g, float latency, float aspect) {
  const float dtc = std::max(1.0f / 120.0f, t.sinceSeen);
  const float ex = centreX(d) + (t.vx + t.pendingVx) * latency - (t.cx + t.pendingX);
  const float ey = centreY(d) + (t.vy + t.pendingVy) * latency - (t.cy + t.pendingY);
  const float residual = std::sqrt(ex * ex * aspect * aspect + ey * ey) / std::max(0.001f, t.h);
  const float k = std::clamp(residual / kManoeuvre - 1.0f, 0.0f, 1.0f);
  const float gain = g + (1.0f - g) * k;
  const float beta = g * g / (2.0f - g);
  const float twoX = (centreX(d) - t.lastX) / dtc, twoY = (centreY(d) - t.lastY) / dtc;
  // A residual at the level of the detector's noise corrects the velocity
  // gliding, as the position (a change of speed at each detection would show
  // as a step in the box's motion); a larger one, at once; a manoeuvre sets it.
  const float glide = 1.0f - std::clamp((residual - kNoise) / kNoise, 0.0f, 1.0f);
  t.pendingVx += beta * ex / dtc * glide;
  t.pendingVy += beta * ey / dtc * glide;
  t.vx += beta * ex / dtc * (1.0f - glide);
  t.vy += beta * ey / dtc * (1.0f - glide);
  t.vx += (twoX - t.vx - t.pendingVx) * k;
  t.vy += (twoY - t.vy - t.pendingVy) * k;
  t.pendingVx *= 1.0f - k;
  t.pendingVy *= 1.0f - k;
  const float correctX = t.pendingX + ex * gain, correctY = t.pendingY + ey * gain;
  t.cx += correctX * k;
  t.cy += correctY * k;
  t.pendingX = correctX * (1.0f - k);
  t.pendingY = correctY * (1.0f - k);
  t.w = t.w + ((d.x1 - d.x0) - t.w) * g * 0.8f;
  t.h = t.h + ((d.y1 - d.y0) - t.h) * g * 0.8f;
  for (int i = 0; i < 10; ++i) t.landmarks[i] = t.landmarks[i] + (d.landmarks[i] - t.landmarks[i]) * gain;
  followMotion(t, dtc, aspect);
  noteSeen(t, d, look);
}

void updatePose(FaceTrack& t, float dt, float aspect, bool mayShow) {
  const float* p = t.landmarks;
  const float dx = p[2] - p[0];
  const float dy = p[3] - p[1];
  if (std::fabs(dy) + std::fabs(dx * aspect) > 0.0001f) blend(t.roll, std::atan2(dy, dx * aspect), 10.0f * dt);
  float half = std::fabs(dx) * 0.5f;
  if (!(half > 0.0001f)) half = 0.0001f;
  const float v = std::clamp((p[4] - (p[0] + p[2]) * 0.5f) / half, -1.0f, 1.0f);
  blend(t.yaw, v, 8.0f * dt);

  if (t.vanished) {
    t.alpha = std::max(0.0f, t.alpha - dt / kVanishFade);
    return;
  }
  const bool seen = t.sinceSeen < kShowUnseen || (t.missedRounds == 0 && t.sinceSeen < kMaxCoast);
  const float target = t.confirmed && !t.evicted && seen && mayShow ? 1.0f : 0.0f;
  const float rate = target > t.alpha ? 5.0f : 3.0f;
  blend(t.alpha, target, rate * dt);
  if (std::fabs(target - t.alpha) < 0.003f) t.alpha = target;
}

// A new track never shows over one that shows: a detection that overlaps a
// shown (or confirmed) track by more than this is that face found twice, and
// merges into its track rather than starting another.
constexpr float kMergeOverlap = 0.3f;

// More tracks than "Max Faces" (it was lowered): the least confident go
// first, the newest among equals; they fade out rather than vanish.
void evictBeyondLimit(TrackState& s, int maxFaces) {
  int kept = 0;
  for (const FaceTrack& t : s.tracks) kept += t.evicted ? 0 : 1;
  while (kept > std::max(maxFaces, 0)) {
    FaceTrack* weakest = nullptr;
    for (FaceTrack& t : s.tracks) {
      if (t.evicted) continue;
      if (!weakest || t.confidence < weakest->confidence ||
          (t.confidence == weakest->confidence && t.id > weakest->id)) {
        weakest = &t;
      }
    }
    weakest->evicted = true;
    --kept;
  }
}

// The main match: each track's gate around where it was when the picture was
// taken; the matches whose scores sum to the most (not the best pair first,
// then the best of what is left), so that a track takes a detection from
// another only where that other has a better one. A pair out of the gate
// costs 0 and is left out; a pair in it always beats no match.
void matchInGates(TrackState& s, const TrackerSettings& settings, const FaceDetection* dets, int count, float aspect,
                  float latency, float g) {
  collectCandidates(s, settings, dets, count, aspect, latency);
  const int rows = static_cast<int>(s.tracks.size());
  s.cost.assign(static_cast<size_t>(rows) * static_cast<size_t>(count), 0.0f);
  for (const TrackCandidate& c : s.candidates) s.cost[at(c.track, c.detection, count)] = -(c.score + 1e-3f);
  solveAssignment(s.cost, rows, count, s.assigned, s.scratch);
  for (int j = 0; j < rows; ++j) {
    const int k = s.assigned[static_cast<size_t>(j)];
    if (k < 0 || !(s.cost[at(j, k, count)] < 0.0f)) continue;
    s.trackUsed[static_cast<size_t>(j)] = s.detectionUsed[static_cast<size_t>(k)] = 1;
    FaceTrack& t = s.tracks[static_cast<size_t>(j)];
    const bool hadLook = t.look.valid;
    applyMatch(t, dets[k], s.looks[static_cast<size_t>(k)], g, latency, aspect);
    recogniseReturn(s, t, hadLook, s.looks[static_cast<size_t>(k)]);
  }
}

void startTracks(TrackState& s, const TrackerSettings& settings, const FaceDetection* dets, int count, float latency) {
  for (int k = 0; k < count; ++k) {
    const FaceDetection& d = dets[k];
    if (s.detectionUsed[static_cast<size_t>(k)]) continue;
    if (settings.minConfidence > d.confidence) continue;
    if (static_cast<int>(s.tracks.size()) >= settings.maxFaces) continue;
    if (overlapsAShownTrack(s, d, latency)) continue;
    FaceTrack t;
    const Appearance& look = s.looks[static_cast<size_t>(k)];
    const int back = look.valid || look.idCells ? takeDepartedNumber(s, look, false) : 0;
    t.returned = back != 0;
    t.id = t.returned ? back : s.nextTrackId++;
    // A face that was shown and is back (a cut back to it) needs no second
    // hit to be believed: its box shows at once.
    t.confirmed = t.returned;
    t.cx = t.lastX = centreX(d);
    t.cy = t.lastY = centreY(d);
    t.w = d.x1 - d.x0;
    t.h = d.y1 - d.y0;
    t.confidence = d.confidence;
    t.look = look;
    std::copy(d.landmarks, d.landmarks + 10, t.landmarks);
    t.hits = 1;
    s.tracks.push_back(t);
  }
}

// A track whose box lies inside a confirmed track's much larger box is a
// part of that face (an edge's mirror image of a chin, say, that got a track
// while the face had none): it goes. So does one cut by the picture's edge
// whose part in the picture lies in that face's part in it, a third of it or
// less (half a face the edge's mirror made whole, before the face came in).
constexpr float kEdgePartRatio = 3.0f;
void dropPartsOfTracks(TrackState& s) {
  for (FaceTrack& part : s.tracks) {
    if (part.vanished || part.evicted) continue;
    FaceDetection box;
    box.x0 = part.cx - part.w / 2;
    box.x1 = part.cx + part.w / 2;
    box.y0 = part.cy - part.h / 2;
    box.y1 = part.cy + part.h / 2;
    const bool cut = !wholeInPicture(box);
    const FaceDetection seen = clippedToPicture(box);
    for (const FaceTrack& face : s.tracks) {
      if (&face == &part || !face.confirmed || face.vanished || face.evicted) continue;
      FaceDetection faceBox;
      faceBox.x0 = face.cx - face.w / 2;
      faceBox.x1 = face.cx + face.w / 2;
      faceBox.y0 = face.cy - face.h / 2;
      faceBox.y1 = face.cy + face.h / 2;
      const FaceDetection faceSeen = clippedToPicture(faceBox);
      if (isPartOfBox(box, face.cx, face.cy, face.w, face.h) ||
          (cut && isPartOfFace(seen, faceSeen.x0, faceSeen.y0, faceSeen.x1, faceSeen.y1, kEdgePartRatio))) {
        part.vanished = true;
        break;
      }
    }
  }
}

bool isDone(const FaceTrack& t) {
  if (!t.confirmed) {
    return t.evicted || (t.sinceSeen > kUnconfirmedLife && t.missedRounds > 0) || t.sinceSeen > kMaxCoast;
  }
  return t.sinceSeen > 1.2f && t.alpha <= 0.0f;
}

// Removes the tracks that are done; a face that was shown (or had its number
// back) and was not dropped for "Max Faces" is remembered by its look.
void removeDone(TrackState& s) {
  for (const FaceTrack& t : s.tracks) {
    if (isDone(t)) rememberDeparted(s, t);
  }
  s.tracks.erase(std::remove_if(s.tracks.begin(), s.tracks.end(), isDone), s.tracks.end());
}

// A cut: many cells of the coarse grid brighter or darker than in the last
// detection picture by this many levels.
constexpr float kCutLevels = 24.0f;
constexpr float kCutShare = 0.4f;

// Whether `picture` is another shot than the last detection picture's; it
// becomes the one the next is compared with.
bool isNewShot(TrackState& s, const Thumbnail& picture) {
  if (picture.width <= 0 || picture.height <= 0) return false;
  constexpr int columns = TrackState::kShotColumns, rows = TrackState::kShotRows;
  float grid[columns * rows];
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      const int x0 = c * picture.width / columns, x1 = std::max(x0 + 1, (c + 1) * picture.width / columns);
      const int y0 = r * picture.height / rows, y1 = std::max(y0 + 1, (r + 1) * picture.height / rows);
      float sum = 0.0f;
      for (int y = y0; y < y1; ++y) {
        const std::uint8_t* p = &picture.rgb[(static_cast<size_t>(y) * static_cast<size_t>(picture.width) + static_cast<size_t>(x0)) * 3];
        for (int x = x0; x < x1; ++x, p += 3) sum += 0.299f * p[0] + 0.587f * p[1] + 0.114f * p[2];
      }
      grid[r * columns + c] = sum / static_cast<float>((x1 - x0) * (y1 - y0));
    }
  }
  int changed = 0;
  for (int i = 0; i < columns * rows; ++i) changed += std::fabs(grid[i] - s.shot[i]) > kCutLevels;
  const bool cut = s.haveShot && changed >= static_cast<int>(kCutShare * columns * rows);
  std::copy(grid, grid + columns * rows, s.shot);
  s.haveShot = true;
  return cut;
}

}  // namespace

namespace track {

bool overlapsAShownTrack(const TrackState& s, const FaceDetection& d, float latency) {
  for (const FaceTrack& t : s.tracks) {
    if (t.evicted || t.vanished || !(t.confirmed || t.alpha > 0.0f)) continue;
    float x, y;
    placeAtCapture(t, latency, x, y);
    if (overlap(d, x, y, t.w, t.h) > kMergeOverlap || isPartOfBox(d, x, y, t.w, t.h)) return true;
  }
  return false;
}

}  // namespace track

void updateTracks(TrackState& s, float dt, const TrackerSettings& settings, bool fresh,
                  const FaceDetection* detections, int count, float aspect, float latency, const Thumbnail* picture) {
  if (!(latency > 0.0f) || latency > kMaxCoast) latency = 0.0f;
  if (!detections) count = 0;
  count = std::max(count, 0);
  const float smoothing = std::clamp(settings.smoothing, 0.0f, 1.0f);
  const float g = 0.9f - 0.7f * smoothing;

  for (FaceTrack& t : s.tracks) predict(t, dt);
  ageDeparted(s, dt);
  evictBeyondLimit(s, settings.maxFaces);

  if (fresh) {
    s.looks.resize(static_cast<size_t>(count));
    for (int k = 0; k < count; ++k) {
      const FaceDetection& d = detections[k];
      Appearance& look = s.looks[static_cast<size_t>(k)];
      look.valid = look.identified = false;
      look.idCells = 0;
      // A face cut by the picture's edge looks like no whole face: not
      // compared, but the cells of its identity in the picture may tell a
      // departed face coming back.
      if (picture && wholeInPicture(d)) {
        appearanceAt(*picture, centreX(d), centreY(d), d.x1 - d.x0, d.y1 - d.y0, look);
        identityAt(*picture, d.landmarks, d.x1 - d.x0, look);
      } else if (picture) {
        identityAt(*picture, d.landmarks, d.x1 - d.x0, look, true);
      }
    }
    s.newShot = picture && isNewShot(s, *picture);
    s.trackUsed.assign(s.tracks.size(), 0);
    s.detectionUsed.assign(static_cast<size_t>(count), 0);
    matchInGates(s, settings, detections, count, aspect, latency, g);
    secondChance(s, settings, detections, count, aspect, latency);
    checkMissedPlaces(s, picture, detections, count, aspect, latency, s.newShot);
    for (size_t j = 0; j < s.tracks.size(); ++j) {
      if (!s.trackUsed[j]) ++s.tracks[j].missedRounds;
    }
    startTracks(s, settings, detections, count, latency);
    dropPartsOfTracks(s);
  }

  for (FaceTrack& t : s.tracks) updatePose(t, dt, aspect, !picture || !waitsToBeRecognised(s, t));
  removeDone(s);
}

}  // namespace fx
