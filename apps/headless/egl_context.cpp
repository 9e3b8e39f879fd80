#include "headless/egl_context.h"

#include "gl/gl_api.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstdio>

namespace headless {

namespace {

std::string eglFailure(const char* what) {
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, "%s failed (EGL error 0x%04x)", what, eglGetError());
  return buffer;
}

}  // namespace

bool EglContext::create(int major, int minor) {
  release();
  auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
      eglGetProcAddress("eglGetPlatformDisplayEXT"));
  if (!getPlatformDisplay) {
    error_ = "eglGetPlatformDisplayEXT is not available";
    return false;
  }
  EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  if (display == EGL_NO_DISPLAY) {
    error_ = eglFailure("eglGetPlatformDisplayEXT(surfaceless)");
    return false;
  }
  EGLint eglMajor = 0, eglMinor = 0;
  if (!eglInitialize(display, &eglMajor, &eglMinor)) {
    error_ = eglFailure("eglInitialize");
    return false;
  }
  display_ = display;
  if (!eglBindAPI(EGL_OPENGL_API)) {
    error_ = eglFailure("eglBindAPI(OpenGL)");
    release();
    return false;
  }
  const EGLint attributes[] = {
      EGL_CONTEXT_MAJOR_VERSION, major,
      EGL_CONTEXT_MINOR_VERSION, minor,
      EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
      EGL_NONE,
  };
  EGLContext context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
  if (context == EGL_NO_CONTEXT) {
    error_ = eglFailure("eglCreateContext");
    release();
    return false;
  }
  context_ = context;
  if (!makeCurrent()) {
    release();
    return false;
  }
  return true;
}

bool EglContext::makeCurrent() {
  if (!display_ || !context_) return false;
  if (!eglMakeCurrent(static_cast<EGLDisplay>(display_), EGL_NO_SURFACE, EGL_NO_SURFACE,
                      static_cast<EGLContext>(context_))) {
    error_ = eglFailure("eglMakeCurrent");
    return false;
  }
  return true;
}

void EglContext::release() {
  if (display_) {
    EGLDisplay display = static_cast<EGLDisplay>(display_);
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (context_) eglDestroyContext(display, static_cast<EGLContext>(context_));
    // The display is shared by every context of the process, so it stays initialised.
  }
  display_ = nullptr;
  context_ = nullptr;
}

std::string EglContext::description() const {
  const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  return std::string(version ? version : "?") + " | " + (renderer ? renderer : "?");
}

}  // namespace headless
