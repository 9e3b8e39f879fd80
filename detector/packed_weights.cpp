// Weight layouts of the vector kernels, made once per network.
#include "detector/kernels.h"

#include <algorithm>

namespace detector {

void packGemmWeights(const float* weights, const float* bias, int n, int k, int panel, std::vector<float>& packed) {
  packed.clear();
  const int half = panel / 2;
  for (int n0 = 0; n0 < n;) {
    const int width = n - n0 > half ? panel : half;
    const std::size_t at = packed.size();
    packed.resize(at + static_cast<std::size_t>(k + 1) * width, 0.0f);
    float* dst = packed.data() + at;
    const int valid = std::min(width, n - n0);
    for (int j = 0; j < valid; ++j) dst[j] = bias ? bias[n0 + j] : 0.0f;
    for (int kk = 0; kk < k; ++kk) {
      float* row = dst + static_cast<std::size_t>(kk + 1) * width;
      for (int j = 0; j < valid; ++j) row[j] = weights[static_cast<std::size_t>(n0 + j) * k + kk];
    }
    n0 += width;
  }
}

void packDepthwiseWeights(const float* weights, const float* bias, int taps, int channels, int channelStride,
                          std::vector<float>& packed) {
  packed.assign(static_cast<std::size_t>(taps + 1) * channelStride + kKernelSlackFloats, 0.0f);
  for (int t = 0; t < taps; ++t) {
    std::copy(weights + static_cast<std::size_t>(t) * channels, weights + static_cast<std::size_t>(t + 1) * channels,
              packed.begin() + static_cast<long>(t) * channelStride);
  }
  if (bias) std::copy(bias, bias + channels, packed.begin() + static_cast<long>(taps) * channelStride);
}

}  // namespace detector
