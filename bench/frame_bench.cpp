// Frame time of the Spyglass plugin against a pass-through plugin (a plain
// copy shader) through the same headless host, in several settings, with the
// heap allocations made on the render thread per frame in steady state; and,
// with --passes, where the time of a Spyglass frame goes, pass by pass.
//
//   build/bench/frame_bench [frames] [WIDTHxHEIGHT] [--passes] [--plugin FILE] [--only SETTING]
//
// --plugin measures another build of the plugin file (an older one, say)
// against the same pass-through plugin; --only runs one setting by its name
// ("default", "Mix 0", ...).
// Settings: default parameters on a photo with five faces; "HUD Layout" Off;
// "Box Style" Off; "Mix" 0; and a mosaic of four photos with 16 faces ("Max
// Faces" 16, "Accurate" detection). Each frame is ProcessOpenGL plus glFinish
// (the host's present), frames back to back; the first 60 warm up (tracker,
// targets, caches) and are not counted. Allocations: operator new in all its
// forms (the plugin's C++ code, aligned ones included) and malloc, calloc,
// realloc and the aligned C allocators (the plugin's C code and the GL driver's
// work on this thread), counted separately. --passes drives the effect class
// directly with a glFinish between passes (not through plugMain), which
// serialises the GL work: its sum is above the plain frame time.
#include "effect/spyglass.h"
#include "gl/gl_api.h"
#include "gl/gl_loader.h"
#include "headless/egl_context.h"
#include "headless/host_surfaces.h"
#include "headless/image_io.h"
#include "headless/plugin_library.h"

#include <malloc.h>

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

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
}

namespace {

std::thread::id gRenderThread;
std::atomic<long> gNewCalls{0};
std::atomic<long> gMallocCalls{0};
std::atomic<bool> gCounting{false};

bool counting() {
  return gCounting.load(std::memory_order_relaxed) && std::this_thread::get_id() == gRenderThread;
}
void countNew() {
  if (counting()) gNewCalls.fetch_add(1, std::memory_order_relaxed);
}
void countMalloc() {
  if (counting()) gMallocCalls.fetch_add(1, std::memory_order_relaxed);
}

// Parameter indices, in host order.
enum : std::uint32_t { kLayout = 1, kGlitch = 7, kBoxStyle = 8, kDetectionSize = 20, kMaxFaces = 23, kMix = 25 };

struct Setting {
  const char* name;
  bool mosaic;
  std::vector<std::pair<std::uint32_t, float>> values;
};

struct Figures {
  double median = 0, p95 = 0;
  double newsPerFrame = 0, mallocsPerFrame = 0;
};

Figures run(const std::string& path, const headless::Image& picture, int frames, int w, int h,
            const std::vector<std::pair<std::uint32_t, float>>& values) {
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
  for (const auto& v : values) plugin.setFloat(instance, v.first, v.second);
  std::vector<double> times;
  times.reserve(static_cast<size_t>(frames));  // the bench's own storage, before counting starts
  const ffgl::FFGLTextureStruct record = input.record();
  for (int i = 0; i < frames + 60; ++i) {
    if (i == 60) {
      gNewCalls = 0;
      gMallocCalls = 0;
      gCounting = true;
    }
    const auto t0 = std::chrono::steady_clock::now();
    plugin.process(instance, record, output.framebuffer());
    glFinish();
    if (i >= 60) times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  gCounting = false;
  Figures f;
  f.newsPerFrame = static_cast<double>(gNewCalls.load()) / frames;
  f.mallocsPerFrame = static_cast<double>(gMallocCalls.load()) / frames;
  std::sort(times.begin(), times.end());
  f.median = times[times.size() / 2];
  f.p95 = times[times.size() * 95 / 100];
  plugin.destroyInstance(instance);
  input.release();
  output.release();
  return f;
}

// Per-pass milliseconds of the effect class itself, with a finish between passes.
spyglass::PassTimes passes(const headless::Image& picture, int frames, int w, int h,
                           const std::vector<std::pair<std::uint32_t, float>>& values) {
  headless::InputTexture input;
  headless::OutputSurface output;
  if (!input.create(picture) || !output.create(w, h)) std::exit(1);
  spyglass::Spyglass fx;
  for (const auto& v : values) fx.SetFloatParameter(v.first, v.second);
  if (fx.InitGL({0, 0, static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h)}) != ffgl::kSuccess) std::exit(1);
  ffgl::FFGLTextureStruct tex = input.record();
  ffgl::FFGLTextureStruct* inputs[1] = {&tex};
  ffgl::ProcessOpenGLStruct frame = {1, inputs, output.framebuffer()};
  for (int i = 0; i < frames + 60; ++i) {
    if (i == 60) fx.setPassTiming(true);
    fx.ProcessOpenGL(&frame);
  }
  const spyglass::PassTimes t = fx.passTimes();
  fx.DeInitGL();
  input.release();
  output.release();
  return t;
}

headless::Image mosaicPicture(int w, int h) {
  headless::Image picture = headless::solidImage(w, h, 0, 0, 0);
  const char* tiles[4] = {"sample3.jpg", "sample4.jpg", "sample5.jpg", "sample6.jpg"};
  for (int t = 0; t < 4; ++t) {
    headless::Image photo;
    if (!headless::loadImage(std::string(SPYGLASS_SAMPLES_DIR) + "/" + tiles[t], photo)) std::exit(1);
    const headless::Image tile = headless::resizeArea(photo, w / 2, h / 2);
    for (int y = 0; y < h / 2; ++y) {
      std::memcpy(&picture.rgba[(static_cast<size_t>((t / 2) * (h / 2) + y) * w + (t % 2) * (w / 2)) * 4],
                  &tile.rgba[static_cast<size_t>(y) * (w / 2) * 4], static_cast<size_t>(w / 2) * 4);
    }
  }
  return picture;
}

}  // namespace

// ---- counting allocators (this executable's, so the plugin's calls land here too: -rdynamic) ----
void* operator new(std::size_t n) {
  countNew();
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void* operator new(std::size_t n, std::align_val_t a) {
  countNew();
  if (void* p = __libc_memalign(static_cast<size_t>(a), n ? n : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n, std::align_val_t a) { return operator new(n, a); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

extern "C" {
// glibc's own allocator underneath; only the counting is ours.
void* malloc(size_t n) {
  countMalloc();
  return __libc_malloc(n);
}
void* calloc(size_t n, size_t size) {
  countMalloc();
  return __libc_calloc(n, size);
}
void* realloc(void* p, size_t n) {
  countMalloc();
  return __libc_realloc(p, n);
}
void* memalign(size_t alignment, size_t n) {
  countMalloc();
  return __libc_memalign(alignment, n);
}
void* aligned_alloc(size_t alignment, size_t n) {
  countMalloc();
  return __libc_memalign(alignment, n);
}
int posix_memalign(void** out, size_t alignment, size_t n) {
  countMalloc();
  void* p = __libc_memalign(alignment, n);
  if (!p) return 12;  // ENOMEM
  *out = p;
  return 0;
}
}

int main(int argc, char** argv) {
  int frames = 300, w = 1920, h = 1080;
  bool withPasses = false;
  std::string pluginPath = SPYGLASS_PLUGIN_PATH;
  std::string only;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--passes") == 0) {
      withPasses = true;
    } else if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc) {
      only = argv[++i];
    } else if (std::strcmp(argv[i], "--plugin") == 0 && i + 1 < argc) {
      pluginPath = argv[++i];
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
  headless::Image photo;
  if (!headless::loadImage(std::string(SPYGLASS_SAMPLES_DIR) + "/sample5.jpg", photo)) return 1;
  const headless::Image five = headless::resizeArea(photo, w, h);
  const headless::Image sixteen = mosaicPicture(w, h);

  std::vector<Setting> settings = {
      {"default", false, {}},
      {"HUD Layout Off", false, {{kLayout, 3.0f}}},
      {"Box Style Off", false, {{kBoxStyle, 4.0f}}},
      {"Mix 0", false, {{kMix, 0.0f}}},
      {"Glitch 0", false, {{kGlitch, 0.0f}}},
      {"16 faces", true, {{kMaxFaces, 16.0f}, {kDetectionSize, 2.0f}}},
  };
  if (!only.empty()) {
    settings.erase(std::remove_if(settings.begin(), settings.end(),
                                  [&](const Setting& s) { return only != s.name; }),
                   settings.end());
  }
  std::printf("%s: %d frames at %dx%d on %s; five faces (sample5) unless said\n", pluginPath.c_str(), frames, w, h,
              context.description().c_str());
  // Each setting against a pass-through run made just before it: on a shared
  // machine the load changes over a minute, and adjacent runs see the same.
  std::printf("%-16s %10s %10s %10s %8s %8s %14s %14s\n", "", "median ms", "p95 ms", "base ms", "ratio", "p95 x",
              "new/frame", "malloc/frame");
  for (const Setting& s : settings) {
    const Figures base = run(SPYGLASS_PASSTHROUGH_PATH, five, frames, w, h, {});
    const Figures f = run(pluginPath, s.mosaic ? sixteen : five, frames, w, h, s.values);
    std::printf("%-16s %10.2f %10.2f %10.2f %8.2f %8.2f %14.2f %14.2f\n", s.name, f.median, f.p95, base.median,
                f.median / base.median, f.p95 / base.p95, f.newsPerFrame, f.mallocsPerFrame);
  }
  if (!withPasses) return 0;
  std::printf("\nper pass, ms per frame (effect driven directly, glFinish between passes)\n");
  std::printf("%-16s %9s %9s %9s %9s %9s %9s\n", "", "tracker", "bloom", "composite", "hud cpu", "hud draw", "sum");
  for (const Setting& s : settings) {
    const spyglass::PassTimes t = passes(s.mosaic ? sixteen : five, frames, w, h, s.values);
    const double n = t.frames > 0 ? 1000.0 / static_cast<double>(t.frames) : 0.0;
    std::printf("%-16s %9.2f %9.2f %9.2f %9.2f %9.2f %9.2f\n", s.name, t.tracker * n, t.bloom * n, t.composite * n,
                t.hudBuild * n, t.hudDraw * n, (t.tracker + t.bloom + t.composite + t.hudBuild + t.hudDraw) * n);
  }
  return 0;
}
