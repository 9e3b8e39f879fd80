// The GL function loader on a real context, with its lookup seams.
#include "gl/gl_api.h"
#include "gl/gl_loader.h"
#include "headless/egl_context.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace {

void* libraryExport(const char* name) {
  static void* lib = dlopen("libOpenGL.so.0", RTLD_NOW | RTLD_LOCAL);
  return lib ? dlsym(lib, name) : nullptr;
}

int gDriverCalls = 0;
int gLibraryCalls = 0;
std::intptr_t gDriverAnswer = 0;
const char* gMissing = "";

void* countingDriver(const char* name) {
  ++gDriverCalls;
  if (gDriverAnswer != 0) return reinterpret_cast<void*>(gDriverAnswer);
  return std::strcmp(name, gMissing) == 0 ? nullptr : libraryExport(name);
}

void* countingLibrary(const char* name) {
  ++gLibraryCalls;
  return std::strcmp(name, gMissing) == 0 ? nullptr : libraryExport(name);
}

class GLLoader : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(context.create()) << context.error();
    gl::resetLoaderForTesting();
    gDriverCalls = gLibraryCalls = 0;
    gDriverAnswer = 0;
    gMissing = "";
  }
  void TearDown() override {
    gl::setDriverLookup(nullptr);
    gl::setLibraryLookup(nullptr);
    gl::resetLoaderForTesting();
  }
  headless::EglContext context;
};

TEST_F(GLLoader, LoadsAll69FromThePlatformAndOnlyOnce) {
  EXPECT_EQ(gl::loadedFunctionCount(), 69);
  ASSERT_EQ(gl::loadGLFunctions(), 0);
  EXPECT_EQ(gl::loadState(), gl::LoadState::Loaded);
  const void* const* slots = reinterpret_cast<const void* const*>(&gl::functions);
  for (size_t i = 0; i < sizeof(gl::FunctionTable) / sizeof(void*); ++i) {
    EXPECT_NE(slots[i], nullptr) << "slot " << i;
  }
  // The loaded pointers work: ask the context for its version through one of them.
  GLint major = 0;
  glGetIntegerv(GL_MAJOR_VERSION, &major);
  EXPECT_GE(major, 4);
  EXPECT_NE(glGetStringi(GL_EXTENSIONS, 0), nullptr);

  // A second load after success asks nobody.
  gl::setDriverLookup(countingDriver);
  gl::setLibraryLookup(countingLibrary);
  EXPECT_EQ(gl::loadGLFunctions(), 0);
  EXPECT_EQ(gDriverCalls, 0);
  EXPECT_EQ(gLibraryCalls, 0);
}

TEST_F(GLLoader, DriverSentinelValuesFallBackToTheLibrary) {
  gl::setDriverLookup(countingDriver);
  gl::setLibraryLookup(countingLibrary);
  for (std::intptr_t sentinel : {std::intptr_t{1}, std::intptr_t{2}, std::intptr_t{3}, std::intptr_t{-1}}) {
    gDriverAnswer = sentinel;
    gLibraryCalls = 0;
    EXPECT_EQ(gl::glProc("glBlendColor"), libraryExport("glBlendColor")) << "driver answered " << sentinel;
    EXPECT_EQ(gLibraryCalls, 1);
  }
  gDriverAnswer = 0;
  gLibraryCalls = 0;
  EXPECT_NE(gl::glProc("glBlendColor"), nullptr);
  EXPECT_EQ(gLibraryCalls, 0);  // a real answer from the driver is taken as it is
  EXPECT_EQ(gl::glProc(nullptr), nullptr);
}

TEST_F(GLLoader, OneMissingEntryPointFailsTheWholeLoad) {
  gl::setDriverLookup(countingDriver);
  gl::setLibraryLookup(countingLibrary);
  gMissing = "glGetStringi";
  EXPECT_EQ(gl::loadGLFunctions(), 1);
  EXPECT_EQ(gl::loadState(), gl::LoadState::Failed);
  EXPECT_EQ(gl::functions.GetStringi, nullptr);
  EXPECT_NE(gl::functions.DeleteSync, nullptr);  // the rest is still looked up
  EXPECT_EQ(gDriverCalls, 69);
  EXPECT_EQ(gLibraryCalls, 1);
}

// A driver like GLVND's: a pointer for every name, and a GL_VERSION of our choosing.
const char* gVersion = nullptr;
const GLubyte* SPY_GLAPIENTRY fakeGetString(GLenum) { return reinterpret_cast<const GLubyte*>(gVersion); }
void stubFunction() {}
void* stubbingDriver(const char* name) {
  if (std::strcmp(name, "glGetString") == 0) return reinterpret_cast<void*>(&fakeGetString);
  return reinterpret_cast<void*>(&stubFunction);
}

TEST_F(GLLoader, TheContextVersionDecidesWhenEveryNameResolves) {
  gl::setDriverLookup(stubbingDriver);
  struct Case { const char* version; int result; } cases[] = {
      {"4.1 (Core Profile) Mesa 22.3.6", 0}, {"4.6.0 NVIDIA 535.104", 0}, {"5.0", 0},
      {"4.0 (Core Profile)", 1},            {"3.3 (Core Profile) Mesa", 1}, {"OpenGL ES 3.2 Mesa 22.3.6", 1},
      {"", 1},                              {nullptr, 1},
  };
  for (const Case& c : cases) {
    gl::resetLoaderForTesting();
    gVersion = c.version;
    EXPECT_EQ(gl::loadGLFunctions(), c.result) << (c.version ? c.version : "(null)");
  }
}

}  // namespace
