// Track association and smoothing, case by case.
#include "fx/tracker/assignment.h"
#include "fx/tracker/track_update.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <random>
#include <vector>

namespace {

using fx::FaceDetection;
using fx::TrackState;

constexpr float kDt = 1.0f / 60.0f;
constexpr float kAspect = 16.0f / 9.0f;

FaceDetection face(float cx, float cy, float size, float confidence = 0.9f) {
  FaceDetection d;
  d.x0 = cx - size / 2;
  d.x1 = cx + size / 2;
  d.y0 = cy - size / 2;
  d.y1 = cy + size / 2;
  d.confidence = confidence;
  // Level eyes, nose between them: roll 0, yaw 0.
  const float pts[10] = {cx - size / 4, cy + size / 6, cx + size / 4, cy + size / 6, cx, cy,
                         cx - size / 5, cy - size / 4, cx + size / 5, cy - size / 4};
  for (int i = 0; i < 10; ++i) d.landmarks[i] = pts[i];
  return d;
}

fx::TrackerSettings settings(float minConfidence = 0.55f, float smoothing = 0.5f, int maxFaces = 8) {
  fx::TrackerSettings s;
  s.minConfidence = minConfidence;
  s.smoothing = smoothing;
  s.maxFaces = maxFaces;
  return s;
}

void step(TrackState& s, const fx::TrackerSettings& set, const std::vector<FaceDetection>& dets, bool fresh = true,
          float dt = kDt) {
  fx::updateTracks(s, dt, set, fresh, dets.data(), static_cast<int>(dets.size()), kAspect);
}

TEST(TrackUpdate, SmoothingGainSetsHowFarAMatchMoves) {
  struct Case { float smoothing, centre, size; } cases[] = {
      {0.0f, 0.9f, 0.72f}, {1.0f, 0.2f, 0.16f}, {0.5f, 0.55f, 0.44f}, {-3.0f, 0.9f, 0.72f}, {7.0f, 0.2f, 0.16f}};
  for (const Case& c : cases) {
    TrackState s;
    const fx::TrackerSettings set = settings(0.55f, c.smoothing);
    step(s, set, {face(0.5f, 0.5f, 0.2f)});
    ASSERT_EQ(s.tracks.size(), 1u);
    // A step of detection noise (0.09 of the face's height), not a change of motion.
    FaceDetection moved = face(0.51f, 0.495f, 0.25f);
    step(s, set, {moved});
    ASSERT_EQ(s.tracks.size(), 1u);
    const fx::FaceTrack& t = s.tracks[0];
    // The filter's centre moves at once; the box shows the correction over the next frames.
    EXPECT_NEAR(t.cx + t.pendingX, 0.5f + 0.01f * c.centre, 1e-6f) << c.smoothing;
    EXPECT_NEAR(t.cy + t.pendingY, 0.5f - 0.005f * c.centre, 1e-6f) << c.smoothing;
    EXPECT_NEAR(t.w, 0.2f + 0.05f * c.size, 1e-6f) << c.smoothing;
    EXPECT_NEAR(t.landmarks[4], 0.5f + 0.01f * c.centre, 1e-6f) << c.smoothing;
    // Velocity: beta = g^2 / (2 - g) of the residual over the time since the
    // last match (a residual at the detector's noise glides in, as the centre's).
    const float g = c.centre, beta = g * g / (2 - g);
    EXPECT_NEAR(t.vx + t.pendingVx, beta * 0.01f / kDt, 1e-4f) << c.smoothing;
    const float before = t.cx;
    // Two seconds on, the box has shown the correction and caught up with the filter's own motion.
    for (int i = 0; i < 120; ++i) step(s, set, {}, false);
    EXPECT_GT(s.tracks[0].cx, before) << c.smoothing;
    EXPECT_LT(std::fabs(s.tracks[0].pendingX), 0.01f * 0.01f * g) << c.smoothing;
    EXPECT_LT(std::fabs(s.tracks[0].pendingVx), 0.01f * beta * 0.01f / kDt) << c.smoothing;
    EXPECT_EQ(t.hits, 2);
    EXPECT_TRUE(t.confirmed);
  }
}

// A face moving at constant speed, detected every third frame (20 Hz at 60
// fps) with a constant detection latency, gives a box that steps evenly every
// frame; a still face a still box.
TEST(TrackUpdate, ConstantVelocityFaceGivesEvenBoxSteps) {
  struct Case { float speed; float latency; } cases[] = {{0.12f, 0.0f}, {0.12f, 0.1f}, {-0.3f, 0.05f}, {0.0f, 0.0f}};
  for (const Case& c : cases) {
    TrackState s;
    const fx::TrackerSettings set = settings();
    float prev = 0;
    float worst = 0;
    for (int n = 0; n < 300; ++n) {
      const float now = static_cast<float>(n) * kDt;
      const bool fresh = n % 3 == 0;
      // The picture detected was taken `latency` ago.
      const std::vector<FaceDetection> dets = {face(0.3f + c.speed * std::max(0.0f, now - c.latency), 0.5f, 0.2f)};
      fx::updateTracks(s, kDt, set, fresh, fresh ? dets.data() : nullptr, fresh ? 1 : 0, kAspect,
                       fresh ? c.latency : 0.0f);
      ASSERT_EQ(s.tracks.size(), 1u);
      const float cx = s.tracks[0].cx;
      if (n >= 120) {
        worst = std::max(worst, std::fabs((cx - prev) - c.speed * kDt));
        // From 2 s on the box also sits on the face, not behind it.
        EXPECT_NEAR(cx, 0.3f + c.speed * now, 0.002f) << c.speed << " frame " << n;
      }
      prev = cx;
    }
    // Half a pixel of a 1280-pixel-wide output at most; exactly 0 for a still face.
    EXPECT_LE(worst, c.speed == 0.0f ? 0.0f : 0.5f / 1280) << c.speed << " latency " << c.latency;
  }
}

// The same with the detector's jitter (a box centre off by up to 2 % of the
// face's height, detection to detection): the box's frame-to-frame move
// changes by little, because a correction at the level of that jitter
// glides into the velocity as into the position.
TEST(TrackUpdate, JitteryDetectionsOfASteadyFaceGiveASmoothBox) {
  TrackState s;
  const fx::TrackerSettings set = settings();
  const float speed = 0.05f, faceH = 0.2f;
  std::vector<double> changes;
  float prev = 0, prevMove = 0;
  unsigned noise = 12345;
  for (int n = 0; n < 600; ++n) {
    const float now = static_cast<float>(n) * kDt;
    const bool fresh = n % 3 == 0;
    noise = noise * 1103515245u + 12345u;
    const float jitter = (static_cast<float>((noise >> 16) & 1023) / 1023.0f - 0.5f) * 0.04f * faceH / kAspect;
    const std::vector<FaceDetection> dets = {face(0.3f + speed * now + jitter, 0.5f, faceH)};
    fx::updateTracks(s, kDt, set, fresh, fresh ? dets.data() : nullptr, fresh ? 1 : 0, kAspect);
    ASSERT_EQ(s.tracks.size(), 1u);
    const float move = s.tracks[0].cx - prev;
    if (n >= 120) changes.push_back(std::fabs(move - prevMove) * 1280.0);
    prev = s.tracks[0].cx;
    prevMove = move;
  }
  std::sort(changes.begin(), changes.end());
  const double p95 = changes[changes.size() * 95 / 100];
  std::printf("change of the move, p95: %.3f px of 1280\n", p95);
  EXPECT_LT(p95, 0.25);
}

// A face that stands still and then crosses the frame at 4 to 8 face heights
// a second (a walk past the camera), at 30 frames a second with a detection
// every second frame in pictures taken now or 0.1 s ago, keeps its one
// track: while the track's velocity catches up, each detection still lies in
// its gate, which grows with its speed, around where it was when the picture
// was taken; no second track is born behind the face. And the box catches
// the face: the change of motion is followed at once, not wound up to.
TEST(TrackUpdate, AFastFaceKeepsItsOneTrack) {
  constexpr float kFaceHeight = 120.0f / 720.0f;
  constexpr float kFrame = 1.0f / 30.0f;
  for (float heights : {4.0f, 6.0f, 8.0f}) {
    for (float latency : {0.0f, 0.1f}) {
      TrackState s;
      const fx::TrackerSettings set = settings();
      const float speed = heights * kFaceHeight / kAspect;  // widths a second
      float worstLag = 0.0f;  // face heights
      for (int n = 0; n < 60; ++n) {
        const float now = static_cast<float>(n) * kFrame;
        const bool fresh = n % 2 == 0;
        const float moving = std::max(0.0f, now - latency - 0.5f);
        // Square in pixels: a face's width is its height over the aspect.
        FaceDetection d = face(0.1f + speed * moving, 0.5f, kFaceHeight);
        d.x0 = 0.1f + speed * moving - kFaceHeight / kAspect / 2;
        d.x1 = d.x0 + kFaceHeight / kAspect;
        const std::vector<FaceDetection> dets = {d};
        fx::updateTracks(s, kFrame, set, fresh, fresh ? dets.data() : nullptr, fresh ? 1 : 0, kAspect,
                         fresh ? latency : 0.0f);
        ASSERT_EQ(s.tracks.size(), 1u) << heights << " face heights a second, latency " << latency << ", frame " << n;
        ASSERT_EQ(s.tracks[0].id, 1);
        // A quarter of a second after the walk shows in a picture, the box
        // is on the face where it is now.
        if (now > 0.5f + latency + 0.25f) {
          const float face = 0.1f + speed * (now - 0.5f);
          worstLag = std::max(worstLag, std::fabs(s.tracks[0].cx - face) * kAspect / kFaceHeight);
        }
      }
      EXPECT_LE(worstLag, 0.25f) << heights << " face heights a second, latency " << latency;
    }
  }
}

// The assignment's total cost equals the least a search of every assignment
// finds, for square and oblong matrices, with ties and forbidden (0) pairs.
TEST(Assignment, FindsTheLeastTotalCost) {
  std::mt19937 random(7);
  std::uniform_int_distribution<int> value(-9, 0);
  fx::AssignmentScratch scratch;
  struct Shape { int rows, columns; } shapes[] = {{1, 1}, {1, 4}, {4, 1}, {3, 3}, {2, 5}, {5, 2}, {6, 6}, {4, 7}};
  for (const Shape& shape : shapes) {
    for (int trial = 0; trial < 40; ++trial) {
      std::vector<float> cost(static_cast<size_t>(shape.rows * shape.columns));
      for (float& c : cost) c = static_cast<float>(value(random));
      std::vector<int> assigned;
      fx::solveAssignment(cost, shape.rows, shape.columns, assigned, scratch);
      ASSERT_EQ(assigned.size(), static_cast<size_t>(shape.rows));
      float total = 0;
      std::vector<int> taken;
      for (int r = 0; r < shape.rows; ++r) {
        if (assigned[static_cast<size_t>(r)] < 0) continue;
        taken.push_back(assigned[static_cast<size_t>(r)]);
        total += cost[static_cast<size_t>(r * shape.columns + assigned[static_cast<size_t>(r)])];
      }
      std::sort(taken.begin(), taken.end());
      EXPECT_EQ(std::adjacent_find(taken.begin(), taken.end()), taken.end()) << "a column taken twice";
      EXPECT_EQ(taken.size(), static_cast<size_t>(std::min(shape.rows, shape.columns)));
      // Every way of giving the rows distinct columns (or none, past the columns).
      std::vector<int> columns(static_cast<size_t>(std::max(shape.rows, shape.columns)));
      std::iota(columns.begin(), columns.end(), 0);
      float best = 0;
      do {
        float sum = 0;
        for (int r = 0; r < shape.rows; ++r) {
          const int c = columns[static_cast<size_t>(r)];
          if (c < shape.columns) sum += cost[static_cast<size_t>(r * shape.columns + c)];
        }
        best = std::min(best, sum);
      } while (std::next_permutation(columns.begin(), columns.end()));
      EXPECT_FLOAT_EQ(total, best) << shape.rows << "x" << shape.columns << " trial " << trial;
    }
  }
}

// Two faces side by side, and a round in which the better match of the
// first is the only one the second can take: the first takes its other
// detection, rather than leaving the second without one and a new track born.
TEST(TrackUpdate, TheMatchesAreBestTogetherNotOneByOne) {
  TrackState s;
  const fx::TrackerSettings set = settings();
  for (int i = 0; i < 2; ++i) step(s, set, {face(0.40f, 0.5f, 0.1f), face(0.47f, 0.5f, 0.1f)});
  ASSERT_EQ(s.tracks.size(), 2u);
  step(s, set, {face(0.42f, 0.5f, 0.1f), face(0.37f, 0.5f, 0.1f)});
  ASSERT_EQ(s.tracks.size(), 2u) << "a track was born beside a face that had one";
  EXPECT_EQ(s.tracks[0].hits, 3);
  EXPECT_EQ(s.tracks[1].hits, 3);
  EXPECT_LT(s.tracks[0].cx + s.tracks[0].pendingX, 0.40f);  // the first went left, to 0.37
  EXPECT_LT(s.tracks[1].cx + s.tracks[1].pendingX, 0.47f);  // the second to 0.42
}

// A face the detector finds twice in one picture (two boxes overlapping by
// two thirds) keeps one track: the second box merges into it, no second
// track is born over it. Two faces side by side (not overlapping) get two.
TEST(TrackUpdate, AFaceFoundTwiceKeepsOneTrack) {
  TrackState s;
  const fx::TrackerSettings set = settings();
  for (int i = 0; i < 2; ++i) step(s, set, {face(0.5f, 0.5f, 0.1f)});
  for (int i = 0; i < 10; ++i) step(s, set, {face(0.5f, 0.5f, 0.1f), face(0.52f, 0.5f, 0.1f)});
  EXPECT_EQ(s.tracks.size(), 1u);
  step(s, set, {face(0.5f, 0.5f, 0.1f), face(0.62f, 0.5f, 0.1f)});
  EXPECT_EQ(s.tracks.size(), 2u);
}

TEST(TrackUpdate, WeakDetectionKeepsATrackButStartsNone) {
  TrackState s;
  const fx::TrackerSettings set = settings(0.6f);
  step(s, set, {face(0.3f, 0.5f, 0.2f, 0.6f)});
  ASSERT_EQ(s.tracks.size(), 1u);
  for (int i = 0; i < 10; ++i) step(s, set, {}, false);
  step(s, set, {face(0.3f, 0.5f, 0.2f, 0.54f), face(0.8f, 0.5f, 0.2f, 0.54f)});  // 0.9 x min
  ASSERT_EQ(s.tracks.size(), 1u);
  EXPECT_EQ(s.tracks[0].hits, 2);
  EXPECT_FLOAT_EQ(s.tracks[0].sinceSeen, 0.0f);
  EXPECT_FLOAT_EQ(s.tracks[0].confidence, 0.54f);
  // Below 80 % of the minimum the detection is not even a candidate.
  step(s, set, {face(0.3f, 0.5f, 0.2f, 0.47f)});
  EXPECT_EQ(s.tracks[0].hits, 2);
}

TEST(TrackUpdate, OneDetectionGoesToTheBetterTrack) {
  TrackState s;
  const fx::TrackerSettings set = settings();
  step(s, set, {face(0.40f, 0.5f, 0.2f), face(0.60f, 0.5f, 0.2f)});
  ASSERT_EQ(s.tracks.size(), 2u);
  step(s, set, {face(0.57f, 0.5f, 0.2f)});  // overlaps both, closer to the second
  ASSERT_EQ(s.tracks.size(), 2u);
  EXPECT_EQ(s.tracks[0].hits, 1);
  EXPECT_FLOAT_EQ(s.tracks[0].cx, 0.40f);  // coasts
  EXPECT_EQ(s.tracks[1].hits, 2);
  EXPECT_GT(s.tracks[0].sinceSeen, 0.0f);
}

TEST(TrackUpdate, MaxFacesGivesTheRoomToTheBestDetectionFirst) {
  TrackState s;
  step(s, settings(0.55f, 0.5f, 1), {face(0.2f, 0.5f, 0.1f), face(0.8f, 0.5f, 0.1f)});
  ASSERT_EQ(s.tracks.size(), 1u);
  EXPECT_FLOAT_EQ(s.tracks[0].cx, 0.2f);
  EXPECT_EQ(s.tracks[0].id, 1);
  // Existing tracks keep their faces; nothing is dropped to make room.
  step(s, settings(0.55f, 0.5f, 1), {face(0.8f, 0.5f, 0.1f), face(0.2f, 0.5f, 0.1f)});
  ASSERT_EQ(s.tracks.size(), 1u);
  EXPECT_EQ(s.tracks[0].hits, 2);
}

TEST(TrackUpdate, FaceSeenOnceIsRemovedUnseen) {
  TrackState s;
  const fx::TrackerSettings set = settings();
  step(s, set, {face(0.5f, 0.5f, 0.2f)});
  float elapsed = 0.0f;
  while (!s.tracks.empty() && elapsed < 2.0f) {
    EXPECT_FLOAT_EQ(s.tracks[0].alpha, 0.0f);
    step(s, set, {}, elapsed < 0.2f);  // fresh but empty lists, then no news at all
    elapsed += kDt;
  }
  EXPECT_TRUE(s.tracks.empty());
  EXPECT_GT(elapsed, 0.35f);
  EXPECT_LT(elapsed, 0.35f + 2 * kDt);
}

TEST(TrackUpdate, ConfirmedFaceFadesInShowsFadesOutAndIsRemoved) {
  TrackState s;
  const fx::TrackerSettings set = settings();
  step(s, set, {face(0.5f, 0.5f, 0.2f)});
  EXPECT_FALSE(s.tracks[0].confirmed);
  step(s, set, {face(0.5f, 0.5f, 0.2f)});
  ASSERT_TRUE(s.tracks[0].confirmed);
  EXPECT_NEAR(s.tracks[0].alpha, 5.0f * kDt, 1e-6f);  // climbs at once on confirmation
  float previous = s.tracks[0].alpha;
  int frames = 0;
  while (s.tracks[0].alpha < 1.0f && frames < 200) {
    step(s, set, {face(0.5f, 0.5f, 0.2f)});
    const float a = s.tracks[0].alpha;
    if (a < 1.0f) {
      EXPECT_NEAR(a, previous + (1.0f - previous) * 5.0f * kDt, 1e-5f);
    }
    previous = a;
    ++frames;
  }
  EXPECT_FLOAT_EQ(s.tracks[0].alpha, 1.0f);  // snapped within 0.003
  const int id = s.tracks[0].id;

  // Gone (detections keep coming without it): full visibility for 0.45 s, then
  // a fade at rate 3; removal when it reaches 0.
  float t = 0.0f;
  while (!s.tracks.empty() && t < 5.0f) {
    step(s, set, {});
    t += kDt;
    if (!s.tracks.empty() && s.tracks[0].sinceSeen < 0.45f - 1e-4f) {
      EXPECT_FLOAT_EQ(s.tracks[0].alpha, 1.0f);
    }
  }
  EXPECT_TRUE(s.tracks.empty());
  EXPECT_NEAR(t, 0.45f + 1.9f, 0.1f);

  // A face that comes back while its track fades gets the same id.
  TrackState r;
  step(r, set, {face(0.5f, 0.5f, 0.2f)});
  step(r, set, {face(0.5f, 0.5f, 0.2f)});
  for (int i = 0; i < 60; ++i) step(r, set, {});  // 1 s: fading
  ASSERT_EQ(r.tracks.size(), 1u);
  EXPECT_LT(r.tracks[0].alpha, 1.0f);
  step(r, set, {face(0.51f, 0.5f, 0.2f)});
  ASSERT_EQ(r.tracks.size(), 1u);
  EXPECT_EQ(r.tracks[0].id, 1);
  EXPECT_EQ(id, 1);
}

// Three or four instances sharing the detector on a slow machine bring one
// detection round every half second or more. A face is confirmed at the
// round after its birth however late it comes, and shows between rounds.
TEST(TrackUpdate, SlowDetectionRoundsStillConfirmAndShowAFace) {
  for (int framesPerRound : {30, 60, 100}) {
    TrackState s;
    const fx::TrackerSettings set = settings();
    float minAlphaAfterShowing = 2.0f;
    for (int frame = 0; frame < 8 * framesPerRound; ++frame) {
      const bool round = frame % framesPerRound == 0;
      step(s, set, round ? std::vector<FaceDetection>{face(0.5f, 0.5f, 0.2f)} : std::vector<FaceDetection>{}, round);
      ASSERT_EQ(s.tracks.size(), 1u) << framesPerRound << " frames a round, frame " << frame;
      if (s.tracks[0].alpha >= 1.0f) minAlphaAfterShowing = 1.0f;
      if (minAlphaAfterShowing <= 1.0f) minAlphaAfterShowing = std::min(minAlphaAfterShowing, s.tracks[0].alpha);
    }
    EXPECT_EQ(s.tracks[0].id, 1);
    EXPECT_TRUE(s.tracks[0].confirmed);
    EXPECT_FLOAT_EQ(minAlphaAfterShowing, 1.0f) << framesPerRound << " frames a round: flickered between rounds";
    // A round without it: it fades now (it has been unseen longer than 0.45 s).
    step(s, set, {});
    for (int i = 0; i < 30; ++i) step(s, set, {}, false);
    EXPECT_LT(s.tracks[0].alpha, 1.0f);
  }
  // No news at all for long: a stopped detector does not keep tracks forever.
  TrackState s;
  step(s, settings(), {face(0.5f, 0.5f, 0.2f)});
  for (int i = 0; i < 150 && !s.tracks.empty(); ++i) step(s, settings(), {}, false);
  EXPECT_TRUE(s.tracks.empty());
}

// "Max Faces" lowered while faces are in view: the least confident tracks
// fade out and go; the others stay; raised again, the faces get new tracks.
TEST(TrackUpdate, LoweringMaxFacesFadesTheLeastConfidentOut) {
  TrackState s;
  const std::vector<FaceDetection> faces = {face(0.2f, 0.5f, 0.1f, 0.9f), face(0.5f, 0.5f, 0.1f, 0.7f),
                                            face(0.8f, 0.5f, 0.1f, 0.8f)};
  for (int i = 0; i < 90; ++i) step(s, settings(0.55f, 0.5f, 8), faces);
  ASSERT_EQ(s.tracks.size(), 3u);
  for (const fx::FaceTrack& t : s.tracks) ASSERT_FLOAT_EQ(t.alpha, 1.0f);

  step(s, settings(0.55f, 0.5f, 1), faces);
  ASSERT_EQ(s.tracks.size(), 3u);
  EXPECT_FALSE(s.tracks[0].evicted);  // 0.9
  EXPECT_TRUE(s.tracks[1].evicted);   // 0.7
  EXPECT_TRUE(s.tracks[2].evicted);   // 0.8
  EXPECT_LT(s.tracks[1].alpha, 1.0f);  // fading, not gone at once
  EXPECT_GT(s.tracks[1].alpha, 0.5f);
  for (int i = 0; i < 180; ++i) step(s, settings(0.55f, 0.5f, 1), faces);
  ASSERT_EQ(s.tracks.size(), 1u);
  EXPECT_EQ(s.tracks[0].id, 1);
  EXPECT_FLOAT_EQ(s.tracks[0].alpha, 1.0f);

  for (int i = 0; i < 3; ++i) step(s, settings(0.55f, 0.5f, 3), faces);
  ASSERT_EQ(s.tracks.size(), 3u);
  EXPECT_EQ(s.tracks[1].id, 4);  // new numbers
  EXPECT_TRUE(s.tracks[1].confirmed);
}

TEST(TrackUpdate, RollAndYawFromTheLandmarks) {
  TrackState s;
  FaceDetection d = face(0.45f, 0.5f, 0.2f);
  const float pts[6] = {0.40f, 0.50f, 0.50f, 0.55f, 0.47f, 0.45f};
  for (int i = 0; i < 6; ++i) d.landmarks[i] = pts[i];
  // dt 0.2: both blend factors reach 1, so the values jump to their targets.
  step(s, settings(), {d}, true, 0.2f);
  ASSERT_EQ(s.tracks.size(), 1u);
  EXPECT_FLOAT_EQ(s.tracks[0].roll, std::atan2(0.05f, 0.1f * kAspect));
  EXPECT_NEAR(s.tracks[0].roll, 0.274f, 1e-3f);
  EXPECT_NEAR(s.tracks[0].yaw, 0.4f, 1e-5f);

  // Eyes on one spot: roll stays, yaw uses a tiny half distance and is clamped.
  TrackState z;
  FaceDetection e = face(0.45f, 0.5f, 0.2f);
  e.landmarks[0] = e.landmarks[2] = 0.45f;
  e.landmarks[1] = e.landmarks[3] = 0.55f;
  e.landmarks[4] = 0.46f;
  step(z, settings(), {e}, true, 0.2f);
  EXPECT_FLOAT_EQ(z.tracks[0].roll, 0.0f);
  EXPECT_FLOAT_EQ(z.tracks[0].yaw, 1.0f);
  // A small dt blends part of the way.
  TrackState p;
  step(p, settings(), {d}, true, 0.05f);
  EXPECT_NEAR(p.tracks[0].roll, 0.5f * std::atan2(0.05f, 0.1f * kAspect), 1e-6f);
  EXPECT_NEAR(p.tracks[0].yaw, 0.4f * 0.4f, 1e-6f);
}

TEST(TrackUpdate, IdsCountUpAndRestartAfterClear) {
  TrackState s;
  const fx::TrackerSettings set = settings();
  step(s, set, {face(0.2f, 0.5f, 0.1f), face(0.5f, 0.5f, 0.1f)});
  step(s, set, {face(0.8f, 0.5f, 0.1f)});
  ASSERT_EQ(s.tracks.size(), 3u);
  EXPECT_EQ(s.tracks[0].id, 1);
  EXPECT_EQ(s.tracks[1].id, 2);
  EXPECT_EQ(s.tracks[2].id, 3);
  for (int i = 0; i < 30; ++i) step(s, set, {});
  EXPECT_TRUE(s.tracks.empty());
  step(s, set, {face(0.2f, 0.5f, 0.1f)});
  EXPECT_EQ(s.tracks[0].id, 4);  // never reused
  s.clear();
  step(s, set, {face(0.2f, 0.5f, 0.1f)});
  EXPECT_EQ(s.tracks[0].id, 1);
}

// A part of a face (an eye, the teeth, a chin cut by the edge) never gets a
// track of its own beside the face's: a small box inside a shown face
// starts none, and one that got a track while the face had none goes once
// the face's track is confirmed; a small face beside it is a face.
TEST(TrackUpdate, APartOfAFaceGetsNoTrack) {
  const fx::TrackerSettings set = settings();
  TrackState s;
  for (int i = 0; i < 3; ++i) step(s, set, {face(0.5f, 0.5f, 0.6f), face(0.85f, 0.5f, 0.08f)});
  ASSERT_EQ(s.tracks.size(), 2u);
  for (int i = 0; i < 3; ++i) step(s, set, {face(0.5f, 0.5f, 0.6f), face(0.55f, 0.35f, 0.08f), face(0.85f, 0.5f, 0.08f)});
  EXPECT_EQ(s.tracks.size(), 2u) << "a box on the face's chin started a track";

  TrackState late;
  for (int i = 0; i < 3; ++i) step(late, set, {face(0.55f, 0.35f, 0.08f)});
  ASSERT_EQ(late.tracks.size(), 1u);
  for (int i = 0; i < 30; ++i) step(late, set, {face(0.5f, 0.5f, 0.6f), face(0.55f, 0.35f, 0.08f)});
  int shown = 0;
  for (const fx::FaceTrack& t : late.tracks) shown += t.alpha > 0.01f;
  EXPECT_EQ(shown, 1);
  EXPECT_GT(late.tracks.back().alpha, 0.5f) << "the face's own track shows";

  // Half a face at the left edge, which the edge's mirror made a face of,
  // then the face coming in whole over it: the half goes.
  TrackState edge;
  for (int i = 0; i < 3; ++i) step(edge, set, {face(0.0f, 0.5f, 0.3f)});
  ASSERT_EQ(edge.tracks.size(), 1u);
  for (int i = 0; i < 30; ++i) step(edge, set, {face(0.0f, 0.5f, 0.3f), face(0.3f, 0.5f, 0.6f)});
  shown = 0;
  for (const fx::FaceTrack& t : edge.tracks) shown += t.alpha > 0.01f;
  EXPECT_EQ(shown, 1) << "the half at the edge goes";
}

TEST(TrackUpdate, GateAndDegenerateBoxes) {
  TrackState s;
  const fx::TrackerSettings set = settings();
  step(s, set, {face(0.2f, 0.5f, 0.1f)});
  // Beside it: no overlap and 0.21 frame heights away (gate 0.08): a second track.
  step(s, set, {face(0.32f, 0.5f, 0.1f)});
  ASSERT_EQ(s.tracks.size(), 2u);
  EXPECT_EQ(s.tracks[0].hits, 1);

  // A track of zero height still matches a detection on its centre (hh = 0.001).
  TrackState z;
  FaceDetection flat = face(0.5f, 0.5f, 0.1f);
  flat.y0 = flat.y1 = 0.5f;
  step(z, set, {flat});
  ASSERT_EQ(z.tracks.size(), 1u);
  EXPECT_FLOAT_EQ(z.tracks[0].h, 0.0f);
  step(z, set, {flat});
  EXPECT_EQ(z.tracks[0].hits, 2);

  // Empty fresh lists and null lists match nothing and create nothing.
  fx::updateTracks(z, kDt, set, true, nullptr, 5, kAspect);
  EXPECT_EQ(z.tracks.size(), 1u);
}

}  // namespace
