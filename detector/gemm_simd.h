// The packed GEMM behind every convolution of the vector paths, written once
// over a vector type S (see kernels_avx2.cpp for what S provides) and
// instantiated by each instruction set's file. Only those files include it.
//
// A tile is MR rows of `a` times one weight panel of NV vectors: MR x NV
// accumulators stay in registers while k runs, each step one broadcast of
// a[r][k] per row and NV weight loads. Rows are walked in blocks of MR; each
// block sweeps all panels, so its rows stay in L1 while the weights stream.
#pragma once

#include "detector/kernels.h"

namespace detector {
namespace simd {

template <class S, int MR, int NV>
void gemmTile(const GemmArgs& g, int m0, int mr, const float* panel, int n0) {
  using V = typename S::V;
  constexpr int N = S::N;
  V acc[MR][NV];
#pragma GCC unroll 4
  for (int j = 0; j < NV; ++j) {
    const V bias = S::load(panel + j * N);
#pragma GCC unroll 8
    for (int r = 0; r < MR; ++r) acc[r][j] = bias;
  }
  // Rows past the end repeat the last row: computed, never stored.
  const float* a[MR];
#pragma GCC unroll 8
  for (int r = 0; r < MR; ++r) a[r] = g.a + static_cast<std::size_t>(m0 + (r < mr ? r : mr - 1)) * g.lda;
  const float* w = panel + NV * N;
  const int kEnd = g.k;
  for (int k = 0; k < kEnd; ++k, w += NV * N) {
    V wv[NV];
#pragma GCC unroll 4
    for (int j = 0; j < NV; ++j) wv[j] = S::load(w + j * N);
#pragma GCC unroll 8
    for (int r = 0; r < MR; ++r) {
      const V x = S::broadcast(a[r] + k);
#pragma GCC unroll 4
      for (int j = 0; j < NV; ++j) acc[r][j] = S::fmadd(x, wv[j], acc[r][j]);
    }
  }
  // Fully unrolled so that every accumulator is named at compile time and
  // none has to live in memory.
  const V zero = S::zero();
#pragma GCC unroll 8
  for (int r = 0; r < MR; ++r) {
    if (r < mr) {
      const std::size_t row = static_cast<std::size_t>(m0 + r);
      float* out = g.out + row * g.ldo;
      const float* res = g.residual ? g.residual + row * g.ldr : nullptr;
#pragma GCC unroll 4
      for (int j = 0; j < NV; ++j) {
        const int c = n0 + j * N;
        if (c < g.n) {
          V v = acc[r][j];
          if (g.reluBefore) v = S::max(v, zero);
          if (res && c < g.residualChannels) {
            v = S::add(v, c + N <= g.residualChannels ? S::load(res + c)
                                                       : S::loadPartial(res + c, g.residualChannels - c));
          }
          if (g.reluAfter) v = S::max(v, zero);
          if (c + N <= g.n) {
            S::store(out + c, v);
          } else {
            S::storePartial(out + c, v, g.n - c);
          }
        }
      }
    }
  }
}

/// The whole product; the panel layout is packGemmWeights' with panel 2 x S::N.
template <class S, int MR>
void gemm(const GemmArgs& g) {
  constexpr int N = S::N;
  for (int m0 = 0; m0 < g.m; m0 += MR) {
    const int mr = g.m - m0 < MR ? g.m - m0 : MR;
    const float* panel = g.packed;
    for (int n0 = 0; n0 < g.n;) {
      if (g.n - n0 > N) {
        gemmTile<S, MR, 2>(g, m0, mr, panel, n0);
        panel += static_cast<std::size_t>(g.k + 1) * 2 * N;
        n0 += 2 * N;
      } else {
        gemmTile<S, MR, 1>(g, m0, mr, panel, n0);
        panel += static_cast<std::size_t>(g.k + 1) * N;
        n0 += N;
      }
    }
  }
}

}  // namespace simd
}  // namespace detector
