// The association the tracker had before it followed motion: each track's
// gate fixed at 0.8 of its height around its present place, the best pair
// first, and the 0.45 s hold (and slow fade) for every lost track. Kept to
// measure the tracker against in one run (motion_scenes).
#include "baseline_track_update.h"

#include <algorithm>
#include <cmath>

namespace bench {

using namespace fx;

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

// a moves toward b by factor k; k >= 1 jumps to b.
void blend(float& a, float b, float k) { a = a + (b - a) * std::min(k, 1.0f); }

// Between detections a track moves on at its estimated velocity, so that a
// face moving at constant speed gets a box moving at constant speed. Only a
// track that missed a detection round slows down, so that a lost face does
// not drift away.
void predict(FaceTrack& t, float dt) {
  t.age += dt;
  t.sinceSeen += dt;
  const float k = std::clamp(dt / kGlide, 0.0f, 1.0f);
  t.cx += t.vx * dt + t.pendingX * k;
  t.cy += t.vy * dt + t.pendingY * k;
  t.pendingX -= t.pendingX * k;
  t.pendingY -= t.pendingY * k;
  if (t.missedRounds > 0) {
    const float decay = std::exp(-3.0f * dt);
    t.vx *= decay;
    t.vy *= decay;
  }
}

void collectCandidates(TrackState& s, const TrackerSettings& settings, const FaceDetection* dets, int count,
                       float aspect) {
  s.candidates.clear();
  for (int j = 0; j < static_cast<int>(s.tracks.size()); ++j) {
    const FaceTrack& t = s.tracks[static_cast<size_t>(j)];
    if (t.evicted) continue;
    for (int k = 0; k < count; ++k) {
      const FaceDetection& d = dets[k];
      if (settings.minConfidence * 0.8f > d.confidence) continue;
      const float left = t.cx - t.w / 2, right = t.cx + t.w / 2;
      const float bottom = t.cy - t.h / 2, top = t.cy + t.h / 2;
      float ow = std::min(d.x1, right) - std::max(d.x0, left);
      float oh = std::min(d.y1, top) - std::max(d.y0, bottom);
      if (!(ow > 0.0f)) ow = 0.0f;
      if (!(oh > 0.0f)) oh = 0.0f;
      const float inter = ow * oh;
      const float uni = (d.x1 - d.x0) * (d.y1 - d.y0) + t.w * t.h - inter;
      const float iou = uni > 0.0f ? inter / uni : 0.0f;
      const float ex = (d.x0 + d.x1) / 2 - t.cx;
      const float ey = (d.y0 + d.y1) / 2 - t.cy;
      const float dist = std::sqrt(ex * ex * aspect * aspect + ey * ey);
      const float hh = std::max(0.001f, t.h);
      if (!(iou > 0.1f || dist < 0.8f * hh)) continue;
      const float closeness = 1.0f - dist / hh;
      const float bonus = closeness > 0.0f ? closeness * 0.5f : 0.0f;
      s.candidates.push_back({iou + bonus, j, k});
    }
  }
}

// The centre is a constant-velocity (alpha-beta) filter whose position is
// cx + pending: the detection, carried forward by the velocity over its age
// `latency`, corrects the position by g of the residual (shown over kGlide)
// and the velocity by beta of it per second since the last match.
// beta = g^2 / (2 - g) (Benedict-Bordner) is critically damped: no overshoot,
// no lag on constant motion.
void applyMatch(FaceTrack& t, const FaceDetection& d, float g, float latency) {
  const float dtc = std::max(1.0f / 120.0f, t.sinceSeen);
  const float beta = g * g / (2.0f - g);
  const float ex = (d.x0 + d.x1) / 2 + t.vx * latency - (t.cx + t.pendingX);
  const float ey = (d.y0 + d.y1) / 2 + t.vy * latency - (t.cy + t.pendingY);
  t.vx += beta * ex / dtc;
  t.vy += beta * ey / dtc;
  t.pendingX += ex * g;
  t.pendingY += ey * g;
  t.w = t.w + ((d.x1 - d.x0) - t.w) * g * 0.8f;
  t.h = t.h + ((d.y1 - d.y0) - t.h) * g * 0.8f;
  for (int i = 0; i < 10; ++i) t.landmarks[i] = t.landmarks[i] + (d.landmarks[i] - t.landmarks[i]) * g;
  t.confidence = d.confidence;
  t.sinceSeen = 0.0f;
  t.missedRounds = 0;
  t.hits += 1;
  if (t.hits > 1) t.confirmed = true;
}

void updatePose(FaceTrack& t, float dt, float aspect) {
  const float* p = t.landmarks;
  const float dx = p[2] - p[0];
  const float dy = p[3] - p[1];
  if (std::fabs(dy) + std::fabs(dx * aspect) > 0.0001f) blend(t.roll, std::atan2(dy, dx * aspect), 10.0f * dt);
  float half = std::fabs(dx) * 0.5f;
  if (!(half > 0.0001f)) half = 0.0001f;
  const float v = std::clamp((p[4] - (p[0] + p[2]) * 0.5f) / half, -1.0f, 1.0f);
  blend(t.yaw, v, 8.0f * dt);

  const bool seen = t.sinceSeen < kShowUnseen || (t.missedRounds == 0 && t.sinceSeen < kMaxCoast);
  const float target = t.confirmed && !t.evicted && seen ? 1.0f : 0.0f;
  const float rate = target > t.alpha ? 5.0f : 3.0f;
  blend(t.alpha, target, rate * dt);
  if (std::fabs(target - t.alpha) < 0.003f) t.alpha = target;
}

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

}  // namespace

void baselineUpdateTracks(TrackState& s, float dt, const TrackerSettings& settings, bool fresh,
                          const FaceDetection* detections, int count, float aspect, float latency, const Thumbnail*) {
  if (!(latency > 0.0f) || latency > kMaxCoast) latency = 0.0f;
  if (!detections) count = 0;
  const float smoothing = std::clamp(settings.smoothing, 0.0f, 1.0f);
  const float g = 0.9f - 0.7f * smoothing;

  for (FaceTrack& t : s.tracks) predict(t, dt);
  evictBeyondLimit(s, settings.maxFaces);

  if (fresh) {
    collectCandidates(s, settings, detections, count, aspect);
    std::sort(s.candidates.begin(), s.candidates.end(),
              [](const TrackCandidate& a, const TrackCandidate& b) { return a.score > b.score; });
    s.trackUsed.assign(s.tracks.size(), 0);
    s.detectionUsed.assign(static_cast<size_t>(std::max(count, 0)), 0);
    for (const TrackCandidate& c : s.candidates) {
      unsigned char& trackTaken = s.trackUsed[static_cast<size_t>(c.track)];
      unsigned char& detectionTaken = s.detectionUsed[static_cast<size_t>(c.detection)];
      if (trackTaken || detectionTaken) continue;
      trackTaken = detectionTaken = 1;
      applyMatch(s.tracks[static_cast<size_t>(c.track)], detections[c.detection], g, latency);
    }
    for (size_t j = 0; j < s.tracks.size(); ++j) {
      if (!s.trackUsed[j]) ++s.tracks[j].missedRounds;
    }

    for (int k = 0; k < count; ++k) {
      const FaceDetection& d = detections[k];
      if (s.detectionUsed[static_cast<size_t>(k)]) continue;
      if (settings.minConfidence > d.confidence) continue;
      if (static_cast<int>(s.tracks.size()) >= settings.maxFaces) continue;
      FaceTrack t;
      t.id = s.nextTrackId++;
      t.cx = (d.x0 + d.x1) / 2;
      t.cy = (d.y0 + d.y1) / 2;
      t.w = d.x1 - d.x0;
      t.h = d.y1 - d.y0;
      t.confidence = d.confidence;
      std::copy(d.landmarks, d.landmarks + 10, t.landmarks);
      t.hits = 1;
      s.tracks.push_back(t);
    }
  }

  for (FaceTrack& t : s.tracks) updatePose(t, dt, aspect);

  s.tracks.erase(std::remove_if(s.tracks.begin(), s.tracks.end(),
                                [](const FaceTrack& t) {
                                  if (!t.confirmed) {
                                    return t.evicted || (t.sinceSeen > kUnconfirmedLife && t.missedRounds > 0) ||
                                           t.sinceSeen > kMaxCoast;
                                  }
                                  return t.sinceSeen > 1.2f && t.alpha <= 0.0f;
                                }),
                 s.tracks.end());
}

}  // namespace bench
