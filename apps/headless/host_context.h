// The platform's GL context for our hosts: EGL without a display on Linux, a
// hidden window's WGL context on Windows. Same interface on both. A macOS
// host would add a CGL context here (an offscreen core profile 4.1 pixel
// format, no window) with the same interface; none is built yet, since no Mac
// is at hand to run it.
#pragma once

#if defined(_WIN32)
#include "headless/wgl_context.h"
namespace headless {
using HostContext = WglContext;
}
#else
#include "headless/egl_context.h"
namespace headless {
using HostContext = EglContext;
}
#endif
