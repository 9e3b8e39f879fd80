// The processor features the detector's kernels are chosen by, read once.
#pragma once

namespace detector {

struct CpuFeatures {
  bool sse2 = false;
  bool avx2 = false;  ///< AVX2 and FMA, with the OS saving the 256-bit registers
  bool neon = false;  ///< AdvSIMD: every AArch64 processor
};

/// Features of the processor this process runs on (CPUID and XGETBV on x86-64;
/// NEON on AArch64, where it is always there). Computed on the first call;
/// safe from any thread.
const CpuFeatures& cpuFeatures();

}  // namespace detector
