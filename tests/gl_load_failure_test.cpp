// After a failed GL load no instance of the plugin can be created in the
// process, not even once the functions would be found.
#include "gl/gl_loader.h"
#include "headless/egl_context.h"
#include "host/plugin_entry.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>

namespace {

void* withoutGetStringi(const char* name) {
  static void* lib = dlopen("libOpenGL.so.0", RTLD_NOW | RTLD_LOCAL);
  if (std::strcmp(name, "glGetStringi") == 0) return nullptr;
  return lib ? dlsym(lib, name) : nullptr;
}

ffgl::FFMixed pointer(const void* p) {
  ffgl::FFMixed m;
  m.PointerValue = const_cast<void*>(p);
  return m;
}

TEST(GLLoadFailure, EveryLaterInstanceCreationFails) {
  headless::EglContext context;
  ASSERT_TRUE(context.create()) << context.error();
  ffgl::PluginEntry& entry = ffgl::pluginEntry();
  ffgl::FFMixed zero;
  zero.PointerValue = nullptr;
  ASSERT_EQ(ffgl::dispatch(entry, ffgl::kInitialise, zero, nullptr).UIntValue, ffgl::kSuccess);

  gl::setDriverLookup(withoutGetStringi);
  gl::setLibraryLookup(withoutGetStringi);
  const ffgl::FFGLViewportStruct viewport = {0, 0, 64, 64};
  for (int attempt = 0; attempt < 2; ++attempt) {
    EXPECT_EQ(ffgl::dispatch(entry, ffgl::kInstantiateGL, pointer(&viewport), nullptr).UIntValue,
              ffgl::kFail) << "attempt " << attempt;
  }
  EXPECT_EQ(gl::loadState(), gl::LoadState::Failed);

  // The platform would now find everything, but the first outcome stands.
  gl::setDriverLookup(nullptr);
  gl::setLibraryLookup(nullptr);
  EXPECT_EQ(ffgl::dispatch(entry, ffgl::kInstantiateGL, pointer(&viewport), nullptr).UIntValue,
            ffgl::kFail);
  // Parameter listing still works: it needs no GL.
  EXPECT_EQ(ffgl::dispatch(entry, ffgl::kGetNumParameters, zero, nullptr).UIntValue, 27u);
  ffgl::dispatch(entry, ffgl::kDeinitialise, zero, nullptr);
}

}  // namespace
