// Which captured pictures go to the detector: the picture's signature, and the
// schedule run against the real track update, a capture every third frame at
// 60 frames a second as the tracker captures.
#include "fx/tracker/detection_schedule.h"
#include "fx/tracker/track_update.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <vector>

namespace {

using fx::DetectionSchedule;
using fx::FaceDetection;
using fx::PictureSignature;

constexpr int kW = 480, kH = 270;
constexpr float kDt = 1.0f / 60.0f;
constexpr float kAspect = 16.0f / 9.0f;

std::vector<std::uint8_t> grey(int level) {
  std::vector<std::uint8_t> p(static_cast<size_t>(kW) * kH * 4, static_cast<std::uint8_t>(level));
  for (size_t i = 3; i < p.size(); i += 4) p[i] = 255;
  return p;
}

void paintBlock(std::vector<std::uint8_t>& p, int x0, int y0, int size, int level) {
  for (int y = y0; y < y0 + size; ++y) {
    for (int x = x0; x < x0 + size; ++x) {
      std::uint8_t* q = &p[(static_cast<size_t>(y) * kW + x) * 4];
      q[0] = q[1] = q[2] = static_cast<std::uint8_t>(level);
    }
  }
}

FaceDetection face(float cx, float cy, float size = 0.2f) {
  FaceDetection d;
  d.x0 = cx - size / 2 / kAspect;
  d.x1 = cx + size / 2 / kAspect;
  d.y0 = cy - size / 2;
  d.y1 = cy + size / 2;
  d.confidence = 0.9f;
  const float pts[10] = {cx - 0.02f, cy + 0.03f, cx + 0.02f, cy + 0.03f, cx, cy, cx - 0.015f, cy - 0.04f, cx + 0.015f, cy - 0.04f};
  for (int i = 0; i < 10; ++i) d.landmarks[i] = pts[i];
  return d;
}

TEST(PictureSignature, SeesAFaceSizedChangeButNotNoise) {
  const std::vector<std::uint8_t> base = grey(100);
  PictureSignature a, b;
  fx::signatureOf(base.data(), kW, kH, a);
  EXPECT_EQ(a.rows, 18);
  fx::signatureOf(base.data(), kW, kH, b);
  EXPECT_EQ(fx::signatureChange(a, b), 0);

  // Sensor noise of up to 6 levels a pixel averages out in the cells.
  std::vector<std::uint8_t> noisy = base;
  std::mt19937 random(7);
  std::uniform_int_distribution<int> noise(-6, 6);
  for (size_t i = 0; i < noisy.size(); ++i) {
    if (i % 4 != 3) noisy[i] = static_cast<std::uint8_t>(100 + noise(random));
  }
  fx::signatureOf(noisy.data(), kW, kH, b);
  EXPECT_LT(fx::signatureChange(a, b), DetectionSchedule::kChangeLevels);

  // A small face (12 pixels of a 480-pixel picture) coming in at the edge.
  std::vector<std::uint8_t> edge = base;
  paintBlock(edge, kW - 12, 100, 12, 160);
  fx::signatureOf(edge.data(), kW, kH, b);
  EXPECT_GE(fx::signatureChange(a, b), DetectionSchedule::kChangeLevels);

  // Pictures of another size are never alike; nor is no picture.
  std::vector<std::uint8_t> small(static_cast<size_t>(320) * 180 * 4, 100);
  fx::signatureOf(small.data(), 320, 180, b);
  EXPECT_EQ(fx::signatureChange(a, b), 255);
  fx::signatureOf(nullptr, kW, kH, b);
  EXPECT_EQ(b.rows, 0);
  EXPECT_EQ(fx::signatureChange(b, b), 255);
}

// The tracker's loop in one thread: a capture every third frame, decided at
// once; a detected picture's faces reach the track update in that frame.
struct Loop {
  DetectionSchedule schedule;
  fx::TrackState tracks;
  fx::TrackerSettings settings;
  double clock = 0;
  long frame = 0;
  std::vector<std::uint8_t> picture = grey(90);
  std::vector<FaceDetection> faces;            // what the detector finds
  std::vector<double> detectedAt;              // clock of each detection

  // Runs `seconds` of frames; `each` may change the picture, the faces or the settings first.
  void run(double seconds, const std::function<void(Loop&)>& each = nullptr) {
    const long end = frame + static_cast<long>(seconds * 60 + 0.5);
    for (; frame < end; ++frame) {
      if (each) each(*this);
      clock += kDt;
      schedule.noteFrame(clock, tracks.tracks, settings, kAspect);
      bool fresh = false;
      if (frame % 3 == 0 && schedule.decide(clock, picture.data(), kW, kH)) {
        fresh = true;
        detectedAt.push_back(clock);
      }
      fx::updateTracks(tracks, kDt, settings, fresh, faces.data(), static_cast<int>(faces.size()), kAspect);
    }
  }
  // Detections per second over the last `seconds`.
  double rate(double seconds) const {
    int n = 0;
    for (double t : detectedAt) n += t > clock - seconds + 1e-9;
    return n / seconds;
  }
};

TEST(DetectionSchedule, RatesFollowThePictureAndTheFaces) {
  struct Case {
    const char* what;
    std::vector<FaceDetection> faces;
    std::function<void(Loop&)> each;
    double low, high;  // detections a second over the last 4 of 5 seconds
    int detectSize = 480;
  };
  const std::vector<FaceDetection> one = {face(0.5f, 0.5f)};
  const Case cases[] = {
      {"a still picture with a still face", one, nullptr, 1.75, 2.25},
      {"a still picture, no face", {}, nullptr, 3.75, 4.25},
      // "Crowd": 2.25 times the pixels of "Accurate", 2.25 times the intervals.
      {"a still picture with a still face at Crowd", one, nullptr, 0.75, 1.0, 960},
      {"a still picture, no face, at Crowd", {}, nullptr, 1.5, 2.0, 960},
      {"the picture changes at Crowd", one,
       [](Loop& l) { paintBlock(l.picture, 200, 100, 40, l.frame % 6 < 3 ? 60 : 160); }, 19.75, 20.25, 960},
      {"a still face in sensor noise", one,
       [](Loop& l) {
         static std::mt19937 random(11);
         std::uniform_int_distribution<int> noise(-6, 6);
         for (size_t i = 0; i < l.picture.size(); ++i) {
           if (i % 4 != 3) l.picture[i] = static_cast<std::uint8_t>(90 + noise(random));
         }
         paintBlock(l.picture, 216, 108, 54, 130);
       },
       1.75, 2.25},
      {"the picture changes", one,
       [](Loop& l) { paintBlock(l.picture, 200, 100, 40, l.frame % 6 < 3 ? 60 : 160); }, 19.75, 20.25},
      {"the face moves across", {},
       [](Loop& l) { l.faces = {face(0.2f + 0.1f * static_cast<float>(l.clock), 0.5f)}; }, 19.75, 20.25},
      // Each miss is checked again at the next capture (0.05 s), each find
      // waits a calm interval: four detections in 1.1 s.
      {"a face missed every other round", {},
       [](Loop& l) {
         if (l.detectedAt.size() % 2 == 0) l.faces = {face(0.5f, 0.5f)};
         else l.faces.clear();
       },
       3.25, 4.25},
      {"a face under the confidence that keeps it", {},
       [](Loop& l) {
         FaceDetection f = face(0.5f, 0.5f);
         f.confidence = l.clock < 0.5 ? 0.9f : 0.5f;  // kept at 80 % of 0.55, weak under it
         l.faces = {f};
       },
       19.75, 20.25},
  };
  for (const Case& c : cases) {
    Loop loop;
    loop.faces = c.faces;
    loop.settings.detectSize = c.detectSize;
    loop.run(5.0, c.each);
    EXPECT_GE(loop.rate(4.0), c.low) << c.what;
    EXPECT_LE(loop.rate(4.0), c.high) << c.what;
  }
}

TEST(DetectionSchedule, SettingsRescanAndAFaceThatAppearsWakeItAtOnce) {
  Loop loop;
  loop.faces = {face(0.5f, 0.5f)};
  loop.run(3.0);
  ASSERT_LE(loop.rate(1.0), 2.0);

  // A new "Detection Size", "Min Confidence" or "Max Faces": the full rate for a second, then calm again.
  const std::function<void(fx::TrackerSettings&)> changes[] = {
      [](fx::TrackerSettings& s) { s.detectSize = 640; },
      [](fx::TrackerSettings& s) { s.minConfidence = 0.6f; },
      [](fx::TrackerSettings& s) { s.maxFaces = 4; },
  };
  for (const auto& change : changes) {
    change(loop.settings);
    const size_t before = loop.detectedAt.size();
    loop.run(0.05);
    EXPECT_EQ(loop.detectedAt.size(), before + 1) << "the next capture is detected";
    loop.run(0.95);
    EXPECT_GE(loop.rate(1.0), 19.0);
    loop.run(3.0);
    EXPECT_LE(loop.rate(2.0), 2.0);
  }

  // "Rescan".
  loop.schedule.wake(loop.clock, DetectionSchedule::kWakeHold);
  loop.run(1.0);
  EXPECT_GE(loop.rate(1.0), 19.0);
  loop.run(3.0);
  EXPECT_LE(loop.rate(2.0), 2.0);

  // No face, a still picture: a face that turns up without the picture
  // changing enough (a dim one, say) is found within a quarter of a second.
  Loop empty;
  empty.run(3.0);
  empty.faces = {face(0.3f, 0.6f)};
  const double appeared = empty.clock;
  empty.run(1.0);
  ASSERT_FALSE(empty.tracks.tracks.empty());
  double found = 0;
  for (double t : empty.detectedAt) {
    if (t > appeared) {
      found = t - appeared;
      break;
    }
  }
  EXPECT_GT(found, 0.0);
  EXPECT_LE(found, DetectionSchedule::kSearchInterval + 0.06);
  EXPECT_TRUE(empty.tracks.tracks[0].confirmed) << "confirmed at the full rate right after";
}

// A still face, small or faint, that starts walking at any moment of the
// calm interval: the change near its box calls the detector before the face
// has left its gate (0.8 of its height), however little the whole picture
// changes. Sizes in pixels of the 480x270 picture, contrast in levels over
// the grey of 90. Before, it moved up to 1.9 of its height first.
TEST(DetectionSchedule, AStillFaceThatStartsMovingIsDetectedBeforeItLeavesItsGate) {
  struct Case { int size, contrast; } cases[] = {{16, 8}, {12, 12}, {30, 5}, {60, 4}};
  for (const Case& c : cases) {
    for (float speed : {2.0f, 4.0f}) {  // face heights a second
     for (double phase : {0.0, 0.1, 0.2, 0.3, 0.4}) {  // where in the calm interval it starts
      Loop loop;
      float shift = 0;  // pixels
      const auto scene = [&](Loop& l) {
        l.picture = grey(90);
        const int left = 200 + static_cast<int>(shift);
        paintBlock(l.picture, left, 120, c.size, 90 + c.contrast);
        const float half = static_cast<float>(c.size) / 2;
        l.faces = {face((static_cast<float>(left) + half) / kW, 1.0f - (120.0f + half) / kH,
                        static_cast<float>(c.size) / kH)};
      };
      loop.run(3.0 + phase, scene);
      ASSERT_LE(loop.rate(1.0), 2.0) << c.size << " px: not calm";
      const double start = loop.clock;
      const size_t before = loop.detectedAt.size();
      loop.run(0.5, [&](Loop& l) {
        shift = static_cast<float>(l.clock - start) * speed * static_cast<float>(c.size);
        scene(l);
      });
      ASSERT_GT(loop.detectedAt.size(), before);
      const double moved = (loop.detectedAt[before] - start) * speed;
      EXPECT_LE(moved, 0.7) << c.size << " px, contrast " << c.contrast << ", " << speed
                            << " heights a second: detected after it moved " << moved << " of its height";
     }
    }
  }
}

}  // namespace
