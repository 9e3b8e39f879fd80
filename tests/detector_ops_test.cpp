// The detector's building blocks on hand-computed cases: scalar kernels,
// half floats, SAME windows, the flatbuffer reader on malformed files, cell
// decoding at a non-square size and the weighted merge.
#include "detector/blazeface_decode.h"
#include "detector/half_float.h"
#include "detector/ops_ref.h"
#include "detector/tflite_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <limits>
#include <random>
#include <vector>

namespace detector {
namespace {

void expectFloats(const std::vector<float>& got, const std::vector<float>& want, const char* what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-6f) << what << " [" << i << "]";
}

TEST(ReferenceOps, ConvolutionSamePaddingBiasAndRelu) {
  const std::vector<float> in = {1, 2, 3, 4, 5, 6, 7, 8, 9};  // 3x3x1
  const std::vector<float> ones(9, 1.0f);
  ConvParams p;
  p.kernelH = p.kernelW = 3;
  p.padTop = p.padLeft = 1;
  std::vector<float> out(9);
  conv2dRef(in.data(), {3, 3, 1}, ones.data(), nullptr, p, out.data(), {3, 3, 1});
  expectFloats(out, {12, 21, 16, 27, 45, 33, 24, 39, 28}, "3x3 box sum");

  // 1x1 convolution, two channels in and out: o0 = a + b, o1 = 2a - b - 1, clamped at 0.
  const std::vector<float> pixel = {1, 2, -3, 1};  // two pixels (1, 2) and (-3, 1)
  const std::vector<float> w = {1, 1, 2, -1};
  const std::vector<float> bias = {0, -1};
  ConvParams q;
  q.relu = true;
  std::vector<float> o(4);
  conv2dRef(pixel.data(), {1, 2, 2}, w.data(), bias.data(), q, o.data(), {1, 2, 2});
  expectFloats(o, {3, 0, 0, 0}, "1x1 with relu");
  q.relu = false;
  conv2dRef(pixel.data(), {1, 2, 2}, w.data(), bias.data(), q, o.data(), {1, 2, 2});
  expectFloats(o, {3, -1, -2, -8}, "1x1");

  // Stride 2 over 4x4 with SAME padding: two outputs per side, no leading pad.
  const Window win = windowFor(4, 3, 2, 1, true);
  EXPECT_EQ(win.out, 2);
  EXPECT_EQ(win.padBefore, 0);
  EXPECT_EQ(windowFor(5, 3, 1, 1, true).padBefore, 1);
  EXPECT_EQ(windowFor(5, 3, 1, 1, false).out, 3);
  std::vector<float> grid(16);
  for (int i = 0; i < 16; ++i) grid[static_cast<size_t>(i)] = static_cast<float>(i);
  ConvParams s;
  s.kernelH = s.kernelW = 3;
  s.strideH = s.strideW = 2;
  std::vector<float> strided(4);
  conv2dRef(grid.data(), {4, 4, 1}, ones.data(), nullptr, s, strided.data(), {2, 2, 1});
  // Windows start at rows/columns 0 and 2; the second runs off the edge (zero padding after).
  expectFloats(strided, {45, 39, 66, 50}, "stride 2");
}

TEST(ReferenceOps, DepthwiseWithMultiplier) {
  // 2x2 input, 2 channels: channel 0 = 1,2,3,4; channel 1 = 10,20,30,40.
  const std::vector<float> in = {1, 10, 2, 20, 3, 30, 4, 40};
  // 2x2 kernel, multiplier 2: 4 output channels (0,1 from input 0; 2,3 from input 1).
  std::vector<float> w(2 * 2 * 4, 0.0f);
  for (int k = 0; k < 4; ++k) {
    w[static_cast<size_t>(k) * 4 + 0] = 1.0f;   // sum of channel 0
    w[static_cast<size_t>(k) * 4 + 1] = k == 0 ? 1.0f : 0.0f;  // top-left of channel 0
    w[static_cast<size_t>(k) * 4 + 2] = 0.1f;   // a tenth of the sum of channel 1
    w[static_cast<size_t>(k) * 4 + 3] = k == 3 ? -1.0f : 0.0f;  // minus bottom-right of channel 1
  }
  const std::vector<float> bias = {0, 0.5f, 0, 0};
  ConvParams p;
  p.kernelH = p.kernelW = 2;
  std::vector<float> out(4);
  depthwiseConv2dRef(in.data(), {2, 2, 2}, w.data(), bias.data(), p, 2, out.data(), {1, 1, 4});
  expectFloats(out, {10, 1.5f, 10, -40}, "depthwise");
}

TEST(ReferenceOps, AddReluPadPoolResize) {
  std::vector<float> out(3);
  const std::vector<float> a = {1, -2, 3}, b = {-4, 1, 0.5f};
  addRef(a.data(), b.data(), 3, false, out.data());
  expectFloats(out, {-3, -1, 3.5f}, "add");
  addRef(a.data(), b.data(), 3, true, out.data());
  expectFloats(out, {0, 0, 3.5f}, "add relu");
  reluRef(a.data(), 3, out.data());
  expectFloats(out, {1, 0, 3}, "relu");

  // Channel padding for a residual shortcut plus one row on top: 1x1x2 -> 2x1x4.
  const std::vector<float> px = {7, 8};
  std::vector<float> padded(8, -1.0f);
  padRef(px.data(), {1, 1, 2}, 1, 0, 1, padded.data(), {2, 1, 4});
  expectFloats(padded, {0, 0, 0, 0, 0, 7, 8, 0}, "pad");

  std::vector<float> grid(16);
  for (int i = 0; i < 16; ++i) grid[static_cast<size_t>(i)] = static_cast<float>((i * 7) % 16);
  ConvParams pool;
  pool.kernelH = pool.kernelW = 2;
  pool.strideH = pool.strideW = 2;
  std::vector<float> pooled(4);
  maxPool2dRef(grid.data(), {4, 4, 1}, pool, pooled.data(), {2, 2, 1});
  // grid rows: 0 7 14 5 / 12 3 10 1 / 8 15 6 13 / 4 11 2 9
  expectFloats(pooled, {12, 14, 15, 13}, "max pool");

  const std::vector<float> small = {0, 1, 2, 3};  // 2x2x1
  std::vector<float> up(16);
  resizeBilinearRef(small.data(), {2, 2, 1}, false, true, up.data(), {4, 4, 1});
  expectFloats(up, {0, 0.25f, 0.75f, 1, 0.5f, 0.75f, 1.25f, 1.5f, 1.5f, 1.75f, 2.25f, 2.5f, 2, 2.25f, 2.75f, 3},
               "resize half-pixel");
  std::vector<float> corners(9);
  resizeBilinearRef(small.data(), {2, 2, 1}, true, false, corners.data(), {3, 3, 1});
  expectFloats(corners, {0, 0.5f, 1, 1, 1.5f, 2, 2, 2.5f, 3}, "resize align corners");
  resizeBilinearRef(small.data(), {2, 2, 1}, false, false, up.data(), {4, 4, 1});
  expectFloats(up, {0, 0.5f, 1, 1, 1, 1.5f, 2, 2, 2, 2.5f, 3, 3, 2, 2.5f, 3, 3}, "resize legacy");
}

TEST(HalfFloat, ConvertsEveryClass) {
  struct Case { std::uint16_t bits; float value; } cases[] = {
      {0x3C00, 1.0f}, {0xC000, -2.0f}, {0x7BFF, 65504.0f}, {0x3555, 0.333251953125f},
      {0x0001, 5.9604644775390625e-8f}, {0x03FF, 6.0975551605224609e-5f}, {0x0000, 0.0f}};
  for (const auto& c : cases) EXPECT_EQ(halfToFloat(c.bits), c.value) << std::hex << c.bits;
  EXPECT_TRUE(std::signbit(halfToFloat(0x8000)));
  EXPECT_EQ(halfToFloat(0x7C00), std::numeric_limits<float>::infinity());
  EXPECT_TRUE(std::isnan(halfToFloat(0x7E00)));
}

std::vector<std::uint8_t> modelBytes() {
  std::ifstream f(SPYGLASS_MODEL_FILE, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(f), {});
}

TEST(TfliteReader, ReadsTheFaceModel) {
  const std::vector<std::uint8_t> bytes = modelBytes();
  ASSERT_GT(bytes.size(), 1000000u);
  TfliteModel model;
  std::string error;
  ASSERT_TRUE(parseTflite(bytes.data(), bytes.size(), model, &error)) << error;
  ASSERT_EQ(model.inputs.size(), 1u);
  EXPECT_EQ(model.tensors[static_cast<size_t>(model.inputs[0])].shape, (std::vector<int>{1, 192, 192, 3}));
  ASSERT_EQ(model.outputs.size(), 2u);
  int convs = 0, halfWeights = 0;
  for (const auto& op : model.operators) convs += op.builtin == static_cast<int>(TfliteOp::Conv2D);
  for (const auto& t : model.tensors) halfWeights += t.type == static_cast<int>(TfliteType::Float16) && t.data;
  EXPECT_GT(convs, 30);
  EXPECT_GT(halfWeights, 100);
}

TEST(TfliteReader, MalformedFilesAreRefusedWithoutReadingOutside) {
  const std::vector<std::uint8_t> bytes = modelBytes();
  ASSERT_FALSE(bytes.empty());
  TfliteModel model;
  EXPECT_FALSE(parseTflite(nullptr, 0, model, nullptr));
  const std::uint8_t tiny[4] = {1, 2, 3, 4};
  EXPECT_FALSE(parseTflite(tiny, sizeof tiny, model, nullptr));
  // Truncations: each is either refused or read within its own bytes (ASan checks the latter).
  for (size_t cut : {size_t{8}, size_t{64}, size_t{1000}, bytes.size() / 2, bytes.size() - 1}) {
    std::vector<std::uint8_t> part(bytes.begin(), bytes.begin() + static_cast<long>(cut));
    parseTflite(part.data(), part.size(), model, nullptr);
  }
  // Random corruption of the first kilobytes, where the tables live.
  std::mt19937 rng(1234);
  for (int round = 0; round < 200; ++round) {
    std::vector<std::uint8_t> broken(bytes.begin(), bytes.begin() + 65536);
    for (int k = 0; k < 8; ++k) broken[rng() % 4096] = static_cast<std::uint8_t>(rng());
    parseTflite(broken.data(), broken.size(), model, nullptr);
  }
  std::vector<std::uint8_t> noise(5000);
  for (auto& b : noise) b = static_cast<std::uint8_t>(rng());
  EXPECT_FALSE(parseTflite(noise.data(), noise.size(), model, nullptr) && !model.operators.empty() &&
               model.inputs.size() == 1 && model.outputs.size() == 2);
}

TEST(BlazeFaceDecode, CellsOfANonSquareGrid) {
  const Shape grid = {2, 3, 1};  // 2 rows, 3 columns of cells (an 12 x 8 input)
  std::vector<float> logits(6, -5.0f);
  std::vector<float> boxes(6 * 16, 0.0f);
  logits[5] = 2.0f;  // row 1, column 2
  float* r = &boxes[5 * 16];
  r[0] = 1;
  r[1] = -2;
  r[2] = 10;
  r[3] = 12;
  for (int k = 0; k < 6; ++k) {
    r[4 + 2 * k] = static_cast<float>(k);
    r[5 + 2 * k] = static_cast<float>(-k);
  }
  std::vector<RawFace> faces;
  decodeCells(logits.data(), grid, boxes.data(), 0.2f, faces);
  ASSERT_EQ(faces.size(), 1u);
  const RawFace& f = faces[0];
  EXPECT_NEAR(f.score, 1.0f / (1.0f + std::exp(-2.0f)), 1e-6f);
  EXPECT_FLOAT_EQ(f.cx, 2.5f * 4 + 1);  // anchor x (2 + 0.5) * 4
  EXPECT_FLOAT_EQ(f.cy, 1.5f * 4 - 2);  // anchor y (1 + 0.5) * 4
  EXPECT_FLOAT_EQ(f.w, 10);
  EXPECT_FLOAT_EQ(f.h, 12);
  EXPECT_FLOAT_EQ(f.keypoints[6], 10 + 3);
  EXPECT_FLOAT_EQ(f.keypoints[7], 6 - 3);
  EXPECT_FLOAT_EQ(scoreOfLogit(1e9f), scoreOfLogit(100.0f));
  EXPECT_FLOAT_EQ(scoreOfLogit(-1e9f), scoreOfLogit(-100.0f));
}

TEST(BlazeFaceDecode, WeightedMergeOfOverlappingBoxes) {
  auto face = [](float score, float cx) {
    RawFace f;
    f.score = score;
    f.cx = cx;
    f.cy = 20;
    f.w = f.h = 10;
    f.keypoints[0] = cx;
    return f;
  };
  std::vector<RawFace> candidates = {face(0.6f, 12), face(0.3f, 80), face(0.9f, 10)};
  std::vector<RawFace> merged;
  std::vector<unsigned char> scratch;
  EXPECT_NEAR(iouOf(candidates[0], candidates[2]), 80.0f / 120.0f, 1e-6f);
  mergeOverlapping(candidates, 0.3f, merged, scratch);
  ASSERT_EQ(merged.size(), 2u);
  EXPECT_FLOAT_EQ(merged[0].score, 0.9f);
  EXPECT_NEAR(merged[0].cx, (0.9f * 10 + 0.6f * 12) / 1.5f, 1e-5f);
  EXPECT_NEAR(merged[0].keypoints[0], merged[0].cx, 1e-5f);
  EXPECT_FLOAT_EQ(merged[1].cx, 80);
  EXPECT_FLOAT_EQ(merged[1].score, 0.3f);
}

}  // namespace
}  // namespace detector
