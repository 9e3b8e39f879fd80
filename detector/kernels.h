// The vector kernels behind one interface: a table of functions per
// instruction set (kernels_sse2.cpp, kernels_avx2.cpp; a NEON file would be
// one more table). Batch 1, NHWC, float32, like the reference in ops_ref.h.
// Private to the detector: the network picks a table once and runs it.
#pragma once

#include "detector/kernel_path.h"
#include "detector/ops_ref.h"
#include "detector/shape.h"

#include <cstddef>
#include <vector>

namespace detector {

/// Floats every kernel may read past the end of an input or scratch buffer
/// (a whole vector of the widest set, from the last element). Buffers handed
/// to the kernels carry at least this much spare.
constexpr std::size_t kKernelSlackFloats = 16;

/// out[m][n] = epilogue(sum_k a[m][k] * w[k][n] + bias[n]) for m < `m`, n < `n`:
/// a 1x1 convolution (a = the input pixels) or an unfolded one (a = patches).
/// The epilogue clamps at 0 (reluBefore), adds residual[m][n] for
/// n < residualChannels (a narrower residual acts as zero padded), clamps again (reluAfter).
struct GemmArgs {
  const float* a = nullptr;
  std::size_t lda = 0;  ///< floats from one row of `a` to the next
  int m = 0, k = 0, n = 0;
  const float* packed = nullptr;  ///< weights and bias from packGemmWeights for this set's panel
  float* out = nullptr;
  std::size_t ldo = 0;
  const float* residual = nullptr;  ///< may be null
  std::size_t ldr = 0;
  int residualChannels = 0;
  bool reluBefore = false, reluAfter = false;
};

/// Depthwise convolution, multiplier 1, output rows [rowBegin, rowEnd) only;
/// `out` points at the first of them.
struct DepthwiseArgs {
  const float* in = nullptr;
  Shape inShape, outShape;
  const float* weights = nullptr;  ///< packDepthwiseWeights: [kh * kw][channels padded], bias after
  int channelStride = 0;           ///< padded channel count of `weights`
  ConvParams conv;                 ///< padTop/padLeft set, relu applied
  int rowBegin = 0, rowEnd = 0;
  float* out = nullptr;
};

struct KernelSet {
  KernelPath path = KernelPath::Reference;
  int gemmPanel = 0;  ///< output channels per packed weight panel (twice the vector width)
  void (*gemm)(const GemmArgs& args) = nullptr;
  void (*depthwise)(const DepthwiseArgs& args) = nullptr;
  void (*add)(const float* a, const float* b, std::size_t n, bool relu, float* out) = nullptr;
  void (*relu)(const float* in, std::size_t n, float* out) = nullptr;
  void (*maxPool)(const float* in, Shape inShape, const ConvParams& p, float* out, Shape outShape) = nullptr;
  void (*resizeBilinear)(const float* in, Shape inShape, bool alignCorners, bool halfPixelCenters, float* out,
                         Shape outShape) = nullptr;
};

/// The table of a vector path, or null for Reference and for a path this
/// processor cannot run.
const KernelSet* kernelSet(KernelPath path);

/// The tables (kernels_<set>.cpp, built for their processor family only);
/// use only through kernelSet().
extern const KernelSet kKernelsSse2;
extern const KernelSet kKernelsAvx2;
extern const KernelSet kKernelsNeon;

/// Packs a convolution's weights [n][k] (the reference layout, k running over
/// kernel rows, columns and input channels) and bias [n] into panels of
/// `panel` output channels: per panel its bias, then k rows of the panel's
/// weights, zero padded. A last remainder of at most panel / 2 channels gets
/// a half-width panel.
void packGemmWeights(const float* weights, const float* bias, int n, int k, int panel, std::vector<float>& packed);

/// Pads depthwise weights [taps][channels] and bias to `channelStride`
/// channels with zeros: [taps][channelStride], then the bias.
void packDepthwiseWeights(const float* weights, const float* bias, int taps, int channels, int channelStride,
                          std::vector<float>& packed);

}  // namespace detector
