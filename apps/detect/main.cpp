// spyglass-detect: what the plugin's face detector finds in pictures.
//
//   spyglass-detect [--size 320|480|640] [--repeat N] [--kernels avx2|sse2|reference] [--annotate DIR] IMAGE...
//
// Each image is scaled to the detection picture the tracker would capture
// (long side = size), converted to BGR, detected once untimed (the network
// and its plan for the size are built then) and then N times timed. Prints
//   kernels NAME
//   PATH WxH median_ms M faces N
//     score S box X0 Y0 X1 Y1        (normalised, origin top-left, y down)
#include "base/version.h"
#include "detector/facedetect_cnn.h"
#include "fx/tracker/capture_size.h"
#include "fx/tracker/detector_adapter.h"
#include "headless/image_io.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

void usage() {
  std::fprintf(stderr,
               "usage: spyglass-detect [--size 320|480|640] [--repeat N] [--kernels avx2|sse2|reference]\n"
               "                       [--annotate DIR] IMAGE...\n"
               "  --kernels  the detector's kernels (default: the fastest this processor runs)\n"
               "  --repeat   timed detections per image after one untimed warm-up (default 1)\n");
}

void plot(headless::Image& image, int x, int y, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  if (x < 0 || y < 0 || x >= image.width || y >= image.height) return;
  std::uint8_t* p = &image.rgba[(static_cast<size_t>(y) * image.width + x) * 4];
  p[0] = r;
  p[1] = g;
  p[2] = b;
  p[3] = 255;
}

// Box outline in red, eyes in green, nose in blue, mouth corners in yellow.
void annotate(headless::Image& image, const std::int16_t* r) {
  for (int x = r[1]; x <= r[1] + r[3]; ++x) {
    plot(image, x, r[2], 255, 0, 0);
    plot(image, x, r[2] + r[4], 255, 0, 0);
  }
  for (int y = r[2]; y <= r[2] + r[4]; ++y) {
    plot(image, r[1], y, 255, 0, 0);
    plot(image, r[1] + r[3], y, 255, 0, 0);
  }
  const std::uint8_t colours[5][3] = {{0, 255, 0}, {0, 255, 0}, {0, 128, 255}, {255, 255, 0}, {255, 255, 0}};
  for (int k = 0; k < 5; ++k) {
    for (int dy = -1; dy <= 1; ++dy) {
      for (int dx = -1; dx <= 1; ++dx) plot(image, r[5 + 2 * k] + dx, r[6 + 2 * k] + dy, colours[k][0], colours[k][1], colours[k][2]);
    }
  }
}

bool parseInt(const char* text, int lo, int hi, int& out) {
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (!end || *end != '\0' || v < lo || v > hi) return false;
  out = static_cast<int>(v);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (base::printedVersion(argc, argv, "spyglass-detect")) return 0;
  int size = 480, repeat = 1;
  const char* kernels = nullptr;
  std::string annotateDir;
  std::vector<std::string> paths;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--size" && i + 1 < argc) {
      if (!parseInt(argv[++i], 64, 1024, size)) {
        std::fprintf(stderr, "spyglass-detect: --size wants a number from 64 to 1024 (320, 480, 640)\n");
        return 2;
      }
    } else if (arg == "--repeat" && i + 1 < argc) {
      if (!parseInt(argv[++i], 1, 100000, repeat)) {
        std::fprintf(stderr, "spyglass-detect: --repeat wants a whole number from 1\n");
        return 2;
      }
    } else if (arg == "--annotate" && i + 1 < argc) {
      annotateDir = argv[++i];
    } else if (arg == "--kernels" && i + 1 < argc) {
      kernels = argv[++i];
    } else if (arg == "--reference") {
      kernels = "reference";
    } else if (arg == "-h" || arg == "--help") {
      usage();
      return 0;
    } else if (!arg.empty() && arg[0] == '-') {
      usage();
      return 2;
    } else {
      paths.push_back(arg);
    }
  }
  if (paths.empty()) {
    usage();
    return 2;
  }

  std::lock_guard<fx::DetectorLock> hold(fx::detectorLock());
  if (kernels) {
    const detector::KernelPath all[] = {detector::KernelPath::Avx2, detector::KernelPath::Sse2,
                                        detector::KernelPath::Reference};
    bool chosen = false;
    for (detector::KernelPath path : all) {
      if (std::strcmp(kernels, detector::kernelPathName(path)) != 0) continue;
      if (!detector::useKernelPath(path)) {
        std::fprintf(stderr, "spyglass-detect: this processor cannot run the %s kernels\n", kernels);
        return 2;
      }
      chosen = true;
    }
    if (!chosen) {
      std::fprintf(stderr, "spyglass-detect: --kernels wants avx2, sse2 or reference\n");
      return 2;
    }
  }
  std::printf("kernels %s\n", detector::kernelPathName(detector::activeKernelPath()));
  std::vector<std::uint8_t> result(fx::kDetectResultBytes);
  int status = 0;
  for (const std::string& path : paths) {
    headless::Image image;
    if (!headless::loadImage(path, image)) {
      std::fprintf(stderr, "spyglass-detect: cannot read %s\n", path.c_str());
      status = 1;
      continue;
    }
    const fx::PictureSize ps = fx::detectionPictureSize(size, image.width, image.height);
    const headless::Image picture = headless::resizeArea(image, ps.width, ps.height);
    std::vector<std::uint8_t> bgr(static_cast<size_t>(ps.width) * ps.height * 3);
    for (size_t p = 0; p < bgr.size() / 3; ++p) {
      bgr[3 * p] = picture.rgba[4 * p + 2];
      bgr[3 * p + 1] = picture.rgba[4 * p + 1];
      bgr[3 * p + 2] = picture.rgba[4 * p];
    }
    std::vector<double> times;
    int* faces = facedetect_cnn(result.data(), bgr.data(), ps.width, ps.height, 3 * ps.width);  // warm-up
    for (int r = 0; r < repeat; ++r) {
      const auto t0 = std::chrono::steady_clock::now();
      faces = facedetect_cnn(result.data(), bgr.data(), ps.width, ps.height, 3 * ps.width);
      times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    std::sort(times.begin(), times.end());
    const int n = faces ? *faces : 0;
    std::printf("%s %dx%d median_ms %.2f faces %d\n", path.c_str(), ps.width, ps.height, times[times.size() / 2], n);
    headless::Image marked = picture;
    for (int f = 0; f < n; ++f) {
      std::int16_t r[16];
      std::memcpy(r, result.data() + 4 + static_cast<size_t>(f) * sizeof r, sizeof r);
      annotate(marked, r);
      std::printf("  score %.2f box %.4f %.4f %.4f %.4f\n", r[0] / 100.0, static_cast<double>(r[1]) / ps.width,
                  static_cast<double>(r[2]) / ps.height, static_cast<double>(r[1] + r[3]) / ps.width,
                  static_cast<double>(r[2] + r[4]) / ps.height);
    }
    if (!faces) status = 1;
    if (!annotateDir.empty()) {
      const size_t slash = path.find_last_of('/');
      const std::string out = annotateDir + "/" + (slash == std::string::npos ? path : path.substr(slash + 1)) + ".png";
      if (!headless::savePng(out, marked)) {
        std::fprintf(stderr, "spyglass-detect: cannot write %s\n", out.c_str());
        status = 1;
      }
    }
  }
  return status;
}
