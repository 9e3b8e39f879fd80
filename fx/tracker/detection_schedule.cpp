#include "fx/tracker/detection_schedule.h"

#include "fx/tracker/capture_size.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace fx {

namespace {

// A track whose centre would move this fraction of its height within a calm
// interval is followed at the full rate.
constexpr float kMovingFraction = 0.1f;

}  // namespace

void signatureOf(const std::uint8_t* rgba, int width, int height, PictureSignature& out) {
  out.rows = 0;
  out.width = width;
  out.height = height;
  if (!rgba || width < PictureSignature::kColumns || height < 2) return;
  const int columns = PictureSignature::kColumns;
  const int rows = std::clamp(static_cast<int>(std::lround(static_cast<float>(columns) * static_cast<float>(height) /
                                                           static_cast<float>(width))),
                              1, PictureSignature::kMaxRows);
  out.rows = rows;
  const std::size_t stride = static_cast<std::size_t>(width) * 4;
  for (int cy = 0; cy < rows; ++cy) {
    const int y0 = cy * height / rows, y1 = (cy + 1) * height / rows;
    for (int cx = 0; cx < columns; ++cx) {
      const int x0 = cx * width / columns, x1 = (cx + 1) * width / columns;
      unsigned sum = 0, count = 0;
      for (int y = y0; y < y1; y += 2) {
        const std::uint8_t* p = rgba + static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x0) * 4;
        for (int x = x0; x < x1; x += 2, p += 8) {
          // Rec. 601 luma in integers: 77 R + 150 G + 29 B over 256.
          sum += 77u * p[0] + 150u * p[1] + 29u * p[2];
          ++count;
        }
      }
      out.cells[cy * columns + cx] = static_cast<std::uint8_t>(count ? sum / (256u * count) : 0u);
    }
  }
}

namespace {

// The luma level with at most `share` of the signature's cells above it, 0..1.
float levelAbove(const PictureSignature& s, float share) {
  const int n = s.rows * PictureSignature::kColumns;
  if (n <= 0) return -1.0f;
  int histogram[256] = {};
  for (int i = 0; i < n; ++i) ++histogram[s.cells[i]];
  const int above = static_cast<int>(static_cast<float>(n) * share);
  int level = 255, count = histogram[255];
  while (level > 0 && count <= above) count += histogram[--level];
  return static_cast<float>(level) / 255.0f;
}

}  // namespace

float brightLevel(const PictureSignature& s) { return levelAbove(s, 0.05f); }

float peakLevel(const PictureSignature& s) { return levelAbove(s, 0.005f); }

int signatureChange(const PictureSignature& a, const PictureSignature& b) {
  if (a.rows == 0 || a.rows != b.rows || a.width != b.width || a.height != b.height) return 255;
  int most = 0;
  const int n = a.rows * PictureSignature::kColumns;
  for (int i = 0; i < n; ++i) most = std::max(most, std::abs(static_cast<int>(a.cells[i]) - static_cast<int>(b.cells[i])));
  return most;
}

void DetectionSchedule::reset() {
  reference_.rows = 0;
  detectedOnce_ = false;
  lastDetection_ = 0.0;
  fullRateUntil_ = 0.0;
  tracksAsk_ = false;
  anyTracks_ = false;
  haveSettings_ = false;
  intervalScale_ = 1.0f;
  lastReason_ = Reason::Skipped;
}

void DetectionSchedule::wake(double clock, float seconds) {
  fullRateUntil_ = std::max(fullRateUntil_, clock + static_cast<double>(seconds));
}

void DetectionSchedule::noteFrame(double clock, const std::vector<FaceTrack>& tracks, const TrackerSettings& s,
                                  float aspect) {
  if (haveSettings_ && (s.detectSize != detectSize_ || !(s.minConfidence == minConfidence_) || s.maxFaces != maxFaces_)) {
    wake(clock, kWakeHold);
  }
  haveSettings_ = true;
  detectSize_ = s.detectSize;
  // A detection picture larger than "Accurate"'s costs in proportion to its
  // pixels; a still one is detected as much less often.
  const float large = static_cast<float>(s.detectSize) / static_cast<float>(kDetectionSizes[2].size);
  intervalScale_ = large > 1.0f ? large * large : 1.0f;
  minConfidence_ = s.minConfidence;
  maxFaces_ = s.maxFaces;

  tracksAsk_ = false;
  anyTracks_ = false;
  watchedCount_ = 0;
  for (const FaceTrack& t : tracks) {
    if (t.evicted) continue;  // fading out: nothing to follow
    anyTracks_ = true;
    if (watchedCount_ < kMaxWatched) {
      // The box and half of it around: where the face is after a first step.
      watched_[watchedCount_++] = {t.cx - t.w, t.cy - t.h, t.cx + t.w, t.cy + t.h};
    }
    const bool weak = !t.confirmed || t.missedRounds > 0 || t.confidence < s.minConfidence;
    const float reach = kMovingFraction * std::max(t.h, 0.001f);
    const bool moving = std::hypot(t.vx * aspect, t.vy) * kCalmInterval * intervalScale_ > reach ||
                        std::hypot(t.pendingX * aspect, t.pendingY) > reach;
    if (weak || moving) tracksAsk_ = true;
  }
}

int DetectionSchedule::changeNearFaces() const {
  const PictureSignature& a = current_;
  const PictureSignature& b = reference_;
  if (a.rows == 0 || a.rows != b.rows || a.width != b.width || a.height != b.height) return 255;
  const int columns = PictureSignature::kColumns;
  int most = 0;
  for (int i = 0; i < watchedCount_; ++i) {
    const Box& box = watched_[i];
    // Rows of the signature run from the picture's top; boxes' y from its bottom.
    const int c0 = std::clamp(static_cast<int>(std::floor(box.x0 * columns)), 0, columns - 1);
    const int c1 = std::clamp(static_cast<int>(std::floor(box.x1 * columns)), 0, columns - 1);
    const int r0 = std::clamp(static_cast<int>(std::floor((1.0f - box.y1) * a.rows)), 0, a.rows - 1);
    const int r1 = std::clamp(static_cast<int>(std::floor((1.0f - box.y0) * a.rows)), 0, a.rows - 1);
    for (int r = r0; r <= r1; ++r) {
      for (int c = c0; c <= c1; ++c) {
        const int k = r * columns + c;
        most = std::max(most, std::abs(static_cast<int>(a.cells[k]) - static_cast<int>(b.cells[k])));
      }
    }
  }
  return most;
}

bool DetectionSchedule::decide(double clock, const std::uint8_t* rgba, int width, int height) {
  signatureOf(rgba, width, height, current_);
  const bool changed = detectedOnce_ && (signatureChange(current_, reference_) >= kChangeLevels ||
                                         changeNearFaces() >= kFaceChangeLevels);
  if (changed) wake(clock, kChangeHold);
  Reason reason = Reason::Skipped;
  if (!detectedOnce_) {
    reason = Reason::FirstOrWoken;
  } else if (changed) {
    reason = Reason::PictureChanged;
  } else if (clock < fullRateUntil_) {
    reason = Reason::FirstOrWoken;
  } else if (tracksAsk_) {
    reason = Reason::TracksAsked;
  } else if (clock - lastDetection_ >=
             static_cast<double>((anyTracks_ ? kCalmInterval : kSearchInterval) * intervalScale_) - 1e-6) {
    reason = Reason::Interval;
  }
  lastReason_ = reason;
  if (reason == Reason::Skipped) return false;
  reference_ = current_;
  lastDetection_ = clock;
  detectedOnce_ = true;
  return true;
}

}  // namespace fx
