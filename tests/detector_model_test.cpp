// The face network on the real model: the vector kernels against the scalar
// reference, the entry point's contract, faces found in the sample photos,
// and the adapter's conversions and lock.
#include "detector/embedded_model.h"
#include "detector/facedetect_cnn.h"
#include "detector/network.h"
#include "fx/tracker/capture_size.h"
#include "fx/tracker/detector_adapter.h"
#include "headless/image_io.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using detector::KernelPath;
using detector::Network;
using detector::Shape;

// Runs the face network on sample photos and hand-made inputs at three levels: the Network class,
// facedetect_cnn() with its raw result buffer, and the fx adapter that turns such a buffer into
// FaceDetection values. samplePicture() loads a photo and scales it to the detection size; from
// there runOn() feeds floats to a network and toBgr() prepares bytes for facedetect_cnn(). Tests
// that call facedetect_cnn() directly take the detector lock first, while detectFaces() waits for
// that lock itself and is called without it.
headless::Image samplePicture(const std::string& file, int size) {
  headless::Image image;
  EXPECT_TRUE(headless::loadImage(std::string(SPYGLASS_SAMPLES_DIR) + "/" + file, image)) << file;
  const fx::PictureSize ps = fx::detectionPictureSize(size, image.width, image.height);
  return headless::resizeArea(image, ps.width, ps.height);
}

// Drops alpha and swaps red with blue. The rows are packed without gaps, so the step to pass along
// is 3 * width.
std::vector<std::uint8_t> toBgr(const headless::Image& image) {
  std::vector<std::uint8_t> bgr(static_cast<size_t>(image.width) * image.height * 3);
  for (size_t p = 0; p < bgr.size() / 3; ++p) {
    bgr[3 * p] = image.rgba[4 * p + 2];
    bgr[3 * p + 1] = image.rgba[4 * p + 1];
    bgr[3 * p + 2] = image.rgba[4 * p];
  }
  return bgr;
}

// Runs one network on a picture padded to multiples of 32 (grey padding).
void runOn(Network& net, const headless::Image& picture, int h, int w) {
  // The buffer is asked for on each run, because the same network is used at several sizes in
  // turn.
  float* in = net.prepare(h, w);
  ASSERT_NE(in, nullptr);
  // Zero is mid-grey here, since pixels are mapped from 0..255 to -1..1 and 127.5 falls on 0.
  std::fill(in, in + static_cast<size_t>(h) * w * 3, 0.0f);
  // Both limits are needed: a smaller picture leaves padding at the right and bottom, and a larger
  // one is cropped, so the 64x96 run sees only the top left corner.
  for (int y = 0; y < picture.height && y < h; ++y) {
    for (int x = 0; x < picture.width && x < w; ++x) {
      const std::uint8_t* p = picture.pixel(x, y);
      // The channels stay in the picture's own order, red first, unlike the bytes given to
      // facedetect_cnn().
      for (int c = 0; c < 3; ++c) in[(static_cast<size_t>(y) * w + x) * 3 + c] = p[c] / 127.5f - 1.0f;
    }
  }
  ASSERT_TRUE(net.run());
}

// Every vector path against the scalar reference on the real model, at the
// network sizes of the three detection sizes of a 16:9 frame, a portrait
// picture and a small one; each path forced in turn.
TEST(FaceNetwork, EveryKernelPathMatchesTheReferenceOnTheRealModel) {
  // Two networks, so that the reference results stay in place while the other one is switched from
  // path to path.
  Network fast, reference;
  std::string error;
  ASSERT_TRUE(fast.init(detector::embeddedModelData(), detector::embeddedModelSize(), &error)) << error;
  ASSERT_TRUE(reference.init(detector::embeddedModelData(), detector::embeddedModelSize(), &error)) << error;
  ASSERT_TRUE(reference.setKernelPath(KernelPath::Reference));
  const headless::Image picture = samplePicture("sample5.jpg", 640);
  // Heights and widths are multiples of 32: a 480x270 picture needs 288 rows, and a 640x360 one
  // needs 384.
  struct Size { int h, w; } sizes[] = {{192, 320}, {288, 480}, {384, 640}, {640, 384}, {64, 96}};
  const KernelPath paths[] = {KernelPath::Avx2, KernelPath::Sse2, KernelPath::Neon};
  int pathsRun = 0;
  for (const Size& s : sizes) {
    runOn(reference, picture, s.h, s.w);
    Shape rs, rb;
    // These pointers are read throughout the inner loop, which is sound because only the fast
    // network runs there. The slow scalar pass is thus needed once for each size.
    const float* refScores = reference.scores(rs);
    const float* refBoxes = reference.boxes(rb);
    ASSERT_EQ(rb.count(), rs.count() * 16);
    // The score map has a quarter of the input's height and width: 288x480 gives 72x120.
    EXPECT_EQ(rs.h, s.h / 4);
    EXPECT_EQ(rs.w, s.w / 4);
    for (KernelPath path : paths) {
      if (!fast.setKernelPath(path)) continue;  // this processor lacks it
      ++pathsRun;
      runOn(fast, picture, s.h, s.w);
      Shape fs;
      const float* a = fast.scores(fs);
      ASSERT_EQ(fs, rs);
      float worst = 0.0f;
      for (size_t i = 0; i < fs.count(); ++i) worst = std::max(worst, std::fabs(a[i] - refScores[i]));
      // fs now receives the shape of the boxes, so the score count it held is gone and the loop
      // below counts by rb.
      const float* c = fast.boxes(fs);
      for (size_t i = 0; i < rb.count(); ++i) worst = std::max(worst, std::fabs(c[i] - refBoxes[i]));
      // Wider than the 1e-5 allowed for a single kernel, because rounding differences add up
      // through the layers.
      EXPECT_LT(worst, 1e-3f) << detector::kernelPathName(path) << " " << s.w << "x" << s.h;
    }
  }
  // Without this, a processor on which every path was skipped would pass without a single
  // comparison.
  EXPECT_GT(pathsRun, 0) << "every x86-64 processor has SSE2";
}

TEST(FaceDetectCnn, RefusesBadArguments) {
  std::vector<std::uint8_t> result(kFaceDetectBufferBytes);
  std::vector<std::uint8_t> bgr(64 * 64 * 3, 128);
  // Each case breaks one rule and keeps the others. A row of 64 pixels needs 192 bytes, so a step
  // of 191 is one short; the oversized case passes a step that fits its width, which leaves the
  // width as the only reason to refuse.
  struct Case { const char* what; unsigned char* buffer; unsigned char* image; int w, h, step; } cases[] = {
      {"null buffer", nullptr, bgr.data(), 64, 64, 192},
      {"null image", result.data(), nullptr, 64, 64, 192},
      {"zero width", result.data(), bgr.data(), 0, 64, 192},
      {"negative height", result.data(), bgr.data(), 64, -1, 192},
      {"short step", result.data(), bgr.data(), 64, 64, 191},
      {"too large", result.data(), bgr.data(), kFaceDetectMaxSide + 1, 1, 3 * (kFaceDetectMaxSide + 1)},
  };
  std::lock_guard<fx::DetectorLock> hold(fx::detectorLock());
  for (const auto& c : cases) EXPECT_EQ(facedetect_cnn(c.buffer, c.image, c.w, c.h, c.step), nullptr) << c.what;
  // A plain grey picture of an odd size runs and finds nothing.
  int* faces = facedetect_cnn(result.data(), bgr.data(), 63, 37, 192);
  ASSERT_NE(faces, nullptr);
  EXPECT_EQ(*faces, 0);
}

// Centre and size are fractions of the picture, with y running down as in the raw records, so one
// label serves any detection size.
struct Label {
  std::string file;
  float cx, cy, w, h;
};

std::vector<Label> loadLabels() {
  std::ifstream f(std::string(SPYGLASS_TEST_DATA) + "/sample_faces.csv");
  std::vector<Label> labels;
  std::string line;
  while (std::getline(f, line)) {
    // rfind with position 0 tests only the start of the line. The header has to be skipped,
    // because std::stof throws on text that is not a number.
    if (line.empty() || line[0] == '#' || line.rfind("file,", 0) == 0) continue;
    std::stringstream ss(line);
    Label l;
    std::string field;
    std::getline(ss, l.file, ',');
    std::getline(ss, field, ',');
    l.cx = std::stof(field);
    std::getline(ss, field, ',');
    l.cy = std::stof(field);
    std::getline(ss, field, ',');
    l.w = std::stof(field);
    std::getline(ss, field, ',');
    l.h = std::stof(field);
    labels.push_back(l);
  }
  return labels;
}

TEST(FaceDetectCnn, FindsTheLabelledFacesOfTheSamplePhotos) {
  const std::vector<Label> labels = loadLabels();
  // An unreadable file gives an empty list. Without this check no face would be eligible, and the
  // final comparison would pass as 0 >= 0.
  ASSERT_EQ(labels.size(), 22u);
  std::vector<std::uint8_t> result(kFaceDetectBufferBytes);
  int eligible = 0, found = 0;
  std::lock_guard<fx::DetectorLock> hold(fx::detectorLock());
  for (int n = 1; n <= 6; ++n) {
    const std::string file = "sample" + std::to_string(n) + ".jpg";
    const headless::Image picture = samplePicture(file, 480);
    std::vector<std::uint8_t> bgr = toBgr(picture);
    int* count = facedetect_cnn(result.data(), bgr.data(), picture.width, picture.height, 3 * picture.width);
    ASSERT_NE(count, nullptr) << file;
    std::vector<const std::int16_t*> records;
    // The buffer starts with a 4-byte count, followed by records of 32 bytes, so record 2 starts
    // at byte 68. Read as 16-bit values, a record holds the score in percent, then x, y, width and
    // height in pixels, then five landmark pairs from index 5 on.
    for (int i = 0; i < *count; ++i) records.push_back(reinterpret_cast<const std::int16_t*>(result.data() + 4 + 32 * i));
    std::vector<bool> matched(records.size(), false);
    for (const Label& l : labels) {
      if (l.file != file) continue;
      // Faces under 20 pixels are not demanded: at a height of 270, a label of 0.07 is 18.9 pixels
      // and is skipped, while 0.08 is 21.6 and counts.
      if (l.h * static_cast<float>(picture.height) < 20.0f) continue;
      ++eligible;
      for (size_t i = 0; i < records.size(); ++i) {
        const std::int16_t* r = records[i];
        const float cx = (r[1] + r[3] * 0.5f) / picture.width;
        const float cy = (r[2] + r[4] * 0.5f) / picture.height;
        // The box's centre must lie inside the labelled box: a label at 0.5 with a width of 0.1
        // accepts centres between 0.45 and 0.55.
        if (r[0] >= 55 && std::fabs(cx - l.cx) < 0.5f * l.w && std::fabs(cy - l.cy) < 0.5f * l.h) {
          matched[i] = true;
          ++found;
          // Landmarks: eye 0 left of eye 1, the nose inside the box (a turned
          // head can put it beside both eyes) and below the eyes.
          const float e0x = r[5], e0y = r[6], e1x = r[7], e1y = r[8], nx = r[9], ny = r[10];
          EXPECT_LT(e0x, e1x) << file;
          EXPECT_GT(nx, r[1]) << file;
          EXPECT_LT(nx, r[1] + r[3]) << file;
          EXPECT_GT(ny, std::min(e0y, e1y)) << file;
          // Mouth corners below the nose, on either side of it.
          EXPECT_GT(r[12], ny) << file;
          EXPECT_LT(r[11], r[13]) << file;
          // Stops at the first match so that a label counts once; with the order checked below,
          // that is the best-scoring one.
          break;
        }
      }
    }
    for (size_t i = 0; i < records.size(); ++i) {
      if (!matched[i]) {
        // A box on a face skipped above as too small is unmatched as well, so it may not score
        // over 55 either.
        EXPECT_LE(records[i][0], 55) << file << ": unmatched box scoring " << records[i][0];
      }
    }
    for (size_t i = 1; i < records.size(); ++i) EXPECT_LE(records[i][0], records[i - 1][0]) << "best score first";
  }
  // Nine in ten, in whole numbers: of 20 eligible faces 18 are enough (180 >= 180) and 17 are not.
  EXPECT_GE(found * 10, eligible * 9) << found << " of " << eligible;
}

// The count is given apart from the records, so a test can report a number that does not fit them.
// Each face must hold 16 values, since 32 bytes are copied from it.
std::vector<std::uint8_t> resultBuffer(const std::vector<std::vector<std::int16_t>>& faces, int count) {
  std::vector<std::uint8_t> buffer(fx::kDetectResultBytes, 0);
  std::memcpy(buffer.data(), &count, 4);
  for (size_t i = 0; i < faces.size(); ++i) std::memcpy(buffer.data() + 4 + 32 * i, faces[i].data(), 32);
  return buffer;
}

TEST(DetectorAdapter, ConvertsRecordsToNormalisedYUpBoxes) {
  std::vector<fx::FaceDetection> out;
  const auto one = resultBuffer({{87, 10, 20, 40, 50, 20, 30, 40, 30, 30, 45, 22, 55, 38, 55, 0}}, 1);
  fx::convertDetections(one.data(), 320, 180, out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_FLOAT_EQ(out[0].confidence, 0.87f);
  EXPECT_FLOAT_EQ(out[0].x0, 0.03125f);
  EXPECT_NEAR(out[0].y0, 1.0f - 70.0f / 180.0f, 1e-6f);
  EXPECT_FLOAT_EQ(out[0].x1, 0.15625f);
  EXPECT_NEAR(out[0].y1, 1.0f - 20.0f / 180.0f, 1e-6f);
  EXPECT_FLOAT_EQ(out[0].landmarks[0], 20.0f / 320.0f);
  EXPECT_NEAR(out[0].landmarks[1], 1.0f - 30.0f / 180.0f, 1e-6f);
  EXPECT_NEAR(out[0].landmarks[9], 1.0f - 55.0f / 180.0f, 1e-6f);

  // One pixel high is dropped; two by two is kept.
  const auto tiny = resultBuffer({{90, 0, 0, 40, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
                                  {80, 5, 5, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}}, 2);
  fx::convertDetections(tiny.data(), 100, 100, out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_FLOAT_EQ(out[0].confidence, 0.8f);

  // Three hundred reported: only the first 256 are looked at.
  std::vector<std::vector<std::int16_t>> many(300, std::vector<std::int16_t>{50, 1, 1, 10, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  const auto lots = resultBuffer(many, 300);
  fx::convertDetections(lots.data(), 100, 100, out);
  EXPECT_EQ(out.size(), static_cast<size_t>(fx::kMaxDetections));

  const auto none = resultBuffer({}, 0);
  fx::convertDetections(none.data(), 100, 100, out);
  EXPECT_TRUE(out.empty());
  const auto negative = resultBuffer({}, -5);
  fx::convertDetections(negative.data(), 100, 100, out);
  EXPECT_TRUE(out.empty());
}

TEST(DetectorAdapter, DetectsAPhotoAndCountsTheWaitForTheLock) {
  const headless::Image picture = samplePicture("sample6.jpg", 320);
  std::vector<std::uint8_t> bgr, result(fx::kDetectResultBytes);
  std::vector<fx::FaceDetection> faces;
  // Starts below zero, so the check after the call proves that a time was written.
  float ms = -1.0f;
  fx::detectFaces(picture.rgba.data(), picture.width, picture.height, bgr, result.data(), faces, ms);
  EXPECT_GE(ms, 0.0f);
  ASSERT_GE(faces.size(), 4u);
  for (const fx::FaceDetection& f : faces) {
    EXPECT_LT(f.x0, f.x1);
    EXPECT_LT(f.y0, f.y1);
  }
  EXPECT_GT(faces[0].y0, 0.3f);  // faces are in the upper half: y runs up

  // Another thread holds the detector lock for 150 ms: the call waits and says so.
  std::promise<void> started;
  std::thread holder([&] {
    std::lock_guard<fx::DetectorLock> hold(fx::detectorLock());
    // Signals only once the lock is held; otherwise the main thread could get its turn first and
    // measure no wait.
    started.set_value();
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
  });
  started.get_future().wait();
  fx::detectFaces(picture.rgba.data(), picture.width, picture.height, bgr, result.data(), faces, ms);
  holder.join();
  // Less than the full 150 ms, because the holder's sleep may begin slightly before this thread
  // starts to wait.
  EXPECT_GE(ms, 140.0f);
  EXPECT_GE(faces.size(), 4u);

  // A null picture gives an empty list and a valid time.
  fx::detectFaces(nullptr, 0, 0, bgr, result.data(), faces, ms);
  // The list held at least four faces before this call, so it must have been cleared.
  EXPECT_TRUE(faces.empty());
  EXPECT_GE(ms, 0.0f);
}

// A detection nobody waits for (its instance destroyed, the plugin about to
// be unloaded) gives up between two layers: nothing is written, and the next
// detection runs as ever.
TEST(DetectorAdapter, ACancelledDetectionStopsAndLeavesTheNextOneWhole) {
  const headless::Image picture = samplePicture("sample6.jpg", 320);
  std::vector<std::uint8_t> bgr = toBgr(picture);
  std::vector<std::uint8_t> result(kFaceDetectBufferBytes, 0xAB);
  std::atomic<bool> cancel{true};
  {
    std::lock_guard<fx::DetectorLock> hold(fx::detectorLock());
    EXPECT_EQ(detector::detectUnlessCancelled(result.data(), bgr.data(), picture.width, picture.height,
                                              3 * picture.width, &cancel),
              nullptr);
    EXPECT_EQ(std::count(result.begin(), result.end(), 0xAB), static_cast<long>(result.size())) << "written";
  }

  // Cancelled while the network runs on a large picture (a few hundred ms):
  // the adapter returns false and no faces. A machine so busy that the flag
  // came only after the run proves nothing: then it is tried again.
  const headless::Image large = headless::resizeArea(picture, 1920, 1080);
  std::vector<fx::FaceDetection> faces;
  float ms = 0.0f;
  bool tried = false;
  for (int attempt = 0; attempt < 5 && !tried; ++attempt) {
    cancel = false;
    std::atomic<bool> returned{false}, setDuringRun{false};
    std::thread canceller([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      cancel = true;
      setDuringRun = !returned.load();
    });
    const bool ran = fx::detectFaces(large.rgba.data(), large.width, large.height, bgr, result.data(), faces, ms,
                                     &cancel, nullptr, fx::DetectionPrep{nullptr, fx::kEdgeBorder, 3});
    returned = true;
    canceller.join();
    if (!setDuringRun) continue;
    tried = true;
    EXPECT_FALSE(ran);
    EXPECT_TRUE(faces.empty());
  }
  EXPECT_TRUE(tried) << "the detection always ended before 20 ms";

  cancel = false;
  EXPECT_TRUE(fx::detectFaces(picture.rgba.data(), picture.width, picture.height, bgr, result.data(), faces, ms,
                              &cancel));
  EXPECT_GE(faces.size(), 4u);
}

}  // namespace
