// The AVX2 + FMA kernel set: 8 floats per vector. This file alone is compiled
// with -mavx2 -mfma, and everything it defines stays local to it (the vector
// type lives in an unnamed namespace), so no AVX instruction can leak into
// code that runs on processors without it. It uses no standard-library
// templates for the same reason (the build checks it defines no weak symbols).
#include "detector/kernel_table.h"

#include <immintrin.h>

namespace detector {

namespace {

alignas(32) const int kLaneMask[16] = {-1, -1, -1, -1, -1, -1, -1, -1, 0, 0, 0, 0, 0, 0, 0, 0};

struct Avx2 {
  using V = __m256;
  static constexpr int N = 8;
  static V zero() { return _mm256_setzero_ps(); }
  static V set1(float v) { return _mm256_set1_ps(v); }
  static V load(const float* p) { return _mm256_loadu_ps(p); }
  static V broadcast(const float* p) { return _mm256_broadcast_ss(p); }
  static void store(float* p, V v) { _mm256_storeu_ps(p, v); }
  /// The first n lanes (0 < n < 8); the others read as 0 and are never touched in memory.
  static __m256i mask(int n) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kLaneMask + 8 - n)); }
  static V loadPartial(const float* p, int n) { return _mm256_maskload_ps(p, mask(n)); }
  static void storePartial(float* p, V v, int n) { _mm256_maskstore_ps(p, mask(n), v); }
  static V add(V a, V b) { return _mm256_add_ps(a, b); }
  static V sub(V a, V b) { return _mm256_sub_ps(a, b); }
  static V max(V a, V b) { return _mm256_max_ps(a, b); }
  static V fmadd(V a, V b, V c) { return _mm256_fmadd_ps(a, b, c); }
};

}  // namespace

// Data only, made at compile time: choosing a set runs none of its code.
// GEMM tile: six rows of two vectors: 12 accumulators, 2 weights and a broadcast in 16 registers.
constexpr KernelSet kKernelsAvx2 = kernelTable<Avx2, 6>(KernelPath::Avx2);

}  // namespace detector
