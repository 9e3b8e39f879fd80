// Every vector kernel set against the scalar reference over tables of shapes
// whose channel counts and row counts hit each vector width, the register
// tile's tails and the picture's borders; and the steady state of a detection
// allocates nothing.
#include "detector/facedetect_cnn.h"
#include "detector/kernels.h"
#include "detector/ops_ref.h"
#include "fx/tracker/detector_adapter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <new>
#include <random>
#include <string>
#include <vector>

namespace {

// Feeds seeded random tensors to the scalar routines and to each vector kernel set this processor
// offers, then compares the two outputs element by element. vectorSets() picks the sets,
// randomFloats() makes the inputs and expectClose() does the comparison. Many output buffers start
// filled with 7.0, so a store beyond the expected end shows up as a changed value. The counter
// here is shared by the replaced operator new and the last test, which reads it around a second
// detection while holding the detector lock.
std::atomic<long> gAllocations{0};

}  // namespace

// Counts every allocation of this test program. The replacement pair is
// malloc and free underneath, which GCC cannot see through.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
  // Atomic because any thread may allocate. Its constant initialisation also makes it ready for
  // allocations that static constructors make before main.
  ++gAllocations;
  // malloc(0) may return null, which would look like a failure here, so a request for zero bytes
  // asks for one.
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
// Both the plain and the sized form must be replaced along with operator new, since the memory
// comes from malloc and has to go back through free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace detector {
namespace {

// Values in -1..1, with the spare floats every kernel may read past the end.
std::vector<float> randomFloats(std::size_t n, unsigned seed) {
  // A fixed seed gives every kernel set the same inputs. Callers pass a different seed for each
  // tensor, so weights and data don't repeat each other.
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
  // The slack holds random values as well, not zeros, so a kernel that lets one of them into its
  // result differs from the reference.
  std::vector<float> v(n + kKernelSlackFloats);
  for (float& x : v) x = dist(rng);
  return v;
}

void expectClose(const std::vector<float>& got, const std::vector<float>& want, std::size_t n, const std::string& what) {
  float worst = 0.0f;
  std::size_t at = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const float d = std::fabs(got[i] - want[i]);
    if (!(d <= worst)) {
      worst = d;
      at = i;
    }
  }
  // The bound is absolute, which suits inputs within -1..1, and leaves room for the rounding of
  // another summation order. One check for the whole buffer gives one message with an index
  // instead of one for each element.
  EXPECT_LE(worst, 1e-5f) << what << " at " << at;
}

std::vector<const KernelSet*> vectorSets() {
  std::vector<const KernelSet*> sets;
  for (KernelPath p : {KernelPath::Sse2, KernelPath::Avx2, KernelPath::Neon}) {
    // A path without a set is left out, so the tests below loop only over what can run here.
    if (const KernelSet* s = kernelSet(p)) sets.push_back(s);
  }
  return sets;
}

std::string name(const KernelSet& ks, const std::string& rest) { return std::string(kernelPathName(ks.path)) + " " + rest; }

TEST(VectorKernels, SetsFollowTheProcessor) {
  EXPECT_EQ(kernelSet(KernelPath::Reference), nullptr);
#if defined(__x86_64__) || defined(_M_X64)
  ASSERT_TRUE(kernelPathSupported(KernelPath::Sse2)) << "every x86-64 processor has SSE2";
  EXPECT_FALSE(kernelPathSupported(KernelPath::Neon));
  // AVX2 is conditional because x86-64 does not promise it, unlike SSE2.
  if (kernelPathSupported(KernelPath::Avx2)) {
    EXPECT_EQ(bestKernelPath(), KernelPath::Avx2);
  }
#elif defined(__aarch64__)
  ASSERT_TRUE(kernelPathSupported(KernelPath::Neon)) << "every AArch64 processor has NEON";
  EXPECT_FALSE(kernelPathSupported(KernelPath::Sse2));
  EXPECT_EQ(bestKernelPath(), KernelPath::Neon);
#endif
  // The best path must have a set of its own, so it cannot be Reference, for which the first check
  // expects null.
  EXPECT_EQ(kernelSet(bestKernelPath())->path, bestKernelPath());
}

// out = relu?(relu?(conv 1x1) + residual zero-padded to n channels).
TEST(VectorKernels, PackedGemmMatchesTheReferenceConvolution) {
  // m is the number of rows, k the input channels and n the output channels. A residual narrower
  // than n tests the zero padding: with 13 of 40, channels 0 to 12 get a residual value and 13 to
  // 39 keep the convolution's result.
  struct Case { int m, k, n, residualChannels; bool reluBefore, reluAfter; } cases[] = {
      {1, 1, 1, 0, false, false},   {5, 3, 8, 0, true, false},    {7, 32, 12, 0, false, false},
      {13, 27, 13, 0, true, false}, {6, 8, 16, 16, false, true},  {11, 12, 24, 16, false, true},
      {25, 16, 36, 36, true, false}, {19, 48, 40, 13, false, true}, {64, 33, 96, 64, true, true},
  };
  for (const KernelSet* ks : vectorSets()) {
    for (const Case& c : cases) {
      const std::string what = name(*ks, "m" + std::to_string(c.m) + " k" + std::to_string(c.k) + " n" + std::to_string(c.n) +
                                             " residual " + std::to_string(c.residualChannels));
      const auto a = randomFloats(static_cast<size_t>(c.m) * c.k, 1);
      const auto w = randomFloats(static_cast<size_t>(c.n) * c.k, 2);
      const auto bias = randomFloats(static_cast<size_t>(c.n), 3);
      const auto res = randomFloats(static_cast<size_t>(c.m) * std::max(c.residualChannels, 1), 4);
      std::vector<float> want(static_cast<size_t>(c.m) * c.n + kKernelSlackFloats);
      ConvParams p;
      p.relu = c.reluBefore;
      // The m rows are passed as a picture one row high and m pixels wide, so the 1x1 convolution
      // equals the matrix product the kernel computes.
      conv2dRef(a.data(), {1, c.m, c.k}, w.data(), bias.data(), p, want.data(), {1, c.m, c.n});
      for (int r = 0; r < c.m; ++r) {
        for (int j = 0; j < c.n; ++j) {
          float& v = want[static_cast<size_t>(r) * c.n + j];
          // The reference convolution knows neither the residual nor the second relu, so both are
          // applied here, in the kernel's order. A convolution value of -0.5 with a residual of
          // 0.2 gives 0.2 if the first relu is on; without it the sum is -0.3, which the second
          // relu turns into 0.
          if (j < c.residualChannels) v += res[static_cast<size_t>(r) * c.residualChannels + j];
          if (c.reluAfter && v < 0.0f) v = 0.0f;
        }
      }
      std::vector<float> packed;
      // The layout depends on the set's gemmPanel, so the weights are packed anew for each set.
      // The bias goes in here as well, because the arguments below carry no separate pointer to
      // it.
      packGemmWeights(w.data(), bias.data(), c.n, c.k, ks->gemmPanel, packed);
      // The row past the last is a sentinel: nothing may be written there.
      std::vector<float> got(static_cast<size_t>(c.m + 1) * c.n + kKernelSlackFloats, 7.0f);
      GemmArgs g;
      g.a = a.data();
      g.lda = static_cast<size_t>(c.k);
      g.m = c.m;
      g.k = c.k;
      g.n = c.n;
      g.packed = packed.data();
      g.out = got.data();
      g.ldo = static_cast<size_t>(c.n);
      // Without a residual the three fields keep their defaults, so those cases also test that the
      // kernel takes the defaults to mean none.
      if (c.residualChannels > 0) {
        g.residual = res.data();
        g.ldr = static_cast<size_t>(c.residualChannels);
        g.residualChannels = c.residualChannels;
      }
      g.reluBefore = c.reluBefore;
      g.reluAfter = c.reluAfter;
      ks->gemm(g);
      expectClose(got, want, static_cast<size_t>(c.m) * c.n, what);
      for (int j = 0; j < c.n; ++j) EXPECT_EQ(got[static_cast<size_t>(c.m) * c.n + j], 7.0f) << what << ": wrote past the end";
    }
  }
}

TEST(VectorKernels, DepthwiseMatchesTheReferenceOnEveryRowRange) {
  // The 1x1 picture puts most of the 3x3 window outside on all sides, and the case that is not
  // "same" runs without padding. A kernel of 3 with dilation 2 spans (3 - 1) * 2 + 1 = 5 pixels.
  struct Case { int h, w, c, kernel, stride, dilation; bool same, relu; } cases[] = {
      {5, 7, 1, 3, 1, 1, true, false},  {6, 9, 4, 3, 2, 1, true, true},   {8, 5, 12, 3, 1, 1, true, false},
      {7, 8, 13, 3, 2, 1, true, true},  {4, 70, 24, 3, 1, 1, true, false}, {9, 9, 36, 3, 1, 1, false, false},
      {6, 6, 8, 5, 1, 1, true, true},   {5, 6, 9, 2, 2, 1, true, false},  {9, 10, 16, 3, 1, 2, true, false},
      {1, 1, 20, 3, 1, 1, true, false},
  };
  for (const KernelSet* ks : vectorSets()) {
    for (const Case& c : cases) {
      const std::string what = name(*ks, std::to_string(c.h) + "x" + std::to_string(c.w) + "x" + std::to_string(c.c) + " k" +
                                             std::to_string(c.kernel) + " s" + std::to_string(c.stride) + " d" +
                                             std::to_string(c.dilation) + (c.same ? " same" : " valid"));
      ConvParams p;
      p.kernelH = p.kernelW = c.kernel;
      p.strideH = p.strideW = c.stride;
      p.dilationH = p.dilationW = c.dilation;
      p.relu = c.relu;
      // Rows and columns get their windows separately. Only the padding before is handed on; what
      // the last window needs after the edge follows from the output shape.
      const Window wy = windowFor(c.h, c.kernel, c.stride, c.dilation, c.same);
      const Window wx = windowFor(c.w, c.kernel, c.stride, c.dilation, c.same);
      p.padTop = wy.padBefore;
      p.padLeft = wx.padBefore;
      const Shape in{c.h, c.w, c.c}, out{wy.out, wx.out, c.c};
      const auto input = randomFloats(in.count(), 5);
      const auto w = randomFloats(static_cast<size_t>(c.kernel) * c.kernel * c.c, 6);
      const auto bias = randomFloats(static_cast<size_t>(c.c), 7);
      std::vector<float> want(out.count() + kKernelSlackFloats);
      depthwiseConv2dRef(input.data(), in, w.data(), bias.data(), p, 1, want.data(), out);
      // Rounds the channels up to a multiple of 8: 13 becomes 16, and 8 stays 8. Packing and the
      // channelStride argument must use the same value, or the kernel would step through the
      // weights wrongly.
      const int stride = (c.c + 7) / 8 * 8;
      std::vector<float> packed;
      packDepthwiseWeights(w.data(), bias.data(), c.kernel * c.kernel, c.c, stride, packed);
      DepthwiseArgs d;
      d.in = input.data();
      d.inShape = in;
      d.outShape = out;
      d.weights = packed.data();
      d.channelStride = stride;
      d.conv = p;
      // All rows at once, then one row at a time (as a fused step runs it).
      std::vector<float> got(out.count() + kKernelSlackFloats, 7.0f);
      d.rowBegin = 0;
      d.rowEnd = out.h;
      d.out = got.data();
      ks->depthwise(d);
      expectClose(got, want, out.count(), what);
      const size_t row = static_cast<size_t>(out.w) * out.c;
      for (int y = 0; y < out.h; ++y) {
        std::vector<float> one(row + kKernelSlackFloats, 7.0f);
        d.rowBegin = y;
        d.rowEnd = y + 1;
        // The output pointer stands for row rowBegin, not for row 0 of the picture: with y = 3 the
        // result still starts at one[0].
        d.out = one.data();
        ks->depthwise(d);
        std::vector<float> wantRow(want.begin() + static_cast<long>(y * row), want.begin() + static_cast<long>((y + 1) * row));
        expectClose(one, wantRow, row, what + " row " + std::to_string(y));
        EXPECT_EQ(one[row], 7.0f) << what << ": wrote past the row";
      }
    }
  }
}

TEST(VectorKernels, AddReluPoolAndResizeMatchTheReference) {
  for (const KernelSet* ks : vectorSets()) {
    // The lengths cover less than one 8-float register (1, 3, 7), exactly one (8), one with a tail
    // of 5 (13) and twelve with a tail of 4 (100).
    for (size_t n : {1u, 3u, 7u, 8u, 13u, 100u}) {
      const auto a = randomFloats(n, 8), b = randomFloats(n, 9);
      for (bool relu : {false, true}) {
        // Unlike the buffers above, this one has a single spare float and no slack, so add may
        // write exactly n values; relu below is held to the same.
        std::vector<float> want(n), got(n + 1, 7.0f);
        addRef(a.data(), b.data(), n, relu, want.data());
        ks->add(a.data(), b.data(), n, relu, got.data());
        expectClose(got, want, n, name(*ks, "add " + std::to_string(n)));
        EXPECT_EQ(got[n], 7.0f);
      }
      std::vector<float> want(n), got(n + 1, 7.0f);
      reluRef(a.data(), n, want.data());
      ks->relu(a.data(), n, got.data());
      expectClose(got, want, n, name(*ks, "relu " + std::to_string(n)));
      EXPECT_EQ(got[n], 7.0f);
    }
    for (int c : {3, 12, 13}) {
      for (int k : {2, 3}) {
        ConvParams p;
        p.kernelH = p.kernelW = k;
        p.strideH = p.strideW = 2;
        // Odd sizes with stride 2 make windows hang over the border: for 7 rows and a kernel of 2,
        // four windows need 8 rows, one more than there are.
        const Window wy = windowFor(7, k, 2, 1, true), wx = windowFor(9, k, 2, 1, true);
        p.padTop = wy.padBefore;
        p.padLeft = wx.padBefore;
        const Shape in{7, 9, c}, out{wy.out, wx.out, c};
        const auto input = randomFloats(in.count(), 10);
        std::vector<float> want(out.count()), got(out.count() + kKernelSlackFloats);
        maxPool2dRef(input.data(), in, p, want.data(), out);
        ks->maxPool(input.data(), in, p, got.data(), out);
        expectClose(got, want, out.count(), name(*ks, "max pool c" + std::to_string(c) + " k" + std::to_string(k)));
      }
      const Shape in{3, 5, c};
      const auto input = randomFloats(in.count(), 11);
      // From 3x5, the first size is an exact doubling and the second gives fractional steps in
      // both directions.
      for (Shape out : {Shape{6, 10, c}, Shape{5, 7, c}}) {
        // Mode 0 sets neither flag, mode 1 the first and mode 2 the second; the two are never set
        // together.
        for (int mode = 0; mode < 3; ++mode) {
          std::vector<float> want(out.count()), got(out.count() + kKernelSlackFloats);
          resizeBilinearRef(input.data(), in, mode == 1, mode == 2, want.data(), out);
          ks->resizeBilinear(input.data(), in, mode == 1, mode == 2, got.data(), out);
          expectClose(got, want, out.count(), name(*ks, "resize c" + std::to_string(c) + " mode " + std::to_string(mode)));
        }
      }
    }
  }
}

// Network, plan and buffers are built by the first detection at a size; the
// ones after it allocate nothing, on every path.
TEST(VectorKernels, RepeatedDetectionsAllocateNothing) {
  std::vector<unsigned char> bgr(160 * 90 * 3);
  // A repeatable pattern that varies from byte to byte, so the network gets more than a flat
  // picture.
  for (size_t i = 0; i < bgr.size(); ++i) bgr[i] = static_cast<unsigned char>(i * 31 % 251);
  std::vector<unsigned char> result(kFaceDetectBufferBytes);
  std::lock_guard<fx::DetectorLock> hold(fx::detectorLock());
  // The path is chosen for the whole process, so it is remembered here and put back at the end for
  // the tests that follow.
  const KernelPath before = activeKernelPath();
  for (KernelPath path : {KernelPath::Avx2, KernelPath::Sse2, KernelPath::Neon, KernelPath::Reference}) {
    if (!useKernelPath(path)) continue;
    // This first call on each path does the building and may allocate, so the counter is read only
    // after it. The step of 480 is 160 pixels of 3 bytes.
    ASSERT_NE(facedetect_cnn(result.data(), bgr.data(), 160, 90, 480), nullptr);
    const long allocations = gAllocations.load();
    ASSERT_NE(facedetect_cnn(result.data(), bgr.data(), 160, 90, 480), nullptr);
    // The counter covers the whole program, so an allocation by another thread between the two
    // readings would fail this check too.
    EXPECT_EQ(gAllocations.load(), allocations) << kernelPathName(path);
  }
  useKernelPath(before);
}

}  // namespace
}  // namespace detector
