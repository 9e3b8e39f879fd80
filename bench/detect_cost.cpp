// What face detection costs the host, through the plugin file and plugMain as
// a host drives it: frames paced at 60 a second at 1280x720 for each scene,
// and for each
//   - the CPU time of the plugin's own threads (its detection workers) per
//     second of wall time, from the thread CPU clocks in /proc; "fps" tells
//     whether the frames kept their pace (a machine that cannot draw four
//     instances at 60 frames a second runs the scene longer, and every rate
//     is per second of that longer time);
//   - the detections run per second, all instances together (the plugin's
//     FXQOR_FACE_DEBUG counts);
//   - the render thread's time per frame (median): ProcessOpenGL and a
//     glFinish (the host's present), started once the host's upload of the
//     frame has finished;
//   - how the faces are followed, from the track export the plugin sends its
//     host's log: frames from the cut or the walk's start to the first box,
//     |box step - picture step| on the pan (median, 95th percentile), faces
//     lost (seen for a second, then gone before the end).
// Scenes: a still group photo; the same photo panned; 5 s without a face,
// then the photo (a cut); the faces walking in from the side; four instances
// on the still photo at once ("Mix" 0, below); a still crowd (the photo
// 4 x 4 times over). "first box" counts from the cut and from the
// walk's start; the faces become detectable somewhere during the walk.
//
//   build/bench/detect_cost [--seconds S] [--size Fast|Balanced|Accurate|Crowd] [--scene NAME] [--plugin FILE]
//
// --plugin measures another build of the plugin file (an older one, say);
// DETECT_COST_VERBOSE=1 names the faces lost, with the frames they were seen in.
#include "frame_source.h"
#include "gl/gl_api.h"
#include "gl/gl_loader.h"
#include "headless/egl_context.h"
#include "headless/host_surfaces.h"
#include "headless/image_io.h"
#include "headless/plugin_library.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kWidth = 1280, kHeight = 720, kFps = 60;

// ---- the plugin's threads: every thread of the process not there before ----
std::set<int> threadIds() {
  std::set<int> ids;
  if (DIR* d = opendir("/proc/self/task")) {
    while (dirent* e = readdir(d)) {
      if (e->d_name[0] != '.') ids.insert(std::atoi(e->d_name));
    }
    closedir(d);
  }
  return ids;
}

// CPU seconds (user + system) of one thread so far.
double threadCpuSeconds(int tid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/self/task/%d/stat", tid);
  std::FILE* f = std::fopen(path, "r");
  if (!f) return 0;
  char buffer[1024];
  const size_t n = std::fread(buffer, 1, sizeof buffer - 1, f);
  std::fclose(f);
  buffer[n] = 0;
  const char* p = std::strrchr(buffer, ')');  // the name may hold spaces
  if (!p) return 0;
  unsigned long utime = 0, stime = 0;
  // Fields after the name: state (3) ... utime (14), stime (15).
  if (std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime, &stime) != 2) return 0;
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// ---- the track export: boxes per frame ----
struct Box {
  float cx, cy;
};
std::vector<std::map<int, Box>> gFrames;  // one per export line, in order

void onLog(const char* message) {
  const char* p = message ? std::strstr(message, "\"tracks\": [") : nullptr;
  if (!p) return;
  std::map<int, Box> boxes;
  const char* end = std::strstr(p, "]}");  // the tracks list ends at its last box
  const char* cards = std::strstr(p, "\"cards\"");
  while ((p = std::strstr(p, "{\"id\": ")) && (!cards || p < cards) && (!end || p <= end + 2)) {
    int id = 0;
    float x = 0, y = 0, w = 0, h = 0;
    if (std::sscanf(p, "{\"id\": %d, \"box\": [%f, %f, %f, %f]", &id, &x, &y, &w, &h) == 5) {
      boxes[id] = {x + w / 2, y + h / 2};
    }
    ++p;
  }
  gFrames.push_back(std::move(boxes));
}

// ---- scenes ----
struct Scene {
  std::string name;
  int instances;
  // The input of frame n of `frames`; `pictureStep` is how far the picture moved since the last frame.
  headless::Image (*frame)(const headless::Image& photo, long n, long frames, float& stepX, float& stepY);
  long eventFrame;  ///< from here the first box is awaited (-1: none)
  bool plainCopy;   ///< "Mix" 0: each instance draws its input as it is (the tracker runs all the same)
};

// Made once: scaling the photo every frame would slow the host's frames down.
headless::Image stillFrame(const headless::Image& photo, long, long, float& sx, float& sy) {
  sx = sy = 0;
  static const headless::Image still = [&photo] {
    const render::StillWindow v =
        render::stillWindow(photo.width, photo.height, kWidth, kHeight, render::Motion::None, render::Fit::Fill, 0, 1);
    return render::cropScale(photo, v.x0, v.y0, v.w, v.h, kWidth, kHeight);
  }();
  return still;
}

// A still crowd: the photo 4 x 4 times over (faces about 30 pixels high at
// 1280x720, 15 in "Accurate"'s 640-wide picture).
headless::Image crowdFrame(const headless::Image& photo, long n, long frames, float& sx, float& sy) {
  static const headless::Image crowd = [&] {
    float ignored = 0;
    const headless::Image tile = headless::resizeArea(stillFrame(photo, n, frames, ignored, ignored), kWidth / 4, kHeight / 4);
    headless::Image out = headless::solidImage(kWidth, kHeight, 0, 0, 0);
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        std::memcpy(&out.rgba[(static_cast<size_t>(y) * kWidth + x) * 4], tile.pixel(x % tile.width, y % tile.height), 4);
      }
    }
    return out;
  }();
  sx = sy = 0;
  return crowd;
}

headless::Image panFrame(const headless::Image& photo, long n, long frames, float& sx, float& sy) {
  const auto window = [&](long i) {
    return render::stillWindow(photo.width, photo.height, kWidth, kHeight, render::Motion::Pan, render::Fit::Fill, i,
                               frames);
  };
  const render::StillWindow v = window(n), before = window(n > 0 ? n - 1 : 0);
  sx = static_cast<float>(-(v.x0 - before.x0) * kWidth / v.w);
  sy = static_cast<float>((v.y0 - before.y0) * kHeight / v.h);
  return render::cropScale(photo, v.x0, v.y0, v.w, v.h, kWidth, kHeight);
}

headless::Image cutFrame(const headless::Image& photo, long n, long frames, float& sx, float& sy) {
  if (n < 5 * kFps) {
    sx = sy = 0;
    return headless::solidImage(kWidth, kHeight, 70, 70, 70);
  }
  return stillFrame(photo, n, frames, sx, sy);
}

// How far right the photo is in frame n of the walk: a second of empty grey,
// then it comes in from the right side over 3 s and stays.
int walkShift(long n) {
  const double t = std::clamp((static_cast<double>(n) / kFps - 1.0) / 3.0, 0.0, 1.0);
  return static_cast<int>(std::lround((1.0 - t) * kWidth));
}

headless::Image walkFrame(const headless::Image& photo, long n, long frames, float& sx, float& sy) {
  float ignored = 0;
  const headless::Image still = stillFrame(photo, n, frames, ignored, ignored);
  const int shift = walkShift(n);
  headless::Image out = headless::solidImage(kWidth, kHeight, 70, 70, 70);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = shift; x < kWidth; ++x) {
      std::memcpy(&out.rgba[(static_cast<size_t>(y) * kWidth + x) * 4], still.pixel(x - shift, y), 4);
    }
  }
  sx = static_cast<float>(shift - walkShift(n > 0 ? n - 1 : 0));
  sy = 0;
  return out;
}

struct Result {
  double workerCpu = 0, detectionsPerSecond = 0, renderMs = 0;
  double elapsed = 0;  ///< wall seconds the scene took (more than its length when frames fall behind)
  long firstBox = -1;
  double stepMedian = 0, stepP95 = 0;
  int lost = 0;
};

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

// The detections run so far by `instances` instances: the sum of the last
// "det N" of each, from the plugin's debug lines in `path` (every 30th frame,
// the instances in the order they are processed).
long lastDetectCount(const std::string& path, int instances) {
  std::vector<long> counts;
  if (std::FILE* f = std::fopen(path.c_str(), "r")) {
    char line[512];
    while (std::fgets(line, sizeof line, f)) {
      long frame = 0, count = 0;
      int tracks = 0;
      if (std::sscanf(line, "[spyglass] frame %ld tracks %d det %ld", &frame, &tracks, &count) == 3) {
        counts.push_back(count);
      }
    }
    std::fclose(f);
  }
  long sum = 0;
  for (size_t i = counts.size() > static_cast<size_t>(instances) ? counts.size() - instances : 0; i < counts.size(); ++i) {
    sum += counts[i];
  }
  return sum;
}

// The plugin's parameters the scenes set.
struct Knobs {
  std::uint32_t size = 0, mix = 0;
  float sizeValue = -1;
};

Result runScene(headless::PluginLibrary& plugin, const Scene& scene, const headless::Image& photo, double seconds,
                const Knobs& knobs) {
  const long frames = std::lround(seconds * kFps);
  headless::InputTexture input;
  headless::OutputSurface output;
  input.create(headless::solidImage(kWidth, kHeight, 0, 0, 0));
  output.create(kWidth, kHeight);
  gFrames.clear();
  const std::set<int> before = threadIds();
  std::vector<void*> instances;
  for (int i = 0; i < scene.instances; ++i) {
    void* instance = plugin.createInstance(kWidth, kHeight);
    if (!instance) {
      std::fprintf(stderr, "detect_cost: the plugin refused an instance\n");
      std::exit(1);
    }
    plugin.setFloat(instance, knobs.size, knobs.sizeValue);
    if (scene.plainCopy) plugin.setFloat(instance, knobs.mix, 0.0f);
    instances.push_back(instance);
  }
  std::vector<double> renderMs;
  std::vector<std::pair<float, float>> pictureSteps;
  const auto start = std::chrono::steady_clock::now();
  auto next = start;
  for (long n = 0; n < frames; ++n) {
    float sx = 0, sy = 0;
    input.upload(scene.frame(photo, n, frames, sx, sy));
    pictureSteps.push_back({sx, sy});
    glFinish();
    for (void* instance : instances) {
      const auto t0 = std::chrono::steady_clock::now();
      plugin.process(instance, input.record(), output.framebuffer());
      glFinish();
      renderMs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    next += std::chrono::microseconds(1000000 / kFps);
    std::this_thread::sleep_until(next);
  }
  Result r;
  for (int tid : threadIds()) {
    if (!before.count(tid)) r.workerCpu += threadCpuSeconds(tid);
  }
  r.elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  r.workerCpu /= r.elapsed;
  r.renderMs = percentile(renderMs, 0.5);
  for (void* instance : instances) plugin.destroyInstance(instance);
  input.release();
  output.release();

  // Following the faces (the first instance's lines when there are several).
  const size_t stride = static_cast<size_t>(scene.instances);
  std::vector<double> errors;
  std::map<int, long> firstSeen, lastSeen;
  for (size_t i = 0; i * stride < gFrames.size(); ++i) {
    const long n = static_cast<long>(i);
    const std::map<int, Box>& now = gFrames[i * stride];
    for (const auto& [id, box] : now) {
      if (!firstSeen.count(id)) firstSeen[id] = n;
      lastSeen[id] = n;
      if (r.firstBox < 0 && scene.eventFrame >= 0 && n >= scene.eventFrame) r.firstBox = n - scene.eventFrame;
      if (i == 0 || n < kFps) continue;
      const std::map<int, Box>& was = gFrames[(i - 1) * stride];
      auto it = was.find(id);
      if (it == was.end() || n >= static_cast<long>(pictureSteps.size())) continue;
      // Export rows run top-down; the picture's step is in output pixels, y up.
      const float bx = box.cx - it->second.cx, by = -(box.cy - it->second.cy);
      errors.push_back(std::hypot(bx - pictureSteps[static_cast<size_t>(n)].first,
                                  by - pictureSteps[static_cast<size_t>(n)].second));
    }
  }
  const long lastFrame = static_cast<long>(gFrames.size() / std::max<size_t>(stride, 1)) - 1;
  for (const auto& [id, first] : firstSeen) {
    const bool lost = lastSeen[id] - first >= kFps && lastSeen[id] < lastFrame - kFps;
    r.lost += lost;
    if (lost && std::getenv("DETECT_COST_VERBOSE")) {
      std::printf("    lost: id %d from frame %ld to %ld\n", id, first, lastSeen[id]);
    }
  }
  r.stepMedian = percentile(errors, 0.5);
  r.stepP95 = percentile(errors, 0.95);
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 20;
  std::string size = "Balanced", only, pluginPath = SPYGLASS_PLUGIN_PATH;  // "Balanced": the plugin's default
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--seconds") seconds = std::atof(argv[i + 1]);
    else if (a == "--size") size = argv[i + 1];
    else if (a == "--scene") only = argv[i + 1];
    else if (a == "--plugin") pluginPath = argv[i + 1];
  }
  // Detection on its worker, the real clock; the tracking log and the track export on.
  const std::string debugPath = "/tmp/detect_cost_" + std::to_string(getpid()) + ".log";
  setenv("FXQOR_FACE_DEBUG", "1", 1);
  setenv("FXQOR_TRACK_EXPORT", "1", 1);
  const int log = open(debugPath.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
  const int savedErr = dup(2);

  headless::EglContext context;
  if (!context.create() || gl::loadGLFunctions() != 0) {
    std::fprintf(stderr, "detect_cost: no GL context: %s\n", context.error().c_str());
    return 1;
  }
  headless::Image photo;
  if (!headless::loadImage(std::string(SPYGLASS_SAMPLES_DIR) + "/sample4.jpg", photo)) return 1;
  headless::PluginLibrary plugin;
  if (!plugin.load(pluginPath) || !plugin.initialise()) {
    std::fprintf(stderr, "detect_cost: %s\n", plugin.error().c_str());
    return 1;
  }
  plugin.setLogCallback(&onLog);
  Knobs knobs;
  for (const headless::ParamListing& p : plugin.listParams()) {
    if (p.name == "Mix") knobs.mix = p.index;
    if (p.name != "Detection Size") continue;
    knobs.size = p.index;
    for (const auto& [name, value] : p.elements) {
      if (name == size) knobs.sizeValue = value;
    }
  }
  // Four instances draw their plain copy: a software GL cannot draw four
  // whole frames in a sixtieth of a second, and the frames would fall behind.
  const Scene scenes[] = {{"still", 1, &stillFrame, -1, false},
                          {"pan", 1, &panFrame, -1, false},
                          {"cut", 1, &cutFrame, 5 * kFps, false},
                          {"walk-in", 1, &walkFrame, kFps, false},
                          {"four", 4, &stillFrame, -1, true},
                          {"crowd", 1, &crowdFrame, -1, false}};
  if (knobs.sizeValue < 0) {
    std::fprintf(stderr, "detect_cost: \"Detection Size\" has no option %s\n", size.c_str());
    return 2;
  }
  std::printf("detect_cost: %s, %dx%d at %d frames a second, %.0f s a scene, Detection Size %s\n",
              pluginPath.c_str(), kWidth, kHeight, kFps, seconds, size.c_str());
  std::printf("  %-8s %12s %10s %10s %6s %10s %14s %6s\n", "scene", "worker CPU", "det/s", "render ms", "fps", "first box",
              "step med/p95", "lost");
  for (const Scene& scene : scenes) {
    if (!only.empty() && scene.name != only) continue;
    std::fflush(stderr);
    ftruncate(log, 0);
    lseek(log, 0, SEEK_SET);
    dup2(log, 2);  // the plugin's tracking lines
    const Result r = runScene(plugin, scene, photo, seconds, knobs);
    std::fflush(stderr);
    dup2(savedErr, 2);
    const double detections = static_cast<double>(lastDetectCount(debugPath, scene.instances));
    char first[16] = "-";
    if (scene.eventFrame >= 0) std::snprintf(first, sizeof first, "%ld", r.firstBox);
    std::printf("  %-8s %9.3f cores %10.1f %10.2f %6.1f %10s %7.2f/%-6.2f %6d\n", scene.name.c_str(), r.workerCpu,
                detections / r.elapsed, r.renderMs, seconds * kFps / r.elapsed, first, r.stepMedian, r.stepP95, r.lost);
    std::fflush(stdout);
  }
  close(log);
  unlink(debugPath.c_str());
  plugin.unload();
  return 0;
}
