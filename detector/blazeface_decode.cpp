#include "detector/blazeface_decode.h"

#include <algorithm>
#include <cmath>

namespace detector {

float scoreOfLogit(float logit) {
  const float x = logit < -100.0f ? -100.0f : (logit > 100.0f ? 100.0f : logit);
  return 1.0f / (1.0f + std::exp(-x));
}

void decodeCells(const float* scores, Shape scoreShape, const float* boxes, float minScore,
                 std::vector<RawFace>& out) {
  out.clear();
  if (!scores || !boxes) return;
  for (int y = 0; y < scoreShape.h; ++y) {
    for (int x = 0; x < scoreShape.w; ++x) {
      const std::size_t cell = static_cast<std::size_t>(y) * scoreShape.w + x;
      const float score = scoreOfLogit(scores[cell]);
      if (!(score >= minScore)) continue;
      const float* r = boxes + cell * 16;
      const float ax = (static_cast<float>(x) + 0.5f) * kAnchorStride;
      const float ay = (static_cast<float>(y) + 0.5f) * kAnchorStride;
      RawFace f;
      f.score = score;
      f.cx = ax + r[0];
      f.cy = ay + r[1];
      f.w = r[2];
      f.h = r[3];
      for (int k = 0; k < 6; ++k) {
        f.keypoints[2 * k] = ax + r[4 + 2 * k];
        f.keypoints[2 * k + 1] = ay + r[5 + 2 * k];
      }
      if (f.w > 0.0f && f.h > 0.0f) out.push_back(f);
    }
  }
}

float iouOf(const RawFace& a, const RawFace& b) {
  const float ix = std::min(a.cx + a.w * 0.5f, b.cx + b.w * 0.5f) - std::max(a.cx - a.w * 0.5f, b.cx - b.w * 0.5f);
  const float iy = std::min(a.cy + a.h * 0.5f, b.cy + b.h * 0.5f) - std::max(a.cy - a.h * 0.5f, b.cy - b.h * 0.5f);
  if (ix <= 0.0f || iy <= 0.0f) return 0.0f;
  const float inter = ix * iy;
  const float uni = a.w * a.h + b.w * b.h - inter;
  return uni > 0.0f ? inter / uni : 0.0f;
}

void mergeOverlapping(std::vector<RawFace>& candidates, float iouThreshold, std::vector<RawFace>& merged,
                      std::vector<unsigned char>& scratch) {
  merged.clear();
  // std::sort does not allocate; ties are broken by position so the order is repeatable.
  std::sort(candidates.begin(), candidates.end(), [](const RawFace& a, const RawFace& b) {
    if (a.score != b.score) return a.score > b.score;
    if (a.cy != b.cy) return a.cy < b.cy;
    return a.cx < b.cx;
  });
  scratch.assign(candidates.size(), 0);  // 1 = already merged into an earlier face
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    if (scratch[i]) continue;
    const RawFace& best = candidates[i];
    double weight = 0.0, cx = 0.0, cy = 0.0, w = 0.0, h = 0.0, kp[12] = {};
    for (std::size_t j = i; j < candidates.size(); ++j) {
      if (scratch[j]) continue;
      const RawFace& c = candidates[j];
      if (j != i && !(iouOf(best, c) > iouThreshold)) continue;
      scratch[j] = 1;
      const double s = c.score;
      weight += s;
      cx += s * c.cx;
      cy += s * c.cy;
      w += s * c.w;
      h += s * c.h;
      for (int k = 0; k < 12; ++k) kp[k] += s * c.keypoints[k];
    }
    if (!(weight > 0.0)) {  // scores that underflowed to 0: keep the best face as it is
      merged.push_back(best);
      continue;
    }
    RawFace out;
    out.score = best.score;
    out.cx = static_cast<float>(cx / weight);
    out.cy = static_cast<float>(cy / weight);
    out.w = static_cast<float>(w / weight);
    out.h = static_cast<float>(h / weight);
    for (int k = 0; k < 12; ++k) out.keypoints[k] = static_cast<float>(kp[k] / weight);
    merged.push_back(out);
  }
}

}  // namespace detector
