#include "fx/tracker/detector_picture.h"

#include "detector/facedetect_cnn.h"

#include <algorithm>

namespace fx {

namespace {

// Where column or row i of the bordered picture comes from in one of n: the
// picture mirrored about its first and last pixel (..., 2, 1, 0, 1, 2, ...).
int mirrored(int i, int n) {
  if (n == 1) return 0;
  const int period = 2 * (n - 1);
  int m = i % period;
  if (m < 0) m += period;
  return m < n ? m : period - m;
}

}  // namespace

DetectorPicture makeDetectorPicture(const std::uint8_t* rgba, int width, int height, int shrink, int border,
                                    const LightLevels* levels, std::vector<std::uint8_t>& bgr) {
  DetectorPicture p;
  p.shrink = std::max(shrink, 1);
  const int w = rgba && width > 0 ? width / p.shrink : 0, h = rgba && height > 0 ? height / p.shrink : 0;
  if (w <= 0 || h <= 0) {
    bgr.clear();
    return p;
  }
  p.border = std::clamp(border, 0, (kFaceDetectMaxSide - std::max(w, h)) / 2);
  p.width = w + 2 * p.border;
  p.height = h + 2 * p.border;
  bgr.resize(static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.height) * 3);
  static const LightLevels kUnchanged;
  const LightLevels& l = levels ? *levels : kUnchanged;
  const std::uint8_t *r = l.table(0), *g = l.table(1), *b = l.table(2), *grey = l.grey() ? l.table(3) : nullptr;
  const int k = p.shrink, area = k * k;
  const std::size_t stride = static_cast<std::size_t>(width) * 4;
  for (int y = 0; y < p.height; ++y) {
    const std::uint8_t* rows = rgba + static_cast<std::size_t>(mirrored(y - p.border, h)) * k * stride;
    std::uint8_t* out = bgr.data() + static_cast<std::size_t>(y) * p.width * 3;
    for (int x = 0; x < p.width; ++x) {
      const int sx = x >= p.border && x < p.border + w ? x - p.border : mirrored(x - p.border, w);
      const std::uint8_t* q = rows + static_cast<std::size_t>(sx) * k * 4;
      if (k == 1) {
        if (grey) {
          out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = grey[LightLevels::lumaOf(q[0], q[1], q[2])];
          continue;
        }
        out[3 * x] = b[q[2]];
        out[3 * x + 1] = g[q[1]];
        out[3 * x + 2] = r[q[0]];
        continue;
      }
      int sum[3] = {0, 0, 0};
      for (int j = 0; j < k; ++j) {
        const std::uint8_t* s = q + static_cast<std::size_t>(j) * stride;
        for (int i = 0; i < k; ++i, s += 4) {
          sum[0] += s[0];
          sum[1] += s[1];
          sum[2] += s[2];
        }
      }
      const int mr = (sum[0] + area / 2) / area, mg = (sum[1] + area / 2) / area, mb = (sum[2] + area / 2) / area;
      if (grey) {
        out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = grey[LightLevels::lumaOf(mr, mg, mb)];
        continue;
      }
      out[3 * x] = b[mb];
      out[3 * x + 1] = g[mg];
      out[3 * x + 2] = r[mr];
    }
  }
  return p;
}

}  // namespace fx
