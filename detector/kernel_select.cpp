// Which kernel set runs, from the processor's features.
#include "detector/cpu_features.h"
#include "detector/kernels.h"

namespace detector {

const char* kernelPathName(KernelPath path) {
  switch (path) {
    case KernelPath::Reference: return "reference";
    case KernelPath::Sse2: return "sse2";
    case KernelPath::Avx2: return "avx2";
    case KernelPath::Neon: return "neon";
  }
  return "unknown";
}

bool kernelPathSupported(KernelPath path) {
  switch (path) {
    case KernelPath::Reference: return true;
    case KernelPath::Sse2: return cpuFeatures().sse2;
    case KernelPath::Avx2: return cpuFeatures().avx2;
    case KernelPath::Neon: return cpuFeatures().neon;
  }
  return false;
}

KernelPath bestKernelPath() {
  for (KernelPath path : {KernelPath::Avx2, KernelPath::Sse2, KernelPath::Neon}) {
    if (kernelPathSupported(path)) return path;
  }
  return KernelPath::Reference;
}

// Each family's tables exist only in its own builds.
const KernelSet* kernelSet(KernelPath path) {
  if (!kernelPathSupported(path)) return nullptr;
  switch (path) {
#if defined(__x86_64__) || defined(_M_X64)
    case KernelPath::Sse2: return &kKernelsSse2;
    case KernelPath::Avx2: return &kKernelsAvx2;
#endif
#if defined(__aarch64__)
    case KernelPath::Neon: return &kKernelsNeon;
#endif
    default: break;
  }
  return nullptr;
}

}  // namespace detector
