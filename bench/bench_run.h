// What the benches that drive the effect object share: their frame clock and
// detection set up as spyglass-render runs them, a headless GL context, and
// percentiles of their figures.
#pragma once

#include "gl/gl_loader.h"
#include "headless/egl_context.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace bench {

/// The value at fraction `p` (0 to 1) of the sorted values; 0 for none.
inline double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

/// Every frame a step of 1/fps and, unless `live`, detection on the render
/// thread (as spyglass-render runs the plugin); then a headless GL context
/// with the GL functions loaded. False, said on stderr as `tool`, without one.
inline bool startRenderThreadRun(const char* tool, int fps, bool live, headless::EglContext& context) {
  char dt[32];
  std::snprintf(dt, sizeof dt, "%.9f", 1.0 / fps);
  setenv("FXQOR_FIXED_DT", dt, 1);
  if (!live) setenv("FXQOR_FACE_SYNC", "1", 1);
  if (context.create() && gl::loadGLFunctions() == 0) return true;
  std::fprintf(stderr, "%s: no GL context: %s\n", tool, context.error().c_str());
  return false;
}

}  // namespace bench
