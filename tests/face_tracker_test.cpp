// fx::FaceTracker on real GL: capture geometry, read-back orientation,
// cadence, lifecycle, and two trackers at once with the real detector.
#include "fx/tracker/capture_size.h"
#include "fx/tracker/detector_adapter.h"
#include "fx/tracker/detector_lock.h"
#include "fx/tracker/face_tracker.h"
#include "fx/tracker/face_tracker_impl.h"
#include "gl/gl_api.h"
#include "gl_test_context.h"
#include "headless/host_surfaces.h"
#include "headless/image_io.h"

#include <dirent.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using fx::FaceDetection;
using fx::FaceTracker;

constexpr float kDt = 1.0f / 60.0f;

TEST(CaptureSize, FollowsTheAspectWithClampsAndEvenSides) {
  struct Case { int size, w, h, outW, outH; } cases[] = {
      {320, 1920, 1080, 320, 180}, {480, 1920, 1080, 480, 270}, {640, 1280, 720, 640, 360},
      {320, 1024, 768, 320, 240},  {480, 1024, 768, 480, 360},  {640, 1024, 768, 640, 480},
      {320, 720, 576, 320, 256},   {480, 720, 576, 480, 384},   {640, 720, 576, 640, 512},
      {320, 1080, 1920, 180, 320}, {480, 1080, 1920, 270, 480}, {640, 1080, 1920, 360, 640},
      {320, 1000, 1000, 320, 320}, {640, 1000, 1000, 640, 640}, {320, 3840, 1080, 320, 90},
      {480, 3840, 1080, 480, 134}, {640, 3840, 1080, 640, 180}, {2000, 1920, 1080, 1024, 576},
      {10, 1920, 1080, 64, 36},    {320, 1920, 200, 320, 32},   {480, 1920, 200, 480, 50},
      {640, 1920, 200, 640, 66},   {320, 0, 1080, 320, 180},    {320, 1920, -5, 320, 180},
      {320, 100, 10000, 32, 320},  {960, 1920, 1080, 960, 540}, {960, 1080, 1920, 540, 960},
  };
  for (const auto& c : cases) {
    const fx::PictureSize s = fx::detectionPictureSize(c.size, c.w, c.h);
    EXPECT_EQ(s.width, c.outW) << c.size << " for " << c.w << "x" << c.h;
    EXPECT_EQ(s.height, c.outH) << c.size << " for " << c.w << "x" << c.h;
  }
}

// A detector that records what it gets and answers at once (or when let go).
struct FakeDetector {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::vector<std::uint8_t>> pictures;
  std::vector<int> sizes;            // width, height pairs
  std::vector<int> calledAtFrame;    // the test's frame counter at each call
  std::atomic<int> frame{0};
  std::atomic<int> calls{0};
  bool hold = false;                 // block inside the call until released
  bool finished = false;
  std::vector<FaceDetection> answer;

  static void run(void* user, const std::uint8_t* rgba, int w, int h, std::vector<FaceDetection>& out, float& ms) {
    auto* self = static_cast<FakeDetector*>(user);
    std::unique_lock<std::mutex> lock(self->mutex);
    self->pictures.emplace_back(rgba, rgba + static_cast<size_t>(w) * h * 4);
    self->sizes.push_back(w);
    self->sizes.push_back(h);
    self->calledAtFrame.push_back(self->frame.load());
    self->changed.notify_all();
    self->changed.wait(lock, [self] { return !self->hold; });
    out = self->answer;
    ms = 1.5f;
    self->finished = true;
    ++self->calls;
    self->changed.notify_all();
  }
  void release() {
    std::lock_guard<std::mutex> lock(mutex);
    hold = false;
    changed.notify_all();
  }
};

// A face a fifth of the picture wide in its middle.
FaceDetection centreFace() {
  FaceDetection face;
  face.x0 = 0.4f; face.x1 = 0.6f; face.y0 = 0.4f; face.y1 = 0.6f; face.confidence = 0.9f;
  return face;
}

class TrackerGL : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_GL_CONTEXT();
    glGenVertexArrays(1, &rc.vertexArray);
    ASSERT_TRUE(host.create(64, 36));
  }
  void TearDown() override {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glUseProgram(0);
    glBindVertexArray(0);
    glDeleteVertexArrays(1, &rc.vertexArray);
    input.release();
    host.release();
  }
  fx::TrackerSettings settings(int size = 64) {
    fx::TrackerSettings s;
    s.detectSize = size;
    return s;
  }
  // One frame as the effect runs it; then waits until the worker has nothing left to do.
  void frame(FaceTracker& t, FakeDetector& d, const fx::TrackerSettings& s, unsigned texture, float maxU, float maxV,
             int w, int h) {
    rc.beginFrame(host.framebuffer());
    t.process(rc, texture, maxU, maxV, w, h, kDt, s);
    rc.endFrame();
    waitIdle(t);
    d.frame.fetch_add(1);
  }
  static void waitIdle(FaceTracker& t) {
    FaceTracker::Impl* s = t.impl();
    if (!s) return;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
      {
        std::lock_guard<std::mutex> hold(s->mutex);
        if (!s->framePending && !s->workerBusy) return;
      }
      if (std::chrono::steady_clock::now() > until) return;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  }
  static int threadCount() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/task")) {
      while (dirent* e = readdir(d)) n += e->d_name[0] != '.';
      closedir(d);
    }
    return n;
  }
  // The count once it has held still for a fifth of a second (at most 5 s):
  // GL and the sanitizers start and end threads of their own now and then.
  static int settledThreadCount() {
    int last = threadCount(), same = 0;
    for (int i = 0; i < 500 && same < 20; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      const int n = threadCount();
      same = n == last ? same + 1 : 0;
      last = n;
    }
    return last;
  }

  gl::RenderContext rc;
  headless::OutputSurface host;
  headless::InputTexture input;
};

TEST_F(TrackerGL, ReadBackHasTheTopRowFirstAndTransparencyOverGrey) {
  // 64 x 36 picture in a padded 100 x 50 texture: top rows red, bottom rows blue,
  // a transparent block at the left end of the middle rows.
  headless::Image picture = headless::solidImage(64, 36, 0, 200, 0);
  for (int x = 0; x < 64; ++x) {
    for (int y = 0; y < 36; ++y) {
      std::uint8_t* p = &picture.rgba[(static_cast<size_t>(y) * 64 + x) * 4];
      if (y < 4) { p[0] = 255; p[1] = 0; p[2] = 0; }
      if (y >= 32) { p[0] = 0; p[1] = 0; p[2] = 255; }
      if (y >= 16 && y < 20 && x < 8) { p[0] = p[1] = p[2] = p[3] = 0; }
    }
  }
  ASSERT_TRUE(input.create(picture, 100, 50));
  const ffgl::FFGLTextureStruct tex = input.record();
  FakeDetector d;
  FaceTracker t;
  t.setDetectFunction(&FakeDetector::run, &d);
  ASSERT_TRUE(t.init());
  for (int i = 0; i < 3 && d.calls.load() == 0; ++i) {
    frame(t, d, settings(64), tex.Handle, 64.0f / 100, 36.0f / 50, 64, 36);
  }
  ASSERT_EQ(d.calls.load(), 1);
  ASSERT_EQ(d.sizes[0], 64);
  ASSERT_EQ(d.sizes[1], 36);
  const std::vector<std::uint8_t>& px = d.pictures[0];
  auto at = [&](int x, int y) { return &px[(static_cast<size_t>(y) * 64 + x) * 4]; };
  EXPECT_EQ(at(10, 0)[0], 255);  // byte row 0 is the top of the picture
  EXPECT_EQ(at(10, 0)[2], 0);
  EXPECT_EQ(at(10, 35)[2], 255);
  EXPECT_EQ(at(40, 18)[1], 200);
  for (int c = 0; c < 3; ++c) {
    EXPECT_NEAR(at(3, 17)[c], 128, 1) << "transparent pixels show mid grey";
  }
  EXPECT_EQ(at(3, 17)[3], 255);
  EXPECT_EQ(at(40, 18)[3], 255);
  t.release();
}

TEST_F(TrackerGL, CapturesEveryThirdFrameAndCollectsOnLaterFrames) {
  ASSERT_TRUE(input.create(headless::solidImage(64, 36, 90, 90, 90)));
  const unsigned tex = input.record().Handle;
  FakeDetector d;
  FaceTracker t;
  t.setDetectFunction(&FakeDetector::run, &d);
  ASSERT_TRUE(t.init());
  // No picture: no capture, but the update runs.
  frame(t, d, settings(), 0, 1, 1, 64, 36);
  EXPECT_EQ(d.calls.load(), 0);
  d.frame = 0;
  for (int i = 0; i < 13; ++i) {
    // A picture that changes at every capture: the worker detects each one.
    const std::uint8_t level = i % 6 < 3 ? 60 : 160;
    input.upload(headless::solidImage(64, 36, level, level, level));
    frame(t, d, settings(), tex, 1, 1, 64, 36);
  }
  if (fx::faceSyncMode()) {
    EXPECT_EQ(d.calledAtFrame, (std::vector<int>{0, 3, 6, 9, 12}));  // detected in the capturing frame
  } else {
    // read back on the next frame, handed over on the one after
    EXPECT_EQ(d.calledAtFrame, (std::vector<int>{2, 5, 8, 11}));
  }
  EXPECT_EQ(t.detectCount(), static_cast<int>(d.calledAtFrame.size()));
  EXPECT_FLOAT_EQ(t.lastDetectMs(), 1.5f);
  t.release();
}

TEST_F(TrackerGL, LifecycleInitTwiceReleaseAndRestart) {
  ASSERT_TRUE(input.create(headless::solidImage(64, 36, 90, 90, 90)));
  const unsigned tex = input.record().Handle;
  FakeDetector d;
  const FaceDetection face = centreFace();
  d.answer = {face};
  FaceTracker t;
  t.setDetectFunction(&FakeDetector::run, &d);
  EXPECT_EQ(t.lastDetectMs(), 0.0f);
  EXPECT_EQ(t.detectCount(), 0);
  t.release();  // without init: nothing
  const int before = threadCount();
  ASSERT_TRUE(t.init());
  ASSERT_TRUE(t.init());
  EXPECT_EQ(threadCount() - before, fx::faceSyncMode() ? 0 : 1);

  for (int i = 0; i < 8; ++i) frame(t, d, settings(), tex, 1, 1, 64, 36);
  ASSERT_FALSE(t.tracks().empty());
  EXPECT_EQ(t.tracks()[0].id, 1);
  const int runs = t.detectCount();
  EXPECT_GE(runs, 2);

  t.release();
  EXPECT_TRUE(t.tracks().empty());
  EXPECT_EQ(t.detectCount(), 0);
  EXPECT_EQ(threadCount(), before);
  t.release();  // twice: nothing

  ASSERT_TRUE(t.init());
  d.answer.clear();  // empty runs count too
  for (int i = 0; i < 4; ++i) frame(t, d, settings(), tex, 1, 1, 64, 36);
  EXPECT_GE(t.detectCount(), 1);
  EXPECT_TRUE(t.tracks().empty());
  d.answer = {face};
  input.upload(headless::solidImage(64, 36, 160, 120, 90));  // the face comes in
  for (int i = 0; i < 6; ++i) frame(t, d, settings(), tex, 1, 1, 64, 36);
  ASSERT_FALSE(t.tracks().empty());
  EXPECT_EQ(t.tracks()[0].id, 1);  // numbering restarts after release and init
  t.release();
}

// The nice value of a thread of this process (Linux).
int niceOf(const std::string& tid) {
  std::FILE* f = std::fopen(("/proc/self/task/" + tid + "/stat").c_str(), "r");
  if (!f) return 0;
  char buffer[1024];
  const size_t n = std::fread(buffer, 1, sizeof buffer - 1, f);
  std::fclose(f);
  buffer[n] = 0;
  const char* p = std::strrchr(buffer, ')');
  long nice = 0;
  // Fields after the name: state (3) ... priority (18), nice (19).
  if (!p || std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %*u %*u %*d %*d %*d %ld", &nice) != 1) return 0;
  return static_cast<int>(nice);
}

// The worker detects a still picture with a still face twice a second, a
// changed picture at once, everything for a second after a rescan; it runs
// at a lower priority than the host's threads.
TEST_F(TrackerGL, TheWorkerDetectsAsOftenAsThePictureNeeds) {
  if (fx::faceSyncMode()) GTEST_SKIP() << "no worker in synchronous mode";
  ASSERT_TRUE(input.create(headless::solidImage(64, 36, 90, 90, 90)));
  const unsigned tex = input.record().Handle;
  FakeDetector d;
  const FaceDetection face = centreFace();
  d.answer = {face};
  std::vector<std::string> before;
  if (DIR* dir = opendir("/proc/self/task")) {
    while (dirent* e = readdir(dir)) before.emplace_back(e->d_name);
    closedir(dir);
  }
  FaceTracker t;
  t.setDetectFunction(&FakeDetector::run, &d);
  ASSERT_TRUE(t.init());

  int lowered = 0;
  if (DIR* dir = opendir("/proc/self/task")) {
    const int own = niceOf(std::to_string(static_cast<long>(syscall(SYS_gettid))));
    while (dirent* e = readdir(dir)) {
      const std::string tid = e->d_name;
      if (tid[0] == '.' || std::find(before.begin(), before.end(), tid) != before.end()) continue;
      for (int i = 0; i < 100 && niceOf(tid) == own; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
      lowered += niceOf(tid) == std::min(own + 5, 19);
    }
    closedir(dir);
  }
  EXPECT_EQ(lowered, 1) << "the worker's nice value";

  for (int i = 0; i < 180; ++i) frame(t, d, settings(), tex, 1, 1, 64, 36);  // 3 s
  const int still = d.calls.load();
  EXPECT_LE(still, 12) << "a fixed rate would have detected 60 times";
  ASSERT_EQ(t.tracks().size(), 1u);
  EXPECT_TRUE(t.tracks()[0].confirmed);

  input.upload(headless::solidImage(64, 36, 160, 120, 90));
  for (int i = 0; i < 6; ++i) frame(t, d, settings(), tex, 1, 1, 64, 36);
  EXPECT_GT(d.calls.load(), still) << "a changed picture is detected at the next capture";

  for (int i = 0; i < 60; ++i) frame(t, d, settings(), tex, 1, 1, 64, 36);
  const int settled = d.calls.load();
  t.rescan();
  for (int i = 0; i < 60; ++i) frame(t, d, settings(), tex, 1, 1, 64, 36);
  EXPECT_GE(d.calls.load() - settled, 18) << "a second at the full rate after a rescan";
  t.release();
}

// Destroying an instance must not stall the host's render thread on a
// detection: release waits about a frame, then leaves the worker to finish on
// its own; the worker is joined later and its result dropped.
TEST_F(TrackerGL, ReleaseLeavesADetectionInProgressBehind) {
  if (fx::faceSyncMode()) GTEST_SKIP() << "no worker in synchronous mode";
  ASSERT_TRUE(input.create(headless::solidImage(64, 36, 90, 90, 90)));
  FakeDetector d;
  d.hold = true;
  const int before = settledThreadCount();
  FaceTracker t;
  t.setDetectFunction(&FakeDetector::run, &d);
  ASSERT_TRUE(t.init());
  for (int i = 0; i < 3; ++i) {
    rc.beginFrame(host.framebuffer());
    t.process(rc, input.record().Handle, 1, 1, 64, 36, kDt, settings());
    rc.endFrame();
  }
  {  // the worker is inside the detector now
    std::unique_lock<std::mutex> lock(d.mutex);
    ASSERT_TRUE(d.changed.wait_for(lock, std::chrono::seconds(30), [&] { return !d.pictures.empty(); }));
  }
  const auto t0 = std::chrono::steady_clock::now();
  t.release();
  const double waited = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_LT(waited, 500.0) << "release waited for the detection";
  EXPECT_FALSE(fx::joinAbandonedWorkers(std::chrono::milliseconds(0))) << "the worker is still detecting";
  d.release();
  EXPECT_TRUE(fx::joinAbandonedWorkers(std::chrono::seconds(30)));
  EXPECT_TRUE(d.finished);
  EXPECT_EQ(settledThreadCount(), before);
}

// A worker queued behind another instance's detection gives up at release:
// nothing waits for the shared detector and no detection runs.
TEST_F(TrackerGL, ReleaseCancelsAWorkerWaitingForTheDetector) {
  if (fx::faceSyncMode()) GTEST_SKIP() << "no worker in synchronous mode";
  ASSERT_TRUE(input.create(headless::solidImage(64, 36, 90, 90, 90)));
  FaceTracker t;  // the real detector, behind the process-wide lock
  ASSERT_TRUE(t.init());
  fx::DetectorLock& lock = fx::detectorLock();
  lock.lock();  // another instance is detecting
  for (int i = 0; i < 200 && lock.waiting() == 0; ++i) {
    rc.beginFrame(host.framebuffer());
    t.process(rc, input.record().Handle, 1, 1, 64, 36, kDt, settings());
    rc.endFrame();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(lock.waiting(), 1) << "the worker never queued for the detector";
  const auto t0 = std::chrono::steady_clock::now();
  t.release();
  const double waited = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_EQ(lock.waiting(), 0);
  EXPECT_TRUE(fx::joinAbandonedWorkers(std::chrono::milliseconds(0))) << "the worker was not joined at release";
  lock.unlock();
  EXPECT_LT(waited, 500.0);
}

// An exception in the detector must not reach the host (std::terminate): it
// ends the worker as a stop would, and the tracker goes on without detections.
// A detector that throws ends its worker cleanly, and the tracker starts
// another a second later (once a second while it keeps throwing), saying so
// once on stderr; detection then goes on as before.
TEST_F(TrackerGL, AWorkerThatEndsOnAnExceptionStartsAgainOnceASecond) {
  if (fx::faceSyncMode()) GTEST_SKIP() << "no worker in synchronous mode";
  ASSERT_TRUE(input.create(headless::solidImage(64, 36, 90, 90, 90)));
  static std::atomic<int> frameNumber{0};
  static std::vector<int> calledAt;  // written by the worker, read after it has been joined or between calls
  static std::mutex calledMutex;
  frameNumber = 0;
  calledAt.clear();
  auto throwingTwice = [](void*, const std::uint8_t*, int, int, std::vector<FaceDetection>& out, float& ms) {
    size_t calls;
    {
      std::lock_guard<std::mutex> hold(calledMutex);
      calledAt.push_back(frameNumber.load());
      calls = calledAt.size();
    }
    if (calls <= 2) throw std::bad_alloc();
    out = {centreFace()};
    ms = 1.0f;
  };
  const int before = settledThreadCount();
  FaceTracker t;
  t.setDetectFunction(throwingTwice, nullptr);
  ASSERT_TRUE(t.init());
  testing::internal::CaptureStderr();
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (t.tracks().empty() && std::chrono::steady_clock::now() < until) {
    rc.beginFrame(host.framebuffer());
    t.process(rc, input.record().Handle, 1, 1, 64, 36, kDt, settings());
    rc.endFrame();
    ++frameNumber;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  const std::string log = testing::internal::GetCapturedStderr();
  ASSERT_FALSE(t.tracks().empty()) << "no detection after the worker's failures";
  {
    std::lock_guard<std::mutex> hold(calledMutex);
    ASSERT_EQ(calledAt.size(), 3u);
    // A second (60 frames) between the starts; each start's first picture
    // comes a few frames after it (a capture, its read-back, the schedule).
    for (size_t i = 1; i < calledAt.size(); ++i) {
      EXPECT_GE(calledAt[i] - calledAt[i - 1], 50) << "restart " << i;
      EXPECT_LE(calledAt[i] - calledAt[i - 1], 90) << "restart " << i;
    }
  }
  const std::string message = "[spyglass] the face detection thread stopped on an error; started again\n";
  EXPECT_EQ(log, message);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  t.release();
  EXPECT_TRUE(fx::joinAbandonedWorkers(std::chrono::seconds(5)));
  EXPECT_EQ(fx::liveWorkerCount(), 0);
  EXPECT_EQ(settledThreadCount(), before);
}

// A capture without its target draws nothing (not into framebuffer 0), and a
// read-back whose mapping fails is not unmapped: no GL error either way.
TEST_F(TrackerGL, FailedTargetOrMappingLeavesNoGLError) {
  ASSERT_TRUE(input.create(headless::solidImage(64, 36, 90, 90, 90)));
  FakeDetector d;
  FaceTracker t;
  t.setDetectFunction(&FakeDetector::run, &d);
  ASSERT_TRUE(t.init());
  FaceTracker::Impl* s = t.impl();
  rc.beginFrame(host.framebuffer());
  EXPECT_FALSE(s->capture(rc, input.record().Handle, 1, 1, 0, 0));
  rc.endFrame();
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

  rc.beginFrame(host.framebuffer());
  ASSERT_TRUE(s->capture(rc, input.record().Handle, 1, 1, 64, 36));
  s->startReadBack();
  rc.endFrame();
  glFinish();
  s->captureWidth = 4096;  // now the mapping asks for more than the buffer holds
  s->pollReadBack();
  EXPECT_EQ(s->readFence, nullptr);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  t.release();
}

TEST_F(TrackerGL, ReleaseDropsAPendingPicture) {
  if (fx::faceSyncMode()) GTEST_SKIP() << "no worker in synchronous mode";
  FakeDetector d;
  FaceTracker t;
  t.setDetectFunction(&FakeDetector::run, &d);
  ASSERT_TRUE(t.init());
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the worker is waiting
  {
    FaceTracker::Impl* s = t.impl();
    std::lock_guard<std::mutex> hold(s->mutex);
    s->pendingPixels.assign(64 * 36 * 4, 0);
    s->pendingWidth = 64;
    s->pendingHeight = 36;
    s->framePending = true;  // handed over, but nobody woke the worker yet
  }
  t.release();
  EXPECT_EQ(d.calls.load(), 0);
}

// Three instances at "Accurate" share the detector: each takes its turn and
// each shows the photo's faces. The test waits for that to happen (frames
// paced like a 60 Hz host, up to a generous deadline), never for a count of
// frames, so a slow or busy machine only makes it take longer.
TEST_F(TrackerGL, ThreeTrackersAtAccurateEachShowThePhotosFaces) {
  headless::Image photo;
  ASSERT_TRUE(headless::loadImage(std::string(SPYGLASS_SAMPLES_DIR) + "/sample6.jpg", photo));
  const headless::Image frameImage = headless::resizeArea(photo, 960, 768);
  ASSERT_TRUE(input.create(frameImage));
  const unsigned tex = input.record().Handle;
  FaceTracker trackers[3];
  for (FaceTracker& t : trackers) ASSERT_TRUE(t.init());
  const fx::TrackerSettings s = settings(640);
  auto showing = [](const FaceTracker& t) {
    int n = 0;
    for (const fx::FaceTrack& track : t.tracks()) n += track.confirmed && track.alpha >= 1.0f;
    return n;
  };
  auto allShow = [&] {
    for (const FaceTracker& t : trackers) {
      if (showing(t) != 4) return false;
    }
    return true;
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  auto next = std::chrono::steady_clock::now();
  int frames = 0;
  while (!allShow() && std::chrono::steady_clock::now() < deadline) {
    rc.beginFrame(host.framebuffer());
    for (FaceTracker& t : trackers) t.process(rc, tex, 1, 1, 960, 768, kDt, s);
    rc.endFrame();
    ++frames;
    next += std::chrono::microseconds(16667);
    std::this_thread::sleep_until(next);
  }
  for (const FaceTracker& t : trackers) {
    EXPECT_EQ(showing(t), 4) << "after " << frames << " frames";
    EXPECT_GE(t.detectCount(), 2);
  }
  for (FaceTracker& t : trackers) t.release();
  // As the plugin's deinitialise does: detections left running end before we do.
  EXPECT_TRUE(fx::joinAbandonedWorkers(std::chrono::seconds(30)));
}

// A face half out of the frame at its left edge is found and followed: its
// box reaches past the edge, centred near it.
TEST_F(TrackerGL, AFaceHalfOutOfTheFrameIsTracked) {
  headless::Image photo;
  ASSERT_TRUE(headless::loadImage(std::string(SPYGLASS_SAMPLES_DIR) + "/sample6.jpg", photo));
  const headless::Image still = headless::resizeArea(photo, 960, 768);
  // The picture moved left by the centre of its leftmost face, grey behind.
  std::vector<std::uint8_t> bgr, result(fx::kDetectResultBytes);
  std::vector<fx::FaceDetection> faces;
  float ms = 0;
  fx::detectFaces(still.rgba.data(), still.width, still.height, bgr, result.data(), faces, ms);
  ASSERT_FALSE(faces.empty());
  float left = 1;
  for (const fx::FaceDetection& d : faces) left = std::min(left, (d.x0 + d.x1) / 2);
  const int shift = static_cast<int>(left * 960);
  headless::Image frameImage = headless::solidImage(960, 768, 128, 128, 128);
  for (int y = 0; y < 768; ++y) {
    std::memcpy(&frameImage.rgba[static_cast<size_t>(y) * 960 * 4], still.pixel(shift, y), (960 - shift) * 4);
  }
  ASSERT_TRUE(input.create(frameImage));
  FaceTracker tracker;
  ASSERT_TRUE(tracker.init());
  const fx::TrackerSettings s = settings(480);
  const auto atTheEdge = [&] {
    for (const fx::FaceTrack& t : tracker.tracks()) {
      if (t.confirmed && t.alpha >= 1.0f && t.cx - t.w / 2 < 0.0f && std::fabs(t.cx) < 0.05f) return true;
    }
    return false;
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  auto next = std::chrono::steady_clock::now();
  while (!atTheEdge() && std::chrono::steady_clock::now() < deadline) {
    rc.beginFrame(host.framebuffer());
    tracker.process(rc, input.record().Handle, 1, 1, 960, 768, kDt, s);
    rc.endFrame();
    next += std::chrono::microseconds(16667);
    std::this_thread::sleep_until(next);
  }
  EXPECT_TRUE(atTheEdge());
  tracker.release();
  EXPECT_TRUE(fx::joinAbandonedWorkers(std::chrono::seconds(30)));
}

}  // namespace
