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

/// Columns [xBegin, xEnd) of one output row and one channel block, every tap
/// inside the picture: nine weights held in registers. Kept apart from the
/// border loop so that no call interrupts the weights' lifetime (Windows
/// preserves few vector registers across calls, and they would be spilled).
template <class S>
void depthwise3x3Interior(const float* r0, const float* r1, const float* r2, const float* w, std::size_t ws,
                          const float* bias, int xBegin, int xEnd, std::size_t colStep, std::size_t tapStep,
                          std::size_t leftPad, bool relu, int lanes, float* out, std::size_t outStep) {
  using V = typename S::V;
  const V w0 = S::load(w), w1 = S::load(w + ws), w2 = S::load(w + 2 * ws);
  const V w3 = S::load(w + 3 * ws), w4 = S::load(w + 4 * ws), w5 = S::load(w + 5 * ws);
  const V w6 = S::load(w + 6 * ws), w7 = S::load(w + 7 * ws), w8 = S::load(w + 8 * ws);
  const V b = S::load(bias), zero = S::zero();
  for (int ox = xBegin; ox < xEnd; ++ox) {
    const std::size_t o = static_cast<std::size_t>(ox) * colStep - leftPad;
    V acc = S::fmadd(S::load(r0 + o), w0, b);
    acc = S::fmadd(S::load(r0 + o + tapStep), w1, acc);
    acc = S::fmadd(S::load(r0 + o + 2 * tapStep), w2, acc);
    acc = S::fmadd(S::load(r1 + o), w3, acc);
    acc = S::fmadd(S::load(r1 + o + tapStep), w4, acc);
    acc = S::fmadd(S::load(r1 + o + 2 * tapStep), w5, acc);
    acc = S::fmadd(S::load(r2 + o), w6, acc);
    acc = S::fmadd(S::load(r2 + o + tapStep), w7, acc);
    acc = S::fmadd(S::load(r2 + o + 2 * tapStep), w8, acc);
    if (relu) acc = S::max(acc, zero);
    float* dst = out + static_cast<std::size_t>(ox) * outStep;
    if (lanes == S::N) {
      S::store(dst, acc);
    } else {
      S::storePartial(dst, acc, lanes);
    }
  }
}

template <class S>
void depthwise(const DepthwiseArgs& d) {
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
  const std::size_t inRow = static_cast<std::size_t>(inW) * C;
  const typename S::V zero = S::zero();

  for (int oy = d.rowBegin; oy < d.rowEnd; ++oy) {
    float* outRow = d.out + static_cast<std::size_t>(oy - d.rowBegin) * outW * C;
    const int iy0 = oy * p.strideH - p.padTop;
    const bool rowsInside = is3x3 && iy0 >= 0 && iy0 + (p.kernelH - 1) * p.dilationH < inH;
    for (int x0 = 0; x0 < outW; x0 += kChunk) {
      const int x1 = x0 + kChunk < outW ? x0 + kChunk : outW;
      // The fast columns of this chunk; all others take the general loop.
      const int a = rowsInside ? (x0 > xBegin ? x0 : xBegin) : x1;
      const int e = rowsInside ? (x1 < xEnd ? x1 : xEnd) : x1;
      for (int c = 0; c < C; c += N) {
        const int lanes = C - c < N ? C - c : N;
        if (a < e) {
          const float* r0 = d.in + static_cast<std::size_t>(iy0) * inRow + c;
          const float* r1 = r0 + static_cast<std::size_t>(p.dilationH) * inRow;
          const float* r2 = r1 + static_cast<std::size_t>(p.dilationH) * inRow;
          depthwise3x3Interior<S>(r0, r1, r2, d.weights + c, static_cast<std::size_t>(d.channelStride), bias + c, a, e,
                                  static_cast<std::size_t>(p.strideW) * C, static_cast<std::size_t>(p.dilationW) * C,
                                  static_cast<std::size_t>(p.padLeft) * C, p.relu, lanes, outRow + c,
                                  static_cast<std::size_t>(C));
        }
        for (int ox = x0; ox < x1; ++ox) {
          if (ox >= a && ox < e) continue;
          typename S::V v = depthwisePixelGeneral<S>(d, bias, oy, ox, c);
          if (p.relu) v = S::max(v, zero);
          float* dst = outRow + static_cast<std::size_t>(ox) * C + c;
          if (lanes == N) {
            S::store(dst, v);
          } else {
            S::storePartial(dst, v, lanes);
          }
        }
      }
    }
  }
}

}  // namespace simd
}  // namespace detector
