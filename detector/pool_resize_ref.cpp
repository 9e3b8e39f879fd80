// Scalar reference max pooling and bilinear resize.
#include "detector/ops_ref.h"

#include <cmath>
#include <limits>

namespace detector {

void maxPool2dRef(const float* in, Shape inShape, const ConvParams& p, float* out, Shape outShape) {
  for (int oy = 0; oy < outShape.h; ++oy) {
    for (int ox = 0; ox < outShape.w; ++ox) {
      float* dst = out + (static_cast<std::size_t>(oy) * outShape.w + ox) * outShape.c;
      for (int c = 0; c < outShape.c; ++c) {
        float best = -std::numeric_limits<float>::infinity();
        for (int ky = 0; ky < p.kernelH; ++ky) {
          const int iy = oy * p.strideH + ky * p.dilationH - p.padTop;
          if (iy < 0 || iy >= inShape.h) continue;
          for (int kx = 0; kx < p.kernelW; ++kx) {
            const int ix = ox * p.strideW + kx * p.dilationW - p.padLeft;
            if (ix < 0 || ix >= inShape.w) continue;
            const float v = in[(static_cast<std::size_t>(iy) * inShape.w + ix) * inShape.c + c];
            if (v > best) best = v;
          }
        }
        dst[c] = p.relu && best < 0.0f ? 0.0f : best;
      }
    }
  }
}

ResizeTap resizeTap(int o, int inSize, int outSize, bool alignCorners, bool halfPixel) {
  float src;
  if (alignCorners && outSize > 1) {
    src = static_cast<float>(o) * static_cast<float>(inSize - 1) / static_cast<float>(outSize - 1);
  } else {
    const float scale = static_cast<float>(inSize) / static_cast<float>(outSize);
    src = halfPixel ? (static_cast<float>(o) + 0.5f) * scale - 0.5f : static_cast<float>(o) * scale;
  }
  if (src < 0.0f) src = 0.0f;
  ResizeTap t;
  t.lo = static_cast<int>(std::floor(src));
  if (t.lo > inSize - 1) t.lo = inSize - 1;
  t.hi = t.lo + 1 < inSize ? t.lo + 1 : inSize - 1;
  t.frac = src - static_cast<float>(t.lo);
  if (t.frac > 1.0f) t.frac = 1.0f;
  return t;
}

void resizeBilinearRef(const float* in, Shape inShape, bool alignCorners, bool halfPixelCenters,
                       float* out, Shape outShape) {
  for (int oy = 0; oy < outShape.h; ++oy) {
    const ResizeTap ty = resizeTap(oy, inShape.h, outShape.h, alignCorners, halfPixelCenters);
    for (int ox = 0; ox < outShape.w; ++ox) {
      const ResizeTap tx = resizeTap(ox, inShape.w, outShape.w, alignCorners, halfPixelCenters);
      const float* a = in + (static_cast<std::size_t>(ty.lo) * inShape.w + tx.lo) * inShape.c;
      const float* b = in + (static_cast<std::size_t>(ty.lo) * inShape.w + tx.hi) * inShape.c;
      const float* c = in + (static_cast<std::size_t>(ty.hi) * inShape.w + tx.lo) * inShape.c;
      const float* d = in + (static_cast<std::size_t>(ty.hi) * inShape.w + tx.hi) * inShape.c;
      float* dst = out + (static_cast<std::size_t>(oy) * outShape.w + ox) * outShape.c;
      for (int ch = 0; ch < outShape.c; ++ch) {
        const float top = a[ch] + (b[ch] - a[ch]) * tx.frac;
        const float bottom = c[ch] + (d[ch] - c[ch]) * tx.frac;
        dst[ch] = top + (bottom - top) * ty.frac;
      }
    }
  }
}

}  // namespace detector
