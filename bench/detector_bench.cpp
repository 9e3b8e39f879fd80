// Single-thread milliseconds per detection at the three detection sizes of a
// 16:9 frame, on a sample photo, through facedetect_cnn (XNNPACK when there).
//
//   build/bench/detector_bench [--benchmark_filter=...]
#include "detector/facedetect_cnn.h"
#include "fx/tracker/capture_size.h"
#include "fx/tracker/detector_adapter.h"
#include "headless/image_io.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

struct Picture {
  int width = 0, height = 0;
  std::vector<unsigned char> bgr;
};

Picture picture(int detectSize) {
  headless::Image image;
  Picture p;
  if (!headless::loadImage(std::string(SPYGLASS_SAMPLES_DIR) + "/sample1.jpg", image)) return p;
  // A 16:9 crop of the photo, as a camera frame would be.
  const int h = image.width * 9 / 16;
  headless::Image crop;
  crop.width = image.width;
  crop.height = h;
  crop.rgba.assign(image.rgba.begin(), image.rgba.begin() + static_cast<long>(image.width) * h * 4);
  const fx::PictureSize ps = fx::detectionPictureSize(detectSize, crop.width, crop.height);
  const headless::Image small = headless::resizeArea(crop, ps.width, ps.height);
  p.width = ps.width;
  p.height = ps.height;
  p.bgr.resize(static_cast<size_t>(p.width) * p.height * 3);
  for (size_t i = 0; i < p.bgr.size() / 3; ++i) {
    p.bgr[3 * i] = small.rgba[4 * i + 2];
    p.bgr[3 * i + 1] = small.rgba[4 * i + 1];
    p.bgr[3 * i + 2] = small.rgba[4 * i];
  }
  return p;
}

void detect(benchmark::State& state, bool reference) {
  Picture p = picture(static_cast<int>(state.range(0)));
  if (p.bgr.empty()) {
    state.SkipWithError("sample photo missing");
    return;
  }
  std::vector<unsigned char> result(kFaceDetectBufferBytes);
  std::lock_guard<std::mutex> hold(fx::detectorLock());
  detector::useReferenceKernels(reference);
  int faces = 0;
  for (auto _ : state) {
    int* r = facedetect_cnn(result.data(), p.bgr.data(), p.width, p.height, 3 * p.width);
    faces = r ? *r : -1;
    benchmark::DoNotOptimize(faces);
  }
  state.SetLabel(std::to_string(p.width) + "x" + std::to_string(p.height) + (reference ? " reference" : "") +
                 (detector::lastRunUsedXnnpack() ? " xnnpack" : "") + ", " + std::to_string(faces) + " faces");
  detector::useReferenceKernels(false);
}

void BM_Detect(benchmark::State& state) { detect(state, false); }
void BM_DetectReference(benchmark::State& state) { detect(state, true); }

BENCHMARK(BM_Detect)->Arg(320)->Arg(480)->Arg(640)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DetectReference)->Arg(320)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
