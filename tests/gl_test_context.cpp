#include "gl_test_context.h"

#include "gl/gl_loader.h"

namespace test {

bool ensureGLContext() {
  static headless::EglContext* context = nullptr;
  static bool ok = false;
  if (!context) {
    context = new headless::EglContext();  // lives until the process ends
    ok = context->create(4, 1) && gl::loadGLFunctions() == 0;
  }
  return ok && context->makeCurrent();
}

}  // namespace test
