// The light operators over a vector type S (see gemm_simd.h): add, relu, max
// pooling and bilinear resize. Vectors run along the channels or the flat array.
#pragma once

#include "detector/kernels.h"

namespace detector {
namespace simd {

template <class S>
void add(const float* a, const float* b, std::size_t n, bool relu, float* out) {
  constexpr int N = S::N;
  const typename S::V zero = S::zero();
  std::size_t i = 0;
  for (; i + N <= n; i += N) {
    typename S::V v = S::add(S::load(a + i), S::load(b + i));
    S::store(out + i, relu ? S::max(v, zero) : v);
  }
  if (i < n) {
    const int rest = static_cast<int>(n - i);
    typename S::V v = S::add(S::loadPartial(a + i, rest), S::loadPartial(b + i, rest));
    S::storePartial(out + i, relu ? S::max(v, zero) : v, rest);
  }
}

template <class S>
void relu(const float* in, std::size_t n, float* out) {
  constexpr int N = S::N;
  const typename S::V zero = S::zero();
  std::size_t i = 0;
  for (; i + N <= n; i += N) S::store(out + i, S::max(S::load(in + i), zero));
  if (i < n) {
    const int rest = static_cast<int>(n - i);
    S::storePartial(out + i, S::max(S::loadPartial(in + i, rest), zero), rest);
  }
}

template <class S>
void maxPool(const float* in, Shape inShape, const ConvParams& p, float* out, Shape outShape) {
  constexpr int N = S::N;
  const int C = inShape.c;
  const typename S::V zero = S::zero();
  const typename S::V lowest = S::set1(-__builtin_huge_valf());
  for (int oy = 0; oy < outShape.h; ++oy) {
    for (int ox = 0; ox < outShape.w; ++ox) {
      float* dst = out + (static_cast<std::size_t>(oy) * outShape.w + ox) * C;
      for (int c = 0; c < C; c += N) {
        typename S::V best = lowest;
        for (int ky = 0; ky < p.kernelH; ++ky) {
          const int iy = oy * p.strideH + ky * p.dilationH - p.padTop;
          if (iy < 0 || iy >= inShape.h) continue;
          for (int kx = 0; kx < p.kernelW; ++kx) {
            const int ix = ox * p.strideW + kx * p.dilationW - p.padLeft;
            if (ix < 0 || ix >= inShape.w) continue;
            best = S::max(best, S::load(in + (static_cast<std::size_t>(iy) * inShape.w + ix) * C + c));
          }
        }
        if (p.relu) best = S::max(best, zero);
        if (C - c >= N) {
          S::store(dst + c, best);
        } else {
          S::storePartial(dst + c, best, C - c);
        }
      }
    }
  }
}

template <class S>
void resizeBilinear(const float* in, Shape inShape, bool alignCorners, bool halfPixelCenters, float* out,
                    Shape outShape) {
  constexpr int N = S::N;
  const int C = inShape.c;
  for (int oy = 0; oy < outShape.h; ++oy) {
    const ResizeTap ty = resizeTap(oy, inShape.h, outShape.h, alignCorners, halfPixelCenters);
    const typename S::V fy = S::set1(ty.frac);
    for (int ox = 0; ox < outShape.w; ++ox) {
      const ResizeTap tx = resizeTap(ox, inShape.w, outShape.w, alignCorners, halfPixelCenters);
      const typename S::V fx = S::set1(tx.frac);
      const float* a = in + (static_cast<std::size_t>(ty.lo) * inShape.w + tx.lo) * C;
      const float* b = in + (static_cast<std::size_t>(ty.lo) * inShape.w + tx.hi) * C;
      const float* c0 = in + (static_cast<std::size_t>(ty.hi) * inShape.w + tx.lo) * C;
      const float* d = in + (static_cast<std::size_t>(ty.hi) * inShape.w + tx.hi) * C;
      float* dst = out + (static_cast<std::size_t>(oy) * outShape.w + ox) * C;
      for (int c = 0; c < C; c += N) {
        const typename S::V va = S::load(a + c), vc = S::load(c0 + c);
        const typename S::V top = S::fmadd(S::sub(S::load(b + c), va), fx, va);
        const typename S::V bottom = S::fmadd(S::sub(S::load(d + c), vc), fx, vc);
        const typename S::V v = S::fmadd(S::sub(bottom, top), fy, top);
        if (C - c >= N) {
          S::store(dst + c, v);
        } else {
          S::storePartial(dst + c, v, C - c);
        }
      }
    }
  }
}

}  // namespace simd
}  // namespace detector
