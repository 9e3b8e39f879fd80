#include "base/module_pin.h"

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace base {

namespace {

#if defined(_WIN32)

bool pin() {
  HMODULE module = nullptr;
  return GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                            reinterpret_cast<LPCWSTR>(&pinOwnModule), &module) != 0;
}

#else  // Linux and macOS

// RTLD_NOLOAD opens nothing new: it finds the module already loaded and adds
// RTLD_NODELETE to it. The handle is kept, never closed.
bool pin() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&pinOwnModule), &info) || !info.dli_fname) return false;
  return dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE) != nullptr;
}

#endif

}  // namespace

bool pinOwnModule() {
  static const bool pinned = pin();
  return pinned;
}

}  // namespace base
