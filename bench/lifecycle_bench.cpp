// What a host pays for the plugin's lifecycle, through plugMain on real GL:
// creating an instance (the first in the process and later ones) and
// destroying one while four instances at "Accurate" share the detector.
//
//   build/bench/lifecycle_bench [--trials N]
#include "gl/gl_loader.h"
#include "headless/host_context.h"
#include "headless/host_surfaces.h"
#include "headless/image_io.h"
#include "headless/plugin_library.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  int trials = 8;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--trials") == 0 && i + 1 < argc) trials = std::max(1, std::atoi(argv[++i]));
  }
  headless::HostContext context;
  if (!context.create() || gl::loadGLFunctions() != 0) {
    std::fprintf(stderr, "lifecycle_bench: no GL context\n");
    return 1;
  }
  headless::Image photo;
  if (!headless::loadImage(std::string(SPYGLASS_SAMPLES_DIR) + "/sample4.jpg", photo)) return 1;
  const headless::Image picture = headless::resizeArea(photo, 1280, 720);
  headless::PluginLibrary plugin;
  if (!plugin.load(SPYGLASS_PLUGIN_PATH) || !plugin.initialise()) return 1;
  headless::InputTexture input;
  headless::OutputSurface output;
  if (!input.create(picture) || !output.create(1280, 720)) return 1;

  // ---- creation: the first instance of the process, then later ones ----
  std::vector<double> later;
  double first = 0.0;
  for (int i = 0; i <= trials; ++i) {
    const auto t0 = Clock::now();
    void* instance = plugin.createInstance(1280, 720);
    const double ms = msSince(t0);
    if (!instance) return 1;
    if (i == 0) {
      first = ms;
    } else {
      later.push_back(ms);
    }
    plugin.process(instance, input.record(), output.framebuffer());
    plugin.destroyInstance(instance);
  }
  std::printf("create an instance: first %.1f ms, later median %.1f ms (%d)\n", first, median(later), trials);

  // ---- destroy while four instances at "Accurate" share the detector ----
  std::uint32_t detectionSize = 0;
  for (const headless::ParamListing& p : plugin.listParams()) {
    if (p.name == "Detection Size") detectionSize = p.index;
  }
  std::vector<double> destroyMs;
  for (int t = 0; t < trials; ++t) {
    std::vector<void*> instances;
    for (int i = 0; i < 4; ++i) {
      void* instance = plugin.createInstance(1280, 720);
      if (!instance) return 1;
      plugin.setFloat(instance, detectionSize, 2.0f);
      instances.push_back(instance);
    }
    // Frames at a 60 Hz pace until the detector is busy for all of them.
    auto next = Clock::now();
    for (int f = 0; f < 30 + 7 * t; ++f) {
      for (void* instance : instances) plugin.process(instance, input.record(), output.framebuffer());
      next += std::chrono::microseconds(16667);
      std::this_thread::sleep_until(next);
    }
    for (void* instance : instances) {
      const auto t0 = Clock::now();
      plugin.destroyInstance(instance);
      destroyMs.push_back(msSince(t0));
    }
  }
  std::printf("destroy with four instances at Accurate detecting: median %.1f ms, worst %.1f ms (%zu destroys)\n",
              median(destroyMs), *std::max_element(destroyMs.begin(), destroyMs.end()), destroyMs.size());
  const auto t0 = Clock::now();
  plugin.unload();
  std::printf("deinitialise (joins workers left detecting): %.1f ms\n", msSince(t0));
  return 0;
}
