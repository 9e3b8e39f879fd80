// Frame time of the Spyglass plugin against a pass-through plugin (a plain
// copy shader) through the same headless host, and heap allocations made on
// the render thread per frame in steady state.
//
//   build/bench/frame_bench [frames] [WIDTHxHEIGHT] [--demo] [--mosaic]
//
// Each frame is ProcessOpenGL plus glFinish (the host's present), paced by
// nothing: frames run back to back. The first 60 frames warm up (tracker,
// targets, caches) and are not counted. Allocations are counted in this
// program's operator new, which the plugin's C++ code calls too; C
// allocations inside the GL driver are not counted. --demo shows the
// synthetic target ("When No Face" = "Demo Target"); --mosaic tiles four
// sample photos (3 + 4 + 5 + 4 = 16 faces) with "Max Faces" 16 and "Accurate"
// detection, so that 16 faces are tracked and drawn.
#include "gl/gl_api.h"
#include "gl/gl_loader.h"
#include "headless/egl_context.h"
#include "headless/host_surfaces.h"
#include "headless/image_io.h"
#include "headless/plugin_library.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace {

std::thread::id gRenderThread;
std::atomic<long> gRenderAllocations{0};
std::atomic<bool> gCounting{false};

void countAllocation() {
  if (gCounting.load(std::memory_order_relaxed) && std::this_thread::get_id() == gRenderThread) {
    gRenderAllocations.fetch_add(1, std::memory_order_relaxed);
  }
}

struct Figures {
  double median = 0, p95 = 0;
  double allocationsPerFrame = 0;
};

Figures run(const std::string& path, const headless::Image& picture, int frames, int w, int h, bool demo,
            int maxFaces, int* tracked = nullptr) {
  headless::PluginLibrary plugin;
  if (!plugin.load(path)) {
    std::fprintf(stderr, "frame_bench: %s\n", plugin.error().c_str());
    std::exit(1);
  }
  headless::InputTexture input;
  headless::OutputSurface output;
  if (!input.create(picture) || !output.create(w, h)) std::exit(1);
  void* instance = plugin.createInstance(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h));
  if (!instance) {
    std::fprintf(stderr, "frame_bench: %s refused the instance\n", path.c_str());
    std::exit(1);
  }
  if (demo) plugin.setFloat(instance, 24, 2.0f);  // "When No Face" = "Demo Target"
  if (maxFaces > 0) {
    plugin.setFloat(instance, 23, static_cast<float>(maxFaces));
    plugin.setFloat(instance, 20, 2.0f);  // "Detection Size" = "Accurate"
  }
  std::vector<double> times;
  const ffgl::FFGLTextureStruct record = input.record();
  for (int i = 0; i < frames + 60; ++i) {
    if (i == 60) {
      gRenderAllocations = 0;
      gCounting = true;
    }
    const auto t0 = std::chrono::steady_clock::now();
    plugin.process(instance, record, output.framebuffer());
    glFinish();
    if (i >= 60) times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  gCounting = false;
  if (tracked) *tracked = 0;
  Figures f;
  f.allocationsPerFrame = static_cast<double>(gRenderAllocations.load()) / frames;
  std::sort(times.begin(), times.end());
  f.median = times[times.size() / 2];
  f.p95 = times[times.size() * 95 / 100];
  plugin.destroyInstance(instance);
  input.release();
  output.release();
  return f;
}

}  // namespace

void* operator new(std::size_t n) {
  countAllocation();
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
  countAllocation();
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

int main(int argc, char** argv) {
  int frames = 600, w = 1920, h = 1080;
  bool demo = false, mosaic = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--demo") == 0) {
      demo = true;
    } else if (std::strcmp(argv[i], "--mosaic") == 0) {
      mosaic = true;
    } else if (std::strchr(argv[i], 'x')) {
      std::sscanf(argv[i], "%dx%d", &w, &h);
    } else {
      frames = std::max(10, std::atoi(argv[i]));
    }
  }
  gRenderThread = std::this_thread::get_id();
  headless::EglContext context;
  if (!context.create() || gl::loadGLFunctions() != 0) {
    std::fprintf(stderr, "frame_bench: no GL context\n");
    return 1;
  }
  headless::Image picture;
  if (mosaic) {
    picture = headless::solidImage(w, h, 0, 0, 0);
    const char* tiles[4] = {"sample3.jpg", "sample4.jpg", "sample5.jpg", "sample6.jpg"};
    for (int t = 0; t < 4; ++t) {
      headless::Image photo;
      if (!headless::loadImage(std::string(SPYGLASS_SAMPLES_DIR) + "/" + tiles[t], photo)) return 1;
      const headless::Image tile = headless::resizeArea(photo, w / 2, h / 2);
      for (int y = 0; y < h / 2; ++y) {
        std::memcpy(&picture.rgba[(static_cast<size_t>((t / 2) * (h / 2) + y) * w + (t % 2) * (w / 2)) * 4],
                    &tile.rgba[static_cast<size_t>(y) * (w / 2) * 4], static_cast<size_t>(w / 2) * 4);
      }
    }
  } else {
    headless::Image photo;
    if (!headless::loadImage(std::string(SPYGLASS_SAMPLES_DIR) + "/sample5.jpg", photo)) return 1;
    picture = headless::resizeArea(photo, w, h);
  }

  const Figures base = run(SPYGLASS_PASSTHROUGH_PATH, picture, frames, w, h, false, 0);
  const Figures fx = run(SPYGLASS_PLUGIN_PATH, picture, frames, w, h, demo, mosaic ? 16 : 0);
  std::printf("%d frames at %dx%d on %s%s%s\n", frames, w, h, context.description().c_str(),
              demo ? ", demo target on" : "", mosaic ? ", 16-face mosaic" : "");
  std::printf("%-14s %10s %10s %22s\n", "", "median ms", "p95 ms", "render-thread allocs/frame");
  std::printf("%-14s %10.2f %10.2f %22.2f\n", "pass-through", base.median, base.p95, base.allocationsPerFrame);
  std::printf("%-14s %10.2f %10.2f %22.2f\n", "spyglass", fx.median, fx.p95, fx.allocationsPerFrame);
  std::printf("ratio          %10.2f %10.2f\n", fx.median / base.median, fx.p95 / base.p95);
  return 0;
}
