// The NEON kernel set: 4 floats per vector with a fused multiply-add. NEON is
// part of every AArch64 processor, so this set needs no run-time test; the
// file is built only for AArch64.
#include "detector/kernel_table.h"

#include <arm_neon.h>

namespace detector {

namespace {

struct Neon {
  using V = float32x4_t;
  static constexpr int N = 4;
  static V zero() { return vdupq_n_f32(0.0f); }
  static V set1(float v) { return vdupq_n_f32(v); }
  static V load(const float* p) { return vld1q_f32(p); }
  static V broadcast(const float* p) { return vld1q_dup_f32(p); }
  static void store(float* p, V v) { vst1q_f32(p, v); }
  /// The first n lanes (0 < n < 4); the others read as 0 and are never touched in memory.
  static V loadPartial(const float* p, int n) {
    float lanes[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    for (int i = 0; i < n; ++i) lanes[i] = p[i];
    return vld1q_f32(lanes);
  }
  static void storePartial(float* p, V v, int n) {
    float lanes[4];
    vst1q_f32(lanes, v);
    for (int i = 0; i < n; ++i) p[i] = lanes[i];
  }
  static V add(V a, V b) { return vaddq_f32(a, b); }
  static V sub(V a, V b) { return vsubq_f32(a, b); }
  static V max(V a, V b) { return vmaxq_f32(a, b); }
  static V fmadd(V a, V b, V c) { return vfmaq_f32(c, a, b); }
};

}  // namespace

// Data only, made at compile time: choosing a set runs none of its code.
// GEMM tile: eight rows of two vectors: 16 accumulators, 2 weights and a
// broadcast in AArch64's 32 vector registers.
constexpr KernelSet kKernelsNeon = kernelTable<Neon, 8>(KernelPath::Neon);

}  // namespace detector
