// Which set of detector kernels runs: the scalar reference, or one of the
// vector sets chosen from the processor's features.
#pragma once

namespace detector {

enum class KernelPath {
  Reference,  ///< plain scalar loops, layer by layer: the ground truth
  Sse2,       ///< 4-wide SSE2, which every x86-64 processor has
  Avx2,       ///< 8-wide AVX2 with FMA
  Neon,       ///< 4-wide NEON with FMA, which every AArch64 processor has
};

/// "reference", "sse2", "avx2" or "neon".
const char* kernelPathName(KernelPath path);
/// True when this processor (and its operating system) can run `path`.
bool kernelPathSupported(KernelPath path);
/// The fastest supported path; found from CPUID once per process.
KernelPath bestKernelPath();

}  // namespace detector
