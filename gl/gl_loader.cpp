#include "gl/gl_loader.h"

#include "gl/gl_api.h"

#include <cstdint>
#include <cstdio>
#include <mutex>

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace gl {

FunctionTable functions = {};

namespace {

LoadState gLoadState = LoadState::NotTried;
ProcLookup gDriverOverride = nullptr;
ProcLookup gLibraryOverride = nullptr;

// Drivers report "unknown" not only with null but with small integers and -1.
bool isInvalidProc(void* p) {
  const auto v = reinterpret_cast<std::intptr_t>(p);
  return v == 0 || v == 1 || v == 2 || v == 3 || v == -1;
}

#if defined(_WIN32)

HMODULE systemLibrary() {
  static HMODULE library = nullptr;
  static std::once_flag once;
  std::call_once(once, [] { library = LoadLibraryA("opengl32.dll"); });
  return library;
}

void* platformDriverLookup(const char* name) {
  return reinterpret_cast<void*>(wglGetProcAddress(name));
}

void* platformLibraryLookup(const char* name) {
  HMODULE lib = systemLibrary();
  return lib ? reinterpret_cast<void*>(GetProcAddress(lib, name)) : nullptr;
}

#elif defined(__APPLE__)

// The framework exports every core function of the 4.1 context; there is no
// GetProcAddress to ask first.
void* systemLibrary() {
  static void* library = nullptr;
  static std::once_flag once;
  std::call_once(once, [] {
    library = dlopen("/System/Library/Frameworks/OpenGL.framework/OpenGL", RTLD_NOW | RTLD_LOCAL);
  });
  return library;
}

void* platformDriverLookup(const char*) { return nullptr; }

void* platformLibraryLookup(const char* name) {
  void* lib = systemLibrary();
  return lib ? dlsym(lib, name) : nullptr;
}

#else

void* systemLibrary() {
  static void* library = nullptr;
  static std::once_flag once;
  std::call_once(once, [] {
    library = dlopen("libOpenGL.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!library) library = dlopen("libGL.so.1", RTLD_NOW | RTLD_LOCAL);
  });
  return library;
}

// glXGetProcAddressARB of GLVND's libGL dispatches by the current context, so
// it serves EGL and GLX contexts alike. Without libGL the library exports are
// the only source.
ProcLookup driverLookupFunction() {
  static ProcLookup lookup = nullptr;
  static std::once_flag once;
  std::call_once(once, [] {
    void* libGL = dlopen("libGL.so.1", RTLD_NOW | RTLD_LOCAL);
    if (libGL) lookup = reinterpret_cast<ProcLookup>(dlsym(libGL, "glXGetProcAddressARB"));
  });
  return lookup;
}

void* platformDriverLookup(const char* name) {
  ProcLookup lookup = driverLookupFunction();
  return lookup ? lookup(name) : nullptr;
}

void* platformLibraryLookup(const char* name) {
  void* lib = systemLibrary();
  return lib ? dlsym(lib, name) : nullptr;
}

#endif

struct Slot {
  const char* name;
  void** target;
};

// The table's slots in load order, built from the same list as the table.
const Slot* slots() {
  static const Slot table[] = {
#define SPY_GL_SLOT(ret, name, params) {"gl" #name, reinterpret_cast<void**>(&functions.name)},
      SPY_GL_TABLE_FUNCTIONS(SPY_GL_SLOT)
#undef SPY_GL_SLOT
  };
  return table;
}

constexpr int kSlotCount = 0
#define SPY_GL_COUNT(ret, name, params) +1
    SPY_GL_TABLE_FUNCTIONS(SPY_GL_COUNT)
#undef SPY_GL_COUNT
    ;
static_assert(kSlotCount == (SPY_GL_LOAD_ALL ? 69 + 31 : 69),
              "the loader serves the 69 entry points, and the 31 of OpenGL 1.1 where none is linked");

// The context must be OpenGL 4.1 or later: every function of the table is
// core there. A pointer alone proves nothing (GLVND hands out a stub for any
// name), so the version is read from GL_VERSION, through the same lookups as
// the table so that tests can stand in for the driver. "OpenGL ES ..." fails.
bool contextIsAtLeast41() {
  using GetString = const GLubyte*(SPY_GLAPIENTRY*)(GLenum);
  const auto getString = reinterpret_cast<GetString>(glProc("glGetString"));
  const char* version = getString ? reinterpret_cast<const char*>(getString(GL_VERSION)) : nullptr;
  int major = 0, minor = 0;
  if (!version || std::sscanf(version, "%d.%d", &major, &minor) != 2) return false;
  return major > 4 || (major == 4 && minor >= 1);
}

}  // namespace

void* glProc(const char* name) {
  if (!name) return nullptr;
  void* p = gDriverOverride ? gDriverOverride(name) : platformDriverLookup(name);
  if (!isInvalidProc(p)) return p;
  p = gLibraryOverride ? gLibraryOverride(name) : platformLibraryLookup(name);
  return isInvalidProc(p) ? nullptr : p;
}

int loadGLFunctions() {
  if (gLoadState == LoadState::Loaded) return 0;
  bool missing = false;
  const Slot* table = slots();
  for (int i = 0; i < kSlotCount; ++i) {
    void* p = glProc(table[i].name);
    *table[i].target = p;
    if (!p) missing = true;
  }
  if (!missing && !contextIsAtLeast41()) missing = true;
  gLoadState = missing ? LoadState::Failed : LoadState::Loaded;
  return missing ? 1 : 0;
}

LoadState loadState() { return gLoadState; }

int loadedFunctionCount() { return kSlotCount; }

void setDriverLookup(ProcLookup lookup) { gDriverOverride = lookup; }

void setLibraryLookup(ProcLookup lookup) { gLibraryOverride = lookup; }

void resetLoaderForTesting() {
  gLoadState = LoadState::NotTried;
  functions = FunctionTable{};
}

}  // namespace gl
