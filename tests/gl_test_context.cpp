#include "gl_test_context.h"

#include "fx/tracker/face_tracker.h"
#include "gl/gl_loader.h"

#include <gtest/gtest.h>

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

namespace {

// Trackers released while detecting leave their workers to finish; the
// plugin joins them when deinitialised, these in-process tests at the end.
class JoinDetectionWorkers : public ::testing::Environment {
 public:
  void TearDown() override { fx::joinAbandonedWorkers(std::chrono::seconds(30)); }
};

const auto* const kJoinAtEnd = ::testing::AddGlobalTestEnvironment(new JoinDetectionWorkers());

}  // namespace
