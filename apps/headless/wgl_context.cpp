#include "headless/wgl_context.h"

#include "gl/gl_api.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace headless {

namespace {

// WGL_ARB_create_context and WGL_ARB_create_context_profile.
constexpr int kContextMajorVersion = 0x2091;
constexpr int kContextMinorVersion = 0x2092;
constexpr int kContextProfileMask = 0x9126;
constexpr int kContextCoreProfileBit = 0x0001;
using CreateContextAttribs = HGLRC(WINAPI*)(HDC, HGLRC, const int*);

constexpr const char* kWindowClass = "SpyglassHostGL";

std::string lastError(const char* what) { return std::string(what) + " failed (error " + std::to_string(GetLastError()) + ")"; }

}  // namespace

bool WglContext::create(int major, int minor) {
  release();
  HINSTANCE instance = GetModuleHandleA(nullptr);
  WNDCLASSA wc = {};
  wc.style = CS_OWNDC;
  wc.lpfnWndProc = DefWindowProcA;
  wc.hInstance = instance;
  wc.lpszClassName = kWindowClass;
  if (!RegisterClassA(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    error_ = lastError("RegisterClass");
    return false;
  }
  HWND window = CreateWindowExA(0, kWindowClass, "spyglass host", WS_OVERLAPPEDWINDOW, 0, 0, 64, 64, nullptr, nullptr,
                                instance, nullptr);  // never shown
  if (!window) {
    error_ = lastError("CreateWindowEx");
    return false;
  }
  window_ = window;
  HDC dc = GetDC(window);
  dc_ = dc;
  PIXELFORMATDESCRIPTOR pfd = {};
  pfd.nSize = sizeof pfd;
  pfd.nVersion = 1;
  pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
  pfd.iPixelType = PFD_TYPE_RGBA;
  pfd.cColorBits = 32;
  pfd.cDepthBits = 24;
  pfd.cStencilBits = 8;
  pfd.iLayerType = PFD_MAIN_PLANE;
  const int format = ChoosePixelFormat(dc, &pfd);
  if (!format || !SetPixelFormat(dc, format, &pfd)) {
    error_ = lastError("SetPixelFormat");
    release();
    return false;
  }
  // A legacy context first: wglGetProcAddress needs one current to find the
  // function that makes a core context.
  HGLRC legacy = wglCreateContext(dc);
  if (!legacy || !wglMakeCurrent(dc, legacy)) {
    error_ = lastError("wglCreateContext");
    if (legacy) wglDeleteContext(legacy);
    release();
    return false;
  }
  const auto createAttribs =
      reinterpret_cast<CreateContextAttribs>(reinterpret_cast<void*>(wglGetProcAddress("wglCreateContextAttribsARB")));
  const int attribs[] = {kContextMajorVersion, major, kContextMinorVersion, minor,
                         kContextProfileMask, kContextCoreProfileBit, 0};
  HGLRC core = createAttribs ? createAttribs(dc, nullptr, attribs) : nullptr;
  wglMakeCurrent(nullptr, nullptr);
  wglDeleteContext(legacy);
  if (!core) {
    error_ = createAttribs ? lastError("wglCreateContextAttribsARB") : "no wglCreateContextAttribsARB";
    release();
    return false;
  }
  context_ = core;
  if (!makeCurrent()) {
    release();
    return false;
  }
  return true;
}

bool WglContext::makeCurrent() {
  if (!context_ || !wglMakeCurrent(static_cast<HDC>(dc_), static_cast<HGLRC>(context_))) {
    error_ = lastError("wglMakeCurrent");
    return false;
  }
  return true;
}

void WglContext::release() {
  if (context_) {
    if (wglGetCurrentContext() == static_cast<HGLRC>(context_)) wglMakeCurrent(nullptr, nullptr);
    wglDeleteContext(static_cast<HGLRC>(context_));
  }
  if (dc_) ReleaseDC(static_cast<HWND>(window_), static_cast<HDC>(dc_));
  if (window_) DestroyWindow(static_cast<HWND>(window_));
  context_ = nullptr;
  dc_ = nullptr;
  window_ = nullptr;
}

std::string WglContext::description() const {
  const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  return std::string(version ? version : "?") + " | " + (renderer ? renderer : "?");
}

}  // namespace headless
