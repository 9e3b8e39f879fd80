// An OpenGL core context on Windows for our hosts: a hidden window's device
// context and a context from wglCreateContextAttribsARB. Draw into
// framebuffer objects; the window is never shown.
#pragma once

#include <string>

namespace headless {

class WglContext {
 public:
  WglContext() = default;
  WglContext(const WglContext&) = delete;
  WglContext& operator=(const WglContext&) = delete;
  ~WglContext() { release(); }

  /// Creates an OpenGL `major`.`minor` core context and makes it current on
  /// the calling thread. False with a reason in error() on failure.
  bool create(int major = 4, int minor = 1);
  /// Makes the context current on the calling thread.
  bool makeCurrent();
  /// Destroys the context and the window. Safe in any state.
  void release();

  const std::string& error() const { return error_; }
  /// GL_VERSION and GL_RENDERER of the current context.
  std::string description() const;

 private:
  void* window_ = nullptr;   ///< HWND
  void* dc_ = nullptr;       ///< HDC of the window
  void* context_ = nullptr;  ///< HGLRC
  std::string error_;
};

}  // namespace headless
