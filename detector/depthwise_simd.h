// Depthwise convolution over a vector type S (see gemm_simd.h), multiplier 1.
// Vectors run along the channels; a channel block walks a chunk of columns
// with its 3 x 3 weights held in registers. Taps outside the picture are
// skipped (zero padding), so only border pixels take the general loop.
#pragma once

#include "detector/kernels.h"

namespace detector {
namespace simd {

template <class S>
typename S::V depthwisePixelGeneral(const DepthwiseArgs& d, const float* bias, int oy, int ox, int c) {
  const ConvParams& p = d.conv;
  const int inW = d.inShape.w, inH = d.inShape.h, inC = d.inShape.c;
  typename S::V acc = S::load(bias + c);
  for (int ky = 0; ky < p.kernelH; ++ky) {
    const int iy = oy * p.strideH + ky * p.dilationH - p.padTop;
    if (iy < 0 || iy >= inH) continue;
    for (int kx = 0; kx < p.kernelW; ++kx) {
      const int ix = ox * p.strideW + kx * p.dilationW - p.padLeft;
      if (ix < 0 || ix >= inW) continue;
      const float* src = d.in + (static_cast<std::size_t>(iy) * inW + ix) * inC + c;
      const float* w = d.weights + static_cast<std::size_t>(ky * p.kernelW + kx) * d.channelStride + c;
      acc = S::fmadd(S::load(src), S::load(w), acc);
    }
  }
  return acc;
}

template <class S>
void depthwise(const DepthwiseArgs& d) {
  using V = typename S::V;
  constexpr int N = S::N;
  // Columns per chunk: three input rows of a chunk stay in L1 while every
  // channel block passes over them.
  constexpr int kChunk = 64;
  const ConvParams& p = d.conv;
  const int inW = d.inShape.w, inH = d.inShape.h, C = d.inShape.c;
  const int outW = d.outShape.w;
  const float* bias = d.weights + static_cast<std::size_t>(p.kernelH * p.kernelW) * d.channelStride;
  const bool is3x3 = p.kernelH == 3 && p.kernelW == 3;
  // Columns whose taps all lie inside the row: [xBegin, xEnd).
  int xBegin = 0;
  while (xBegin < outW && xBegin * p.strideW - p.padLeft < 0) ++xBegin;
  int xEnd = outW;
  while (xEnd > xBegin && (xEnd - 1) * p.strideW - p.padLeft + (p.kernelW - 1) * p.dilationW >= inW) --xEnd;
  const V zero = S::zero();
  const std::size_t inRow = static_cast<std::size_t>(inW) * C;
  const std::size_t tapStep = static_cast<std::size_t>(p.dilationW) * C;

  for (int oy = d.rowBegin; oy < d.rowEnd; ++oy) {
    float* outRow = d.out + static_cast<std::size_t>(oy - d.rowBegin) * outW * C;
    const int iy0 = oy * p.strideH - p.padTop;
    const bool rowsInside = iy0 >= 0 && iy0 + (p.kernelH - 1) * p.dilationH < inH;
    for (int x0 = 0; x0 < outW; x0 += kChunk) {
      const int x1 = x0 + kChunk < outW ? x0 + kChunk : outW;
      for (int c = 0; c < C; c += N) {
        const int lanes = C - c < N ? C - c : N;
        auto put = [&](int ox, V v) {
          if (p.relu) v = S::max(v, zero);
          if (lanes == N) {
            S::store(outRow + static_cast<std::size_t>(ox) * C + c, v);
          } else {
            S::storePartial(outRow + static_cast<std::size_t>(ox) * C + c, v, lanes);
          }
        };
        if (!(is3x3 && rowsInside)) {
          for (int ox = x0; ox < x1; ++ox) put(ox, depthwisePixelGeneral<S>(d, bias, oy, ox, c));
          continue;
        }
        const float* w = d.weights + c;
        const std::size_t ws = static_cast<std::size_t>(d.channelStride);
        const V w0 = S::load(w), w1 = S::load(w + ws), w2 = S::load(w + 2 * ws);
        const V w3 = S::load(w + 3 * ws), w4 = S::load(w + 4 * ws), w5 = S::load(w + 5 * ws);
        const V w6 = S::load(w + 6 * ws), w7 = S::load(w + 7 * ws), w8 = S::load(w + 8 * ws);
        const V b = S::load(bias + c);
        const float* r0 = d.in + static_cast<std::size_t>(iy0) * inRow + c;
        const float* r1 = r0 + static_cast<std::size_t>(p.dilationH) * inRow;
        const float* r2 = r1 + static_cast<std::size_t>(p.dilationH) * inRow;
        const int a = x0 > xBegin ? x0 : xBegin;
        const int e = x1 < xEnd ? x1 : xEnd;
        for (int ox = x0; ox < x1 && ox < a; ++ox) put(ox, depthwisePixelGeneral<S>(d, bias, oy, ox, c));
        for (int ox = a; ox < e; ++ox) {
          const std::size_t o = static_cast<std::size_t>(ox * p.strideW - p.padLeft) * C;
          V acc = S::fmadd(S::load(r0 + o), w0, b);
          acc = S::fmadd(S::load(r0 + o + tapStep), w1, acc);
          acc = S::fmadd(S::load(r0 + o + 2 * tapStep), w2, acc);
          acc = S::fmadd(S::load(r1 + o), w3, acc);
          acc = S::fmadd(S::load(r1 + o + tapStep), w4, acc);
          acc = S::fmadd(S::load(r1 + o + 2 * tapStep), w5, acc);
          acc = S::fmadd(S::load(r2 + o), w6, acc);
          acc = S::fmadd(S::load(r2 + o + tapStep), w7, acc);
          acc = S::fmadd(S::load(r2 + o + 2 * tapStep), w8, acc);
          put(ox, acc);
        }
        for (int ox = e > x0 ? e : x0; ox < x1; ++ox) put(ox, depthwisePixelGeneral<S>(d, bias, oy, ox, c));
      }
    }
  }
}

}  // namespace simd
}  // namespace detector
