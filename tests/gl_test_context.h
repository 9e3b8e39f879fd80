// A real OpenGL core context for tests (EGL surfaceless, Mesa llvmpipe), made
// current on the calling thread, with the GL functions loaded.
#pragma once

#include "headless/egl_context.h"

namespace test {

/// Creates (once per process) and makes current the shared test context.
/// False when no context can be had; the test should then fail.
bool ensureGLContext();

}  // namespace test

#define ASSERT_GL_CONTEXT() ASSERT_TRUE(test::ensureGLContext()) << "no OpenGL 4.1 core context"
