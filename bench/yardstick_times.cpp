#include "yardstick_times.h"

#include "bench_run.h"

#include "detector/facedetect_cnn.h"
#include "fx/tracker/detector_lock.h"
#include "headless/image_io.h"

#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

extern char** environ;

namespace bench {

namespace {

// The photo as the yardsticks scale it: its long side to `longSide`, the
// other side rounded to an even number, with a box filter; BGR.
bool scaled(const std::string& path, int longSide, int& w, int& h, std::vector<unsigned char>& bgr) {
  headless::Image image;
  if (!headless::loadImage(path, image)) return false;
  const bool wide = image.width >= image.height;
  const double k = static_cast<double>(longSide) / (wide ? image.width : image.height);
  const int other = std::max(2, static_cast<int>(std::lround((wide ? image.height : image.width) * k / 2.0)) * 2);
  w = wide ? longSide : other;
  h = wide ? other : longSide;
  const headless::Image small = headless::resizeArea(image, w, h);
  bgr.resize(static_cast<size_t>(w) * h * 3);
  for (size_t i = 0; i < bgr.size() / 3; ++i) {
    bgr[3 * i] = small.rgba[4 * i + 2];
    bgr[3 * i + 1] = small.rgba[4 * i + 1];
    bgr[3 * i + 2] = small.rgba[4 * i];
  }
  return true;
}

// One run of a yardstick program: its median ms for the photo, -1 on failure.
double yardstickMs(const std::string& program, int longSide, int repeats, const std::string& photo) {
  int out[2];
  if (pipe(out) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  const std::string side = std::to_string(longSide), times = std::to_string(repeats);
  char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(side.c_str()),
                  const_cast<char*>(times.c_str()), const_cast<char*>(photo.c_str()), nullptr};
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
  close(out[0]);
  if (spawned != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  const size_t at = text.find("median_ms ");
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || at == std::string::npos) return -1;
  return std::atof(text.c_str() + at + 10);
}

bool executable(const std::string& path) { return access(path.c_str(), X_OK) == 0; }

}  // namespace

bool compareWithYardsticks(const std::string& dir, const std::vector<std::string>& photos,
                           const std::vector<int>& longSides, int rounds, int repeats) {
  const std::string hw = dir + "/lfd_hw_bench", original = dir + "/lfd_bench";
  const bool haveHw = executable(hw), haveOriginal = executable(original);
  if (!haveHw && !haveOriginal) {
    std::printf("\nyardsticks: none in %s (lfd_hw_bench, lfd_bench): not compared\n", dir.c_str());
    return false;
  }
  // One core for all: the yardsticks inherit it.
  cpu_set_t one;
  CPU_ZERO(&one);
  const int cpu = sched_getcpu();
  CPU_SET(cpu >= 0 ? cpu : 0, &one);
  sched_setaffinity(0, sizeof one, &one);
  std::printf("\nyardsticks (%s): one core (%d), %d alternating rounds of %d calls, median ms\n", dir.c_str(),
              cpu, rounds, repeats);
  std::printf("  %-5s %-12s %9s %9s %9s %13s\n", "side", "photo", "spyglass", "highway", "original",
              "spyglass/hwy");
  std::vector<unsigned char> result(kFaceDetectBufferBytes);
  for (int side : longSides) {
    for (const std::string& photo : photos) {
      int w = 0, h = 0;
      std::vector<unsigned char> bgr;
      if (!scaled(photo, side, w, h, bgr)) continue;
      std::vector<double> ours, theirs, old;
      for (int r = 0; r < rounds; ++r) {
        {
          std::lock_guard<fx::DetectorLock> hold(fx::detectorLock());
          std::vector<double> calls;
          facedetect_cnn(result.data(), bgr.data(), w, h, 3 * w);  // warm
          for (int i = 0; i < repeats; ++i) {
            const auto t0 = std::chrono::steady_clock::now();
            facedetect_cnn(result.data(), bgr.data(), w, h, 3 * w);
            calls.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
          }
          ours.push_back(percentile(calls, 0.5));
        }
        if (haveHw) theirs.push_back(yardstickMs(hw, side, repeats, photo));
        if (haveOriginal) old.push_back(yardstickMs(original, side, repeats, photo));
      }
      const double m = percentile(ours, 0.5), mh = haveHw ? percentile(theirs, 0.5) : -1, mo = haveOriginal ? percentile(old, 0.5) : -1;
      const std::string name = photo.substr(photo.find_last_of('/') + 1);
      std::printf("  %-5d %-12s %9.2f %9.2f %9.2f %13.2f\n", side, name.c_str(), m, mh, mo, mh > 0 ? m / mh : 0.0);
    }
  }
  return true;
}

}  // namespace bench
