// Milliseconds per run of the face network at the three detection sizes of a
// 16:9 frame, for every kernel path this processor has and for XNNPACK where
// the build found it, measured side by side: each round runs every path once
// in turn, and the median of the rounds is reported with its ratio to XNNPACK
// (or to the fastest path). Also the whole facedetect_cnn call on the default
// path, and each path's largest difference from the reference. Then, where
// ../shared/yardsticks holds them, facedetect_cnn side by side with the
// yardstick programs on the six sample photos at 320, 480, 640 and 960
// (yardstick_times.h); --yardsticks DIR names another folder, --no-yardsticks skips them.
//
//   build/bench/detector_bench [--rounds N] [--sizes 320,480,640] [--yardsticks DIR | --no-yardsticks]
#include "detector/embedded_model.h"
#include "detector/facedetect_cnn.h"
#include "detector/network.h"
#include "fx/tracker/capture_size.h"
#include "fx/tracker/detector_adapter.h"
#include "headless/image_io.h"
#include "yardstick_times.h"
#if defined(SPYGLASS_HAVE_XNNPACK)
#include "xnn_compare.h"
#endif

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The pixels are packed with no gap between rows, three bytes each, so the row stride handed to
// facedetect_cnn is 3 * width.
struct Picture {
  int width = 0, height = 0;
  std::vector<unsigned char> bgr;
};

// A 16:9 crop of a group photo scaled to the detection picture of `size`.
bool picture(int size, Picture& p) {
  headless::Image image;
  if (!headless::loadImage(std::string(SPYGLASS_SAMPLES_DIR) + "/sample1.jpg", image)) return false;
  headless::Image crop;
  crop.width = image.width;
  // Integer 16:9 height: a photo 1600 wide keeps its top 900 rows. The photo must be at least that
  // tall, because the copy below takes this many whole rows from the start of its buffer.
  crop.height = image.width * 9 / 16;
  crop.rgba.assign(image.rgba.begin(), image.rgba.begin() + static_cast<long>(crop.width) * crop.height * 4);
  const fx::PictureSize ps = fx::detectionPictureSize(size, crop.width, crop.height);
  const headless::Image small = headless::resizeArea(crop, ps.width, ps.height);
  p.width = ps.width;
  p.height = ps.height;
  p.bgr.resize(static_cast<size_t>(p.width) * p.height * 3);
  // Turns RGBA into BGR: bytes 0 and 2 change places and alpha is dropped.
  for (size_t i = 0; i < p.bgr.size() / 3; ++i) {
    p.bgr[3 * i] = small.rgba[4 * i + 2];
    p.bgr[3 * i + 1] = small.rgba[4 * i + 1];
    p.bgr[3 * i + 2] = small.rgba[4 * i];
  }
  return true;
}

// The network's input as facedetect_cnn fills it: RGB in -1..1, grey padding.
void fillInput(const Picture& p, float* in, int netH, int netW) {
  // Zero is mid grey on the -1..1 scale (127.5 / 127.5 - 1), so whatever the picture leaves
  // uncovered at the right and bottom needs no further write.
  std::fill(in, in + static_cast<size_t>(netH) * netW * 3, 0.0f);
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) {
      // The source row is p.width pixels long and the destination row netW, so each side needs its
      // own index; a shared one would shear the picture whenever the width is padded.
      const unsigned char* s = &p.bgr[(static_cast<size_t>(y) * p.width + x) * 3];
      float* d = in + (static_cast<size_t>(y) * netW + x) * 3;
      // Byte 2 is red in BGR, so the channels are turned back to RGB here; 0 maps to -1 and 255 to
      // 1.
      d[0] = s[2] / 127.5f - 1.0f;
      d[1] = s[1] / 127.5f - 1.0f;
      d[2] = s[0] / 127.5f - 1.0f;
    }
  }
}

// One way of running the network, reduced to closures so that the timing loops treat kernel paths
// and XNNPACK alike. The closures hold raw pointers and a reference to the picture, so they may be
// called only within the pass of the size loop that made them.
struct Contender {
  std::string name;
  int rounds = 0;  ///< rounds it takes part in (the reference is slow)
  std::function<void()> fill;  ///< writes the input (a run may reuse its buffer), untimed
  std::function<void()> run;
  // Reads the outputs left by the latest run, so it has to come after one.
  std::function<float(const float* refScores, const float* refBoxes, size_t cells)> worstDiff;
  std::vector<double> ms;
};

// Takes a copy, so the caller's timings keep their order. An even count gives the upper of the two
// middle values: of four, the third.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[v.size() / 2];
}

float worst(const float* a, const float* b, size_t n) {
  float w = 0.0f;
  for (size_t i = 0; i < n; ++i) w = std::max(w, std::fabs(a[i] - b[i]));
  return w;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 15;
  std::vector<int> sizes = {320, 480, 640};
  std::string yardsticks = SPYGLASS_YARDSTICK_DIR;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--rounds" && i + 1 < argc) {
      rounds = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--yardsticks" && i + 1 < argc) {
      yardsticks = argv[++i];
    } else if (arg == "--no-yardsticks") {
      yardsticks.clear();
    } else if (arg == "--sizes" && i + 1 < argc) {
      sizes.clear();
      for (const char* s = argv[++i]; *s;) {
        sizes.push_back(std::atoi(s));
        while (*s && *s != ',') ++s;
        if (*s == ',') ++s;
      }
    } else {
      std::fprintf(stderr,
                   "usage: detector_bench [--rounds N] [--sizes 320,480,640] [--yardsticks DIR | --no-yardsticks]\n");
      return 2;
    }
  }

  const detector::KernelPath paths[] = {detector::KernelPath::Avx2, detector::KernelPath::Sse2,
                                        detector::KernelPath::Neon, detector::KernelPath::Reference};
  std::printf("detector_bench: single thread, median of %d interleaved rounds (reference: 3), ms per network run\n",
              rounds);
  for (int size : sizes) {
    Picture pic;
    if (!picture(size, pic)) {
      std::fprintf(stderr, "detector_bench: sample photo missing\n");
      return 1;
    }
    const int netW = (pic.width + 31) / 32 * 32, netH = (pic.height + 31) / 32 * 32;
    std::vector<Contender> contenders;
    std::vector<std::unique_ptr<detector::Network>> nets;
    detector::Network* reference = nullptr;
    for (detector::KernelPath path : paths) {
      if (!detector::kernelPathSupported(path)) continue;
      auto net = std::make_unique<detector::Network>();
      std::string error;
      if (!net->init(detector::embeddedModelData(), detector::embeddedModelSize(), &error) || !net->setKernelPath(path)) {
        std::fprintf(stderr, "detector_bench: %s\n", error.c_str());
        return 1;
      }
      detector::Network* n = net.get();
      Contender c;
      c.fill = [n, &pic, netH, netW] { fillInput(pic, n->prepare(netH, netW), netH, netW); };
      c.name = detector::kernelPathName(path);
      c.rounds = path == detector::KernelPath::Reference ? std::min(rounds, 3) : rounds;
      c.run = [n] { n->run(); };
      c.worstDiff = [n](const float* rs, const float* rb, size_t cells) {
        detector::Shape s;
        return std::max(worst(n->scores(s), rs, cells), worst(n->boxes(s), rb, cells * 16));
      };
      contenders.push_back(std::move(c));
      if (path == detector::KernelPath::Reference) reference = n;
      nets.push_back(std::move(net));
    }
#if defined(SPYGLASS_HAVE_XNNPACK)
    auto xnnPlan = std::make_unique<detector::Plan>();
    auto xnn = std::make_unique<detector::XnnPlan>();
    const detector::Graph& graph = nets.front()->graph();
    if (xnnPlan->build(graph, netH, netW, false) && xnn->create(graph, *xnnPlan)) {
      detector::XnnPlan* x = xnn.get();
      detector::Plan* xp = xnnPlan.get();
      Contender c;
      c.fill = [xp, &pic, &graph, netH, netW] {
        fillInput(pic, xp->values[static_cast<size_t>(graph.input)], netH, netW);
      };
      c.name = "xnnpack";
      c.rounds = rounds;
      c.run = [x] { x->run(); };
      c.worstDiff = [xp, &graph](const float* rs, const float* rb, size_t cells) {
        return std::max(worst(xp->values[static_cast<size_t>(graph.scores)], rs, cells),
                        worst(xp->values[static_cast<size_t>(graph.boxes)], rb, cells * 16));
      };
      contenders.push_back(std::move(c));
    }
#endif
    for (Contender& c : contenders) {  // warm: caches, first-touch pages
      c.fill();
      c.run();
    }
    for (int r = 0; r < rounds; ++r) {
      for (Contender& c : contenders) {
        if (r >= c.rounds) continue;
        c.fill();
        const auto t0 = Clock::now();
        c.run();
        c.ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
      }
    }
    double base = 0.0;
    std::string baseName;
    for (const Contender& c : contenders) {
      if (c.name == "xnnpack") {
        base = median(c.ms);
        baseName = c.name;
      }
    }
    if (baseName.empty()) {
      base = median(contenders.front().ms);
      baseName = contenders.front().name;
    }
    detector::Shape s, sb;  // one score per cell, 16 box values per cell
    const float* rs = reference ? reference->scores(s) : nullptr;
    const float* rb = reference ? reference->boxes(sb) : nullptr;
    std::printf("\n%d: picture %dx%d, network %dx%d\n", size, pic.width, pic.height, netW, netH);
    for (Contender& c : contenders) {
      const double m = median(c.ms);
      std::printf("  %-10s %9.2f ms  %6.2f x %s", c.name.c_str(), m, m / base, baseName.c_str());
      if (rs) std::printf("   max |diff| from reference %.2e", static_cast<double>(c.worstDiff(rs, rb, s.count())));
      std::printf("\n");
    }
    // The whole call the tracker makes, on the default path.
    std::vector<unsigned char> result(kFaceDetectBufferBytes);
    std::lock_guard<fx::DetectorLock> hold(fx::detectorLock());
    int* faces = facedetect_cnn(result.data(), pic.bgr.data(), pic.width, pic.height, 3 * pic.width);
    std::vector<double> whole;
    for (int r = 0; r < rounds; ++r) {
      const auto t0 = Clock::now();
      faces = facedetect_cnn(result.data(), pic.bgr.data(), pic.width, pic.height, 3 * pic.width);
      whole.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    std::printf("  facedetect_cnn on %s: %.2f ms, %d faces\n", detector::kernelPathName(detector::activeKernelPath()),
                median(whole), faces ? *faces : -1);
  }
  if (!yardsticks.empty()) {
    std::vector<std::string> photos;
    for (int i = 1; i <= 6; ++i) photos.push_back(std::string(SPYGLASS_SAMPLES_DIR) + "/sample" + std::to_string(i) + ".jpg");
    bench::compareWithYardsticks(yardsticks, photos, {320, 480, 640, 960}, std::min(rounds, 7), 9);
  }
  return 0;
}
