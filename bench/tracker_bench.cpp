// Render-thread time inside FaceTracker::process per frame, 1920x1080 input,
// 600 frames paced at 60 Hz: with the worker detecting ("Balanced", 480x270)
// and with detection switched off (no input picture handed to the tracker).
// The read-back must never block, so both columns should look alike.
//
//   build/bench/tracker_bench [frames]     (TRACKER_BENCH_TRACE=1 also prints 30 single frames)
#include "fx/tracker/face_tracker.h"
#include "gl/gl_api.h"
#include "gl/gl_loader.h"
#include "headless/egl_context.h"
#include "headless/host_surfaces.h"
#include "headless/image_io.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Figures {
  double median = 0, p95 = 0, max = 0;
  int detections = 0;
};

Figures run(bool detect, int frames, unsigned texture, unsigned hostFbo) {
  fx::FaceTracker tracker;
  gl::RenderContext rc;
  glGenVertexArrays(1, &rc.vertexArray);
  if (!tracker.init()) {
    std::fprintf(stderr, "tracker_bench: tracker init failed\n");
    std::exit(1);
  }
  fx::TrackerSettings settings;
  std::vector<double> times;
  auto next = std::chrono::steady_clock::now();
  for (int i = 0; i < frames; ++i) {
    rc.beginFrame(hostFbo);
    const auto t0 = std::chrono::steady_clock::now();
    tracker.process(rc, detect ? texture : 0, 1.0f, 1.0f, 1920, 1080, 1.0f / 60.0f, settings);
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    rc.endFrame();
    glFinish();  // the host's own frame work, outside the measured span
    next += std::chrono::microseconds(16667);
    std::this_thread::sleep_until(next);
  }
  Figures f;
  f.detections = tracker.detectCount();
  tracker.release();
  glDeleteVertexArrays(1, &rc.vertexArray);
  if (std::getenv("TRACKER_BENCH_TRACE")) {
    for (int i = 0; i < 30; ++i) std::printf("%d:%.2f ", i, times[static_cast<size_t>(i) + 300]);
    std::printf("\n");
  }
  std::sort(times.begin(), times.end());
  f.median = times[times.size() / 2];
  f.p95 = times[times.size() * 95 / 100];
  f.max = times.back();
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  const int frames = argc > 1 ? std::max(10, std::atoi(argv[1])) : 600;
  headless::EglContext context;
  if (!context.create() || gl::loadGLFunctions() != 0) {
    std::fprintf(stderr, "tracker_bench: no GL context: %s\n", context.error().c_str());
    return 1;
  }
  headless::Image photo;
  if (!headless::loadImage(std::string(SPYGLASS_SAMPLES_DIR) + "/sample1.jpg", photo)) {
    std::fprintf(stderr, "tracker_bench: sample photo missing\n");
    return 1;
  }
  const headless::Image picture = headless::resizeArea(photo, 1920, 1080);
  headless::InputTexture input;
  headless::OutputSurface host;
  if (!input.create(picture) || !host.create(1920, 1080)) return 1;

  std::printf("FaceTracker::process on %s, 1920x1080 input, %d frames at 60 Hz\n", context.description().c_str(),
              frames);
  std::printf("%-22s %10s %10s %10s %12s\n", "", "median ms", "p95 ms", "max ms", "detections");
  const Figures on = run(true, frames, input.record().Handle, host.framebuffer());
  const Figures off = run(false, frames, input.record().Handle, host.framebuffer());
  std::printf("%-22s %10.3f %10.3f %10.3f %12d\n", "detecting (worker)", on.median, on.p95, on.max, on.detections);
  std::printf("%-22s %10.3f %10.3f %10.3f %12d\n", "detection off", off.median, off.p95, off.max, off.detections);
  input.release();
  host.release();
  return 0;
}
