// Scalar reference add, relu and zero padding.
#include "detector/ops_ref.h"

#include <algorithm>

namespace detector {

void addRef(const float* a, const float* b, std::size_t n, bool relu, float* out) {
  for (std::size_t i = 0; i < n; ++i) {
    const float s = a[i] + b[i];
    out[i] = relu && s < 0.0f ? 0.0f : s;
  }
}

void reluRef(const float* in, std::size_t n, float* out) {
  for (std::size_t i = 0; i < n; ++i) out[i] = in[i] < 0.0f ? 0.0f : in[i];
}

void padRef(const float* in, Shape inShape, int top, int left, int front, float* out, Shape outShape) {
  std::fill(out, out + outShape.count(), 0.0f);
  for (int y = 0; y < inShape.h; ++y) {
    for (int x = 0; x < inShape.w; ++x) {
      const float* src = in + (static_cast<std::size_t>(y) * inShape.w + x) * inShape.c;
      float* dst = out + (static_cast<std::size_t>(y + top) * outShape.w + (x + left)) * outShape.c + front;
      std::copy(src, src + inShape.c, dst);
    }
  }
}

}  // namespace detector
