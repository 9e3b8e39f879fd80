// FaceTracker: the hand-off slot, the detection worker, publishing and
// collecting results. The tracker mutex is never held while the detector runs,
// during a GL call or while notifying; the detector lock is taken only inside
// detectFaces, so the two never nest.
#include "base/thread_priority.h"
#include "fx/tracker/capture_size.h"
#include "fx/tracker/detector_adapter.h"
#include "fx/tracker/face_tracker_impl.h"

#include <algorithm>
#include <atomic>
#include <new>
#include <utility>

namespace fx {

// ---- workers left running by release() ----

namespace {

struct AbandonedWorker {
  std::thread thread;
  std::shared_ptr<FaceTracker::Impl> state;  ///< destroyed here, on the render thread, after the join
};

// Never destroyed (static storage, no destructor run): at process exit
// abandoned workers may still run. Holds heap memory only while it lists some.
struct AbandonedWorkers {
  std::mutex mutex;
  std::vector<AbandonedWorker> list;
};

AbandonedWorkers& abandoned() {
  alignas(AbandonedWorkers) static unsigned char storage[sizeof(AbandonedWorkers)];
  static AbandonedWorkers* workers = new (storage) AbandonedWorkers();
  return *workers;
}

std::atomic<int> gLiveWorkers{0};

}  // namespace

void workerStarted() { ++gLiveWorkers; }

void workerJoined() { --gLiveWorkers; }

int liveWorkerCount() { return gLiveWorkers.load(); }

void abandonWorker(std::thread&& thread, std::shared_ptr<FaceTracker::Impl> state) {
  AbandonedWorkers& a = abandoned();
  std::lock_guard<std::mutex> hold(a.mutex);
  a.list.push_back(AbandonedWorker{std::move(thread), std::move(state)});
}

bool joinAbandonedWorkers(std::chrono::milliseconds wait) {
  AbandonedWorkers& a = abandoned();
  std::lock_guard<std::mutex> hold(a.mutex);
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (auto it = a.list.begin(); it != a.list.end();) {
    FaceTracker::Impl& s = *it->state;
    bool done;
    {
      std::unique_lock<std::mutex> lock(s.mutex);
      done = s.ended.wait_until(lock, deadline, [&s] { return s.workerDone; });
    }
    if (done) {
      it->thread.join();
      workerJoined();
      it = a.list.erase(it);
    } else {
      ++it;
    }
  }
  if (a.list.empty()) std::vector<AbandonedWorker>().swap(a.list);
  return a.list.empty();
}

// ---- detection ----

bool FaceTracker::Impl::detect(const std::uint8_t* rgba, int width, int height, double pictureClock,
                               std::vector<std::uint8_t>& bgr, std::vector<FaceDetection>& out, float& milliseconds) {
  if (detectFunction) {
    detectFunction(detectUser, rgba, width, height, out, milliseconds);
    return true;
  }
  levels.measure(rgba, width, height, levelsMeasured ? pictureClock - levelsClock : 0.0);
  levelsClock = pictureClock;
  levelsMeasured = true;
  const bool coarse = largeFaceLately || largeFaceSkipped;
  largeFaceSkipped = !coarse;
  const bool ran = detectFaces(rgba, width, height, bgr, detectorBuffer, out, milliseconds, &cancelled, nullptr,
                               DetectionPrep{&levels, kEdgeBorder, coarse ? largeFaceShrinkOf(width, height) : 0});
  largeFaceLately = out.empty() || std::any_of(out.begin(), out.end(), [&](const FaceDetection& d) {
                      return (d.y1 - d.y0) * static_cast<float>(height) > kFinePassLimit;
                    });
  return ran;
}

void FaceTracker::Impl::handOff(const std::uint8_t* bytes, int width, int height) {
  std::lock_guard<std::mutex> hold(mutex);
  if (framePending) return;  // the slot is taken: this picture is dropped
  pendingPixels.assign(bytes, bytes + static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
  pendingWidth = width;
  pendingHeight = height;
  pendingClock = captureClock;
  framePending = true;
}

void FaceTracker::Impl::workerLoop() {
  // Detection can wait; the host's threads come first.
  base::lowerThisThreadPriority();
  // Nothing may leave the thread: an exception would end the host's process.
  // One (the detector out of memory, say) ends the worker as a stop does, and
  // the render thread starts another a little later.
  bool failed = false;
  try {
    detectUntilStopped();
  } catch (...) {
    failed = true;
  }
  {
    std::lock_guard<std::mutex> hold(mutex);
    workerBusy = false;
    workerDone = true;
    workerFailed = failed && !stopRequested;
  }
  ended.notify_all();
}

void FaceTracker::Impl::detectUntilStopped() {
  std::vector<std::uint8_t> pixels;
  std::vector<std::uint8_t> bgr;
  std::vector<FaceDetection> detections;
  Thumbnail thumbnail;
  for (;;) {
    int width = 0, height = 0;
    double pictureClock = 0.0;
    {
      std::unique_lock<std::mutex> lock(mutex);
      // Stop is tested before the slot: a picture pending at stop is never detected.
      wake.wait(lock, [this] { return stopRequested || framePending; });
      if (stopRequested) break;
      pixels.swap(pendingPixels);
      framePending = false;
      workerBusy = true;
      width = pendingWidth;
      height = pendingHeight;
      pictureClock = pendingClock;
    }
    float ms = 0.0f;
    const bool ran = detect(pixels.data(), width, height, pictureClock, bgr, detections, ms);
    if (ran) makeThumbnail(pixels.data(), width, height, thumbnail);
    {
      std::lock_guard<std::mutex> hold(mutex);
      workerBusy = false;
      if (!ran || stopRequested) break;  // released meanwhile: nobody collects
      latestDetections = detections;
      latestThumbnail.width = thumbnail.width;  // swapped: the storage goes round, nothing is copied
      latestThumbnail.height = thumbnail.height;
      latestThumbnail.rgb.swap(thumbnail.rgb);
      latestClock = pictureClock;
      ++resultGeneration;
    }
    lastDetectMs.store(ms);
    detectCount.fetch_add(1);
  }
}

void FaceTracker::Impl::publish(const std::vector<FaceDetection>& detections, const std::uint8_t* rgba,
                                float milliseconds) {
  std::lock_guard<std::mutex> hold(mutex);
  latestDetections = detections;
  makeThumbnail(rgba, captureWidth, captureHeight, latestThumbnail);
  latestClock = captureClock;
  ++resultGeneration;
  lastDetectMs.store(milliseconds);
  detectCount.fetch_add(1);
}

bool FaceTracker::Impl::collect() {
  std::lock_guard<std::mutex> hold(mutex);
  if (resultGeneration == consumedGeneration) return false;
  frameDetections = latestDetections;
  std::swap(frameThumbnail, latestThumbnail);
  frameDetectionsClock = latestClock;
  consumedGeneration = resultGeneration;
  return true;
}

}  // namespace fx
