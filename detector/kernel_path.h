// Which set of detector kernels runs: the scalar reference, or one of the
// vector sets chosen from the processor's features.
#pragma once

namespace detector {

enum class KernelPath {
  Reference,  ///< plain scalar loops, layer by layer: the ground truth
  Sse2,       ///< 4-wide SSE2, which every x86-64 processor has
  Avx2,       ///< 8-wide AVX2 with FMA
};

/// "reference", "sse2" or "avx2".
const char* kernelPathName(KernelPath path);
/// True when this processor (and its operating system) can run `path`.
bool kernelPathSupported(KernelPath path);
/// The fastest supported path; found from CPUID once per process.
KernelPath bestKernelPath();

}  // namespace detector
