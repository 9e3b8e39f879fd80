// The kernel table of one instruction set, made from its vector type S (see
// kernels_avx2.cpp for what S provides) and the rows of its GEMM tile. Each
// instruction set's file includes this once and defines its table with it.
#pragma once

#include "detector/depthwise_simd.h"
#include "detector/elementwise_simd.h"
#include "detector/gemm_simd.h"

namespace detector {

template <class S, int GemmRows>
constexpr KernelSet kernelTable(KernelPath path) {
  return KernelSet{path,
                   2 * S::N,
                   &simd::gemm<S, GemmRows>,
                   &simd::depthwise<S>,
                   &simd::add<S>,
                   &simd::relu<S>,
                   &simd::maxPool<S>,
                   &simd::resizeBilinear<S>};
}

}  // namespace detector
