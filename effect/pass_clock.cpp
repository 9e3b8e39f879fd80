/*
 * Times passes as a chain through last_, so a frame needs start() before its first mark() to be
 * measured correctly.
 */
#include "effect/pass_clock.h"

#include "gl/gl_api.h"

namespace spyglass {

void PassClock::start() {
  if (!on) return;
  glFinish();
  last_ = std::chrono::steady_clock::now();
}

void PassClock::mark(double& slot) {
  if (!on) return;
  glFinish();
  const auto now = std::chrono::steady_clock::now();
  slot += std::chrono::duration<double>(now - last_).count();
  last_ = now;
}

}  // namespace spyglass
