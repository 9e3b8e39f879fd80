// An OpenGL core context without a display: EGL on Mesa's surfaceless
// platform (llvmpipe when no GPU is present). No default framebuffer exists;
// draw into framebuffer objects.
#pragma once

#include <string>

namespace headless {

class EglContext {
 public:
  EglContext() = default;
  EglContext(const EglContext&) = delete;
  EglContext& operator=(const EglContext&) = delete;
  ~EglContext() { release(); }

  /// Creates an OpenGL `major`.`minor` core context and makes it current on
  /// the calling thread. False with a reason in error() on failure.
  bool create(int major = 4, int minor = 1);
  /// Makes the context current on the calling thread.
  bool makeCurrent();
  /// Destroys the context; the process-wide display stays. Safe in any state.
  void release();

  const std::string& error() const { return error_; }
  /// GL_VERSION and GL_RENDERER of the current context.
  std::string description() const;

 private:
  void* display_ = nullptr;
  void* context_ = nullptr;
  std::string error_;
};

}  // namespace headless
