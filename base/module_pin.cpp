#include "base/module_pin.h"

#include <mutex>

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace base {

namespace {

std::mutex gMutex;
void* gHandle = nullptr;  ///< our reference: a dlopen handle or an HMODULE

#if defined(_WIN32)

// Without GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT the module's count
// goes up by one; FreeLibrary takes it down again.
void* take() {
  HMODULE module = nullptr;
  const BOOL ok = GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                                     reinterpret_cast<LPCWSTR>(&holdOwnModule), &module);
  return ok ? reinterpret_cast<void*>(module) : nullptr;
}

void giveBack(void* handle) { FreeLibrary(static_cast<HMODULE>(handle)); }

#else  // Linux and macOS

// RTLD_NOLOAD opens nothing new: it finds the module already loaded and
// counts one more reference to it; dlclose counts it off.
void* take() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&holdOwnModule), &info) || !info.dli_fname) return nullptr;
  return dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
}

void giveBack(void* handle) { dlclose(handle); }

#endif

}  // namespace

bool holdOwnModule() {
  std::lock_guard<std::mutex> hold(gMutex);
  if (!gHandle) gHandle = take();
  return gHandle != nullptr;
}

void releaseOwnModule() {
  std::lock_guard<std::mutex> hold(gMutex);
  if (gHandle) giveBack(gHandle);
  gHandle = nullptr;
}

bool ownModuleHeld() {
  std::lock_guard<std::mutex> hold(gMutex);
  return gHandle != nullptr;
}

}  // namespace base
