// The platform's GL context for our hosts: EGL without a display on Linux, a
// hidden window's WGL context on Windows. Same interface on both.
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
