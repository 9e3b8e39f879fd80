#include "detector/facedetect_cnn.h"

#include "detector/blazeface_decode.h"
#include "detector/embedded_model.h"
#include "detector/network.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace detector {

namespace {

struct Detector {
  Network network;
  std::vector<RawFace> candidates;
  std::vector<RawFace> faces;
  std::vector<unsigned char> mergeScratch;
};

// Built on first use. Not freed at exit: detection threads of the host's
// plugin instances may still be inside it while the process exits. The
// plugin frees it when it is deinitialised with every such thread ended.
Detector* gDetector = nullptr;
bool gDetectorFailed = false;

Detector* sharedDetector() {
  if (!gDetector && !gDetectorFailed) {
    auto d = std::make_unique<Detector>();
    if (d->network.init(embeddedModelData(), embeddedModelSize(), nullptr)) {
      gDetector = d.release();
    } else {
      gDetectorFailed = true;
    }
  }
  return gDetector;
}

std::int16_t toInt16(float v) {
  if (!(v > -32768.0f)) return -32768;  // also NaN
  if (v > 32767.0f) return 32767;
  return static_cast<std::int16_t>(std::lround(v));
}

int roundUp32(int v) { return (v + 31) / 32 * 32; }

// Network input: RGB scaled to -1..1; the padding right and below is 0 (mid grey).
void fillInput(const unsigned char* bgr, int width, int height, int step, float* input, int netW, int netH) {
  std::memset(input, 0, sizeof(float) * 3 * static_cast<std::size_t>(netW) * static_cast<std::size_t>(netH));
  const float scale = 1.0f / 127.5f;
  for (int y = 0; y < height; ++y) {
    const unsigned char* src = bgr + static_cast<std::size_t>(y) * static_cast<std::size_t>(step);
    float* dst = input + static_cast<std::size_t>(y) * netW * 3;
    for (int x = 0; x < width; ++x) {
      dst[3 * x] = src[3 * x + 2] * scale - 1.0f;
      dst[3 * x + 1] = src[3 * x + 1] * scale - 1.0f;
      dst[3 * x + 2] = src[3 * x] * scale - 1.0f;
    }
  }
}

void writeFace(const RawFace& f, std::int16_t* record) {
  record[0] = toInt16(f.score * 100.0f);
  record[1] = toInt16(f.cx - f.w * 0.5f);
  record[2] = toInt16(f.cy - f.h * 0.5f);
  record[3] = toInt16(f.w);
  record[4] = toInt16(f.h);
  const float* k = f.keypoints;
  // Points 0 and 1: the eyes in the model's order (smaller x first for an
  // upright face; kept unsorted so a rolled head keeps its angle). Point 2:
  // the nose tip. The model has no mouth corners: they are estimated as the
  // mouth centre (keypoint 3) minus and plus 0.41 times the eye-to-eye vector.
  const float ex = k[2] - k[0], ey = k[3] - k[1];
  const float points[10] = {k[0], k[1], k[2], k[3], k[4], k[5],
                            k[6] - 0.41f * ex, k[7] - 0.41f * ey, k[6] + 0.41f * ex, k[7] + 0.41f * ey};
  for (int i = 0; i < 10; ++i) record[5 + i] = toInt16(points[i]);
  record[15] = 0;
}

}  // namespace

bool useKernelPath(KernelPath path) {
  Detector* d = sharedDetector();
  return d && d->network.setKernelPath(path);
}

void releaseSharedDetector() {
  delete gDetector;
  gDetector = nullptr;
}

KernelPath activeKernelPath() {
  Detector* d = sharedDetector();
  return d ? d->network.kernelPath() : KernelPath::Reference;
}

int* detectUnlessCancelled(unsigned char* result_buffer, unsigned char* bgr, int width, int height, int step,
                           const std::atomic<bool>* cancel) {
  if (!result_buffer || !bgr || width <= 0 || height <= 0 || width > kFaceDetectMaxSide ||
      height > kFaceDetectMaxSide || step < 3 * width) {
    return nullptr;
  }
  Detector* d = sharedDetector();
  if (!d) return nullptr;
  const int netW = roundUp32(width), netH = roundUp32(height);
  float* input = d->network.prepare(netH, netW);
  if (!input) return nullptr;
  fillInput(bgr, width, height, step, input, netW, netH);
  if (!d->network.run(cancel)) return nullptr;

  Shape scoreShape, boxShape;
  const float* scores = d->network.scores(scoreShape);
  const float* boxes = d->network.boxes(boxShape);
  decodeCells(scores, scoreShape, boxes, kReportFloor, d->candidates);
  mergeOverlapping(d->candidates, kMergeIou, d->faces, d->mergeScratch);

  const int count = static_cast<int>(d->faces.size() < static_cast<std::size_t>(kFaceDetectMaxFaces)
                                         ? d->faces.size()
                                         : static_cast<std::size_t>(kFaceDetectMaxFaces));
  std::memcpy(result_buffer, &count, sizeof count);
  for (int i = 0; i < count; ++i) {
    std::int16_t record[16];
    writeFace(d->faces[static_cast<std::size_t>(i)], record);
    std::memcpy(result_buffer + 4 + static_cast<std::size_t>(i) * sizeof record, record, sizeof record);
  }
  return reinterpret_cast<int*>(result_buffer);
}

}  // namespace detector

int* facedetect_cnn(unsigned char* result_buffer, unsigned char* bgr, int width, int height, int step) {
  return detector::detectUnlessCancelled(result_buffer, bgr, width, height, step, nullptr);
}
