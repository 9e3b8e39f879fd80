// Portable scalar kernels of every operator the face network uses: the ground
// truth that the vector kernels (kernels.h) are checked against. Batch 1,
// NHWC, float32; plain loops, no tricks.
#pragma once

#include "detector/shape.h"

namespace detector {

struct ConvParams {
  int kernelH = 1, kernelW = 1;
  int strideH = 1, strideW = 1;
  int dilationH = 1, dilationW = 1;
  int padTop = 0, padLeft = 0;  ///< zero padding before the first row/column
  bool relu = false;            ///< clamp the result at 0
};

/// Standard convolution; weights [out][kh][kw][in], bias [out] (may be null).
void conv2dRef(const float* in, Shape inShape, const float* weights, const float* bias,
               const ConvParams& p, float* out, Shape outShape);

/// Depthwise convolution; weights [kh][kw][in * multiplier], bias [in * multiplier].
/// Output channel o reads input channel o / multiplier.
void depthwiseConv2dRef(const float* in, Shape inShape, const float* weights, const float* bias,
                        const ConvParams& p, int multiplier, float* out, Shape outShape);

/// out = a + b elementwise over n values (clamped at 0 with relu).
void addRef(const float* a, const float* b, std::size_t n, bool relu, float* out);

/// out = max(in, 0) over n values.
void reluRef(const float* in, std::size_t n, float* out);

/// Zero padding: `in` lands at (top, left, channel offset `front`) of `out`.
void padRef(const float* in, Shape inShape, int top, int left, int front, float* out, Shape outShape);

/// Max pooling; padded taps are ignored.
void maxPool2dRef(const float* in, Shape inShape, const ConvParams& p, float* out, Shape outShape);

/// Bilinear resize. halfPixelCenters: sample at (o + 0.5) * in/out - 0.5;
/// alignCorners: o * (in-1)/(out-1); neither: o * in/out. Taps are clamped to the edge.
/// The two source samples of output sample `o` of a bilinear resize and the
/// weight of the upper one, under the rules of resizeBilinearRef.
struct ResizeTap {
  int lo = 0, hi = 0;
  float frac = 0.0f;
};
ResizeTap resizeTap(int o, int inSize, int outSize, bool alignCorners, bool halfPixelCenters);

void resizeBilinearRef(const float* in, Shape inShape, bool alignCorners, bool halfPixelCenters,
                       float* out, Shape outShape);

}  // namespace detector
