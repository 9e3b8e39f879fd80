// Which kernel set runs, from the processor's features.
#include "detector/cpu_features.h"
#include "detector/kernels.h"

namespace detector {

const char* kernelPathName(KernelPath path) {
  switch (path) {
    case KernelPath::Reference: return "reference";
    case KernelPath::Sse2: return "sse2";
    case KernelPath::Avx2: return "avx2";
  }
  return "unknown";
}

bool kernelPathSupported(KernelPath path) {
  switch (path) {
    case KernelPath::Reference: return true;
    case KernelPath::Sse2: return cpuFeatures().sse2;
    case KernelPath::Avx2: return cpuFeatures().avx2;
  }
  return false;
}

KernelPath bestKernelPath() {
  if (kernelPathSupported(KernelPath::Avx2)) return KernelPath::Avx2;
  if (kernelPathSupported(KernelPath::Sse2)) return KernelPath::Sse2;
  return KernelPath::Reference;
}

const KernelSet* kernelSet(KernelPath path) {
  if (!kernelPathSupported(path)) return nullptr;
  switch (path) {
    case KernelPath::Sse2: return &kKernelsSse2;
    case KernelPath::Avx2: return &kKernelsAvx2;
    case KernelPath::Reference: break;
  }
  return nullptr;
}

}  // namespace detector
