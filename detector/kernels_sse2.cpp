// The SSE2 kernel set: 4 floats per vector, no FMA (a multiply and an add).
// Every x86-64 processor runs it; it is the fallback where AVX2 is missing.
#include "detector/kernel_table.h"

#include <emmintrin.h>

namespace detector {

namespace {

struct Sse2 {
  using V = __m128;
  static constexpr int N = 4;
  static V zero() { return _mm_setzero_ps(); }
  static V set1(float v) { return _mm_set1_ps(v); }
  static V load(const float* p) { return _mm_loadu_ps(p); }
  static V broadcast(const float* p) { return _mm_load1_ps(p); }
  static void store(float* p, V v) { _mm_storeu_ps(p, v); }
  /// The first n lanes (0 < n < 4); the others read as 0 and are never touched in memory.
  static V loadPartial(const float* p, int n) {
    alignas(16) float lanes[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    for (int i = 0; i < n; ++i) lanes[i] = p[i];
    return _mm_load_ps(lanes);
  }
  static void storePartial(float* p, V v, int n) {
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, v);
    for (int i = 0; i < n; ++i) p[i] = lanes[i];
  }
  static V add(V a, V b) { return _mm_add_ps(a, b); }
  static V sub(V a, V b) { return _mm_sub_ps(a, b); }
  static V max(V a, V b) { return _mm_max_ps(a, b); }
  static V fmadd(V a, V b, V c) { return _mm_add_ps(_mm_mul_ps(a, b), c); }
};

}  // namespace

// Data only, made at compile time: choosing a set runs none of its code.
// GEMM tile: four rows of two vectors: without FMA each product needs a register of its own.
constexpr KernelSet kKernelsSse2 = kernelTable<Sse2, 4>(KernelPath::Sse2);

}  // namespace detector
