#include "fx/tracker/detector_adapter.h"

#include "detector/facedetect_cnn.h"
#include "fx/tracker/detector_picture.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace fx {

namespace {

// A box cut by the picture's edge: kept when at least this part of it lies
// inside (a box further out is the mirror image of something inside)...
constexpr float kMinInside = 0.45f;
// ...and its score raised for the part the CNN saw mirrored: divided by
// 1 - kHiddenWeight x the part outside (x 1.67 for a face half out); at the
// top or bottom only with at least kEndsRaisedFrom of it out.
constexpr float kHiddenWeight = 0.8f;
constexpr float kEndsRaisedFrom = 0.3f;
// A face of the large-face pass that overlaps one of the first pass this
// much is the same face: the better score of the two is kept.
constexpr float kSameFaceIou = 0.3f;

// Appends the detector's records for picture `p` of a width x height picture.
void appendDetections(const std::uint8_t* resultBuffer, int width, int height, const DetectorPicture& p,
                      std::vector<FaceDetection>& detections) {
  if (!resultBuffer || width <= 0 || height <= 0) return;
  std::int32_t n = 0;
  std::memcpy(&n, resultBuffer, sizeof n);
  if (n > kMaxDetections) n = kMaxDetections;
  const float W = static_cast<float>(width), H = static_cast<float>(height), k = static_cast<float>(p.shrink);
  const auto px = [&](std::int16_t v) { return static_cast<float>(v - p.border) * k; };
  for (std::int32_t i = 0; i < n; ++i) {
    std::int16_t r[16];
    std::memcpy(r, resultBuffer + 4 + static_cast<std::size_t>(i) * sizeof r, sizeof r);
    const float x = px(r[1]), y = px(r[2]), bw = r[3] * k, bh = r[4] * k;
    if (bh <= 1.0f || bw <= 1.0f) continue;
    FaceDetection d;
    d.confidence = static_cast<float>(r[0]) / 100.0f;
    if (p.border > 0) {
      const float inX = std::max(std::min(x + bw, W) - std::max(x, 0.0f), 0.0f) / bw;
      const float inY = std::max(std::min(y + bh, H) - std::max(y, 0.0f), 0.0f) / bh;
      const float inside = inX * inY;
      if (inside < kMinInside) continue;
      // Mirrored about a side edge a face shows its other half, as faces
      // are; about the top or bottom it shows a forehead or chin where eyes
      // or a mouth would be, and there the mirror makes faces of what is no
      // face (a map, a shirt's hem) of a strip along the edge: a box cut
      // there is raised only when much of it is out. About a corner the
      // mirror shows one quarter four times over: not raised.
      if (inY == 1.0f || (inX == 1.0f && 1.0f - inside >= kEndsRaisedFrom)) {
        d.confidence = std::min(1.0f, d.confidence / (1.0f - kHiddenWeight * (1.0f - inside)));
      }
    }
    d.x0 = x / W;
    d.y0 = 1.0f - (y + bh) / H;
    d.x1 = (x + bw) / W;
    d.y1 = 1.0f - y / H;
    for (int j = 0; j < 5; ++j) {
      d.landmarks[2 * j] = px(r[5 + 2 * j]) / W;
      d.landmarks[2 * j + 1] = 1.0f - px(r[6 + 2 * j]) / H;
    }
    detections.push_back(d);
  }
}

float iou(const FaceDetection& a, const FaceDetection& b) {
  const float w = std::min(a.x1, b.x1) - std::max(a.x0, b.x0), h = std::min(a.y1, b.y1) - std::max(a.y0, b.y0);
  if (!(w > 0.0f) || !(h > 0.0f)) return 0.0f;
  const float inter = w * h;
  return inter / ((a.x1 - a.x0) * (a.y1 - a.y0) + (b.x1 - b.x0) * (b.y1 - b.y0) - inter);
}

// A face found by both passes keeps the box of the pass that sees it at the
// detector's best size: the first pass's up to kFinePassLimit pixels high
// (its box is the finer), the large-face pass's above. Choosing by score
// instead would switch between the two boxes from one picture to the next
// and make the box jitter.

// Detections [first, end) come from the large-face pass of a picture
// `height` pixels high: each that is a face of the first pass too is merged
// into it (the better score, the box as kFinePassLimit says), and goes.
void mergeLargeFaces(std::vector<FaceDetection>& detections, std::size_t first, int height) {
  std::size_t kept = first;
  for (std::size_t i = first; i < detections.size(); ++i) {
    const FaceDetection c = detections[i];
    bool same = false;
    for (std::size_t j = 0; j < first && !same; ++j) {
      FaceDetection& f = detections[j];
      if (iou(f, c) > kSameFaceIou) {
        same = true;
        const float confidence = std::max(f.confidence, c.confidence);
        if ((c.y1 - c.y0) * static_cast<float>(height) > kFinePassLimit) f = c;
        f.confidence = confidence;
      }
    }
    if (!same) detections[kept++] = c;
  }
  detections.resize(kept);
}

// A box that lies mostly inside a much larger one that scores at least as
// well is part of that face, found at a finer scale than the face itself:
// it goes.
bool isPartOf(const FaceDetection& part, const FaceDetection& face) {
  return face.confidence >= part.confidence && isPartOfFace(part, face.x0, face.y0, face.x1, face.y1);
}

// Drops the parts of faces from a list sorted best first.
void dropPartsOfFaces(std::vector<FaceDetection>& detections) {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < detections.size(); ++i) {
    bool part = false;
    for (std::size_t j = 0; j < kept && !part; ++j) part = isPartOf(detections[i], detections[j]);
    if (!part) detections[kept++] = detections[i];
  }
  detections.resize(kept);
}

// Runs the detector on `bgr` (picture `p`) and appends its faces; the real
// one gives up between layers once `cancel` reads true.
void runPass(DetectorFunction detector, const std::atomic<bool>* cancel, std::uint8_t* resultBuffer,
             std::vector<std::uint8_t>& bgr, const DetectorPicture& p, int width, int height,
             std::vector<FaceDetection>& detections) {
  if (p.width <= 0) return;
  const int* found = detector ? detector(resultBuffer, bgr.data(), p.width, p.height, 3 * p.width)
                              : detector::detectUnlessCancelled(resultBuffer, bgr.data(), p.width, p.height,
                                                                3 * p.width, cancel);
  if (found) appendDetections(resultBuffer, width, height, p, detections);
}

bool isSet(const std::atomic<bool>* flag) { return flag && flag->load(); }

}  // namespace

void convertDetections(const std::uint8_t* resultBuffer, int width, int height,
                       std::vector<FaceDetection>& detections, int border) {
  detections.clear();
  DetectorPicture p;
  p.border = border;
  appendDetections(resultBuffer, width, height, p, detections);
}

bool detectFaces(const std::uint8_t* pixels, int width, int height, std::vector<std::uint8_t>& bgr,
                 std::uint8_t* resultBuffer, std::vector<FaceDetection>& detections, float& milliseconds,
                 const std::atomic<bool>* cancel, DetectorFunction detector, const DetectionPrep& prep) {
  detections.clear();
  const DetectorPicture fine = makeDetectorPicture(pixels, width, height, 1, prep.border, prep.levels, bgr);

  using Clock = std::chrono::steady_clock;
  const Clock::time_point t0 = Clock::now();
  bool cancelled = false;
  if (fine.width > 0) {
    const DetectorTurn turn(detectorLock(), cancel);
    cancelled = !turn.held();
    if (!cancelled) {
      runPass(detector, cancel, resultBuffer, bgr, fine, width, height, detections);
      if (prep.largeFaceShrink > 1 && !isSet(cancel)) {
        const std::size_t first = detections.size();
        const DetectorPicture coarse =
            makeDetectorPicture(pixels, width, height, prep.largeFaceShrink, prep.border, prep.levels, bgr);
        runPass(detector, cancel, resultBuffer, bgr, coarse, width, height, detections);
        mergeLargeFaces(detections, first, height);
      }
      // Cancelled meanwhile: the list may lack a pass; nobody waits for it.
      if (isSet(cancel)) {
        cancelled = true;
        detections.clear();
      }
    }
  }
  milliseconds = static_cast<float>(std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - t0).count()) /
                 1000000.0f;

  // Best first (scores raised at the edges, two passes), ties in reading
  // order; then without the parts of faces.
  std::sort(detections.begin(), detections.end(), [](const FaceDetection& a, const FaceDetection& b) {
    if (a.confidence != b.confidence) return a.confidence > b.confidence;
    if (a.y1 != b.y1) return a.y1 > b.y1;
    return a.x0 < b.x0;
  });
  dropPartsOfFaces(detections);
  if (detections.size() > static_cast<std::size_t>(kMaxDetections)) detections.resize(kMaxDetections);
  return !cancelled;
}

}  // namespace fx
