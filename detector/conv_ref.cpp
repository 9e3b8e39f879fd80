// Scalar reference convolutions.
#include "detector/ops_ref.h"

namespace detector {

void conv2dRef(const float* in, Shape inShape, const float* weights, const float* bias,
               const ConvParams& p, float* out, Shape outShape) {
  const int inC = inShape.c;
  for (int oy = 0; oy < outShape.h; ++oy) {
    for (int ox = 0; ox < outShape.w; ++ox) {
      float* dst = out + (static_cast<std::size_t>(oy) * outShape.w + ox) * outShape.c;
      for (int oc = 0; oc < outShape.c; ++oc) {
        float sum = bias ? bias[oc] : 0.0f;
        for (int ky = 0; ky < p.kernelH; ++ky) {
          const int iy = oy * p.strideH + ky * p.dilationH - p.padTop;
          if (iy < 0 || iy >= inShape.h) continue;
          for (int kx = 0; kx < p.kernelW; ++kx) {
            const int ix = ox * p.strideW + kx * p.dilationW - p.padLeft;
            if (ix < 0 || ix >= inShape.w) continue;
            const float* src = in + (static_cast<std::size_t>(iy) * inShape.w + ix) * inC;
            const float* w = weights + ((static_cast<std::size_t>(oc) * p.kernelH + ky) * p.kernelW + kx) * inC;
            for (int ic = 0; ic < inC; ++ic) sum += src[ic] * w[ic];
          }
        }
        dst[oc] = p.relu && sum < 0.0f ? 0.0f : sum;
      }
    }
  }
}

void depthwiseConv2dRef(const float* in, Shape inShape, const float* weights, const float* bias,
                        const ConvParams& p, int multiplier, float* out, Shape outShape) {
  for (int oy = 0; oy < outShape.h; ++oy) {
    for (int ox = 0; ox < outShape.w; ++ox) {
      float* dst = out + (static_cast<std::size_t>(oy) * outShape.w + ox) * outShape.c;
      for (int oc = 0; oc < outShape.c; ++oc) {
        const int ic = oc / multiplier;
        float sum = bias ? bias[oc] : 0.0f;
        for (int ky = 0; ky < p.kernelH; ++ky) {
          const int iy = oy * p.strideH + ky * p.dilationH - p.padTop;
          if (iy < 0 || iy >= inShape.h) continue;
          for (int kx = 0; kx < p.kernelW; ++kx) {
            const int ix = ox * p.strideW + kx * p.dilationW - p.padLeft;
            if (ix < 0 || ix >= inShape.w) continue;
            const float v = in[(static_cast<std::size_t>(iy) * inShape.w + ix) * inShape.c + ic];
            sum += v * weights[(static_cast<std::size_t>(ky) * p.kernelW + kx) * outShape.c + oc];
          }
        }
        dst[oc] = p.relu && sum < 0.0f ? 0.0f : sum;
      }
    }
  }
}

}  // namespace detector
