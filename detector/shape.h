// Activation shapes of the network: batch 1, NHWC, float32.
#pragma once

#include <cstddef>

namespace detector {

struct Shape {
  int h = 0, w = 0, c = 0;
  std::size_t count() const { return static_cast<std::size_t>(h) * w * c; }
  bool operator==(const Shape& o) const { return h == o.h && w == o.w && c == o.c; }
  bool operator!=(const Shape& o) const { return !(*this == o); }
};

/// Output size and leading padding of a window of `kernel` taps with `stride`
/// over `in` samples, TensorFlow's SAME or VALID rule.
struct Window {
  int out = 0;
  int padBefore = 0;
};
inline Window windowFor(int in, int kernel, int stride, int dilation, bool same) {
  const int span = (kernel - 1) * dilation + 1;
  Window w;
  if (same) {
    w.out = (in + stride - 1) / stride;
    const int total = (w.out - 1) * stride + span - in;
    w.padBefore = total > 0 ? total / 2 : 0;
  } else {
    w.out = in >= span ? (in - span) / stride + 1 : 0;
  }
  return w;
}

}  // namespace detector
