#include "fx/tracker/detector_adapter.h"

#include "detector/facedetect_cnn.h"

#include <chrono>
#include <cstring>

namespace fx {

void convertDetections(const std::uint8_t* resultBuffer, int width, int height,
                       std::vector<FaceDetection>& detections) {
  detections.clear();
  if (!resultBuffer) return;
  std::int32_t n = 0;
  std::memcpy(&n, resultBuffer, sizeof n);
  if (n > kMaxDetections) n = kMaxDetections;
  if (n <= 0) return;
  const float W = static_cast<float>(width);
  const float H = static_cast<float>(height);
  for (std::int32_t i = 0; i < n; ++i) {
    std::int16_t r[16];
    std::memcpy(r, resultBuffer + 4 + static_cast<std::size_t>(i) * sizeof r, sizeof r);
    const float x = r[1], y = r[2], bw = r[3], bh = r[4];
    if (bh <= 1.0f || bw <= 1.0f) continue;
    FaceDetection d;
    d.confidence = static_cast<float>(r[0]) / 100.0f;
    d.x0 = x / W;
    d.y0 = 1.0f - (y + bh) / H;
    d.x1 = (x + bw) / W;
    d.y1 = 1.0f - y / H;
    for (int j = 0; j < 5; ++j) {
      d.landmarks[2 * j] = static_cast<float>(r[5 + 2 * j]) / W;
      d.landmarks[2 * j + 1] = 1.0f - static_cast<float>(r[6 + 2 * j]) / H;
    }
    detections.push_back(d);
  }
}

bool detectFaces(const std::uint8_t* pixels, int width, int height, std::vector<std::uint8_t>& bgr,
                 std::uint8_t* resultBuffer, std::vector<FaceDetection>& detections, float& milliseconds,
                 const std::atomic<bool>* cancel, DetectorFunction detector, const LightLevels* levels) {
  const std::size_t count = width > 0 && height > 0 ? static_cast<std::size_t>(width) * static_cast<std::size_t>(height) : 0;
  bgr.resize(count * 3);
  if (levels && pixels) {
    const std::uint8_t *r = levels->table(0), *g = levels->table(1), *b = levels->table(2);
    for (std::size_t i = 0; i < count; ++i) {
      bgr[3 * i] = b[pixels[4 * i + 2]];
      bgr[3 * i + 1] = g[pixels[4 * i + 1]];
      bgr[3 * i + 2] = r[pixels[4 * i]];
    }
  } else {
    for (std::size_t i = 0; i < count && pixels; ++i) {
      bgr[3 * i] = pixels[4 * i + 2];
      bgr[3 * i + 1] = pixels[4 * i + 1];
      bgr[3 * i + 2] = pixels[4 * i];
    }
  }

  using Clock = std::chrono::steady_clock;
  const Clock::time_point t0 = Clock::now();
  int* result = nullptr;
  bool cancelled = false;
  if (pixels && count > 0) {
    const DetectorTurn turn(detectorLock(), cancel);
    cancelled = !turn.held();
    if (!cancelled) result = (detector ? detector : facedetect_cnn)(resultBuffer, bgr.data(), width, height, 3 * width);
  }
  milliseconds = static_cast<float>(std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - t0).count()) /
                 1000000.0f;

  detections.clear();
  if (result) convertDetections(resultBuffer, width, height, detections);
  return !cancelled;
}

}  // namespace fx
