// FaceTracker: the hand-off slot, the detection worker, publishing and
// collecting results. The tracker mutex is never held while the detector runs,
// during a GL call or while notifying; the detector lock is taken only inside
// detectFaces, so the two never nest.
#include "fx/tracker/detector_adapter.h"
#include "fx/tracker/face_tracker_impl.h"

#include <utility>

namespace fx {

void FaceTracker::Impl::detect(const std::uint8_t* rgba, int width, int height, std::vector<std::uint8_t>& bgr,
                               std::vector<FaceDetection>& out, float& milliseconds) {
  if (detectFunction) {
    detectFunction(detectUser, rgba, width, height, out, milliseconds);
  } else {
    detectFaces(rgba, width, height, bgr, detectorBuffer, out, milliseconds);
  }
}

void FaceTracker::Impl::handOff(const std::uint8_t* bytes, int width, int height) {
  std::lock_guard<std::mutex> hold(mutex);
  if (framePending) return;  // the slot is taken: this picture is dropped
  pendingPixels.assign(bytes, bytes + static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
  pendingWidth = width;
  pendingHeight = height;
  framePending = true;
}

void FaceTracker::Impl::workerLoop() {
  std::vector<std::uint8_t> pixels;
  std::vector<std::uint8_t> bgr;
  std::vector<FaceDetection> detections;
  for (;;) {
    int width = 0, height = 0;
    {
      std::unique_lock<std::mutex> lock(mutex);
      // Stop is tested before the slot: a picture pending at stop is never detected.
      wake.wait(lock, [this] { return stopRequested || framePending; });
      if (stopRequested) return;
      pixels.swap(pendingPixels);
      framePending = false;
      workerBusy = true;
      width = pendingWidth;
      height = pendingHeight;
    }
    float ms = 0.0f;
    detect(pixels.data(), width, height, bgr, detections, ms);
    {
      std::lock_guard<std::mutex> hold(mutex);
      latestDetections = detections;
      ++resultGeneration;
      workerBusy = false;
    }
    lastDetectMs.store(ms);
    detectCount.fetch_add(1);
  }
}

void FaceTracker::Impl::publish(const std::vector<FaceDetection>& detections, float milliseconds) {
  std::lock_guard<std::mutex> hold(mutex);
  latestDetections = detections;
  ++resultGeneration;
  lastDetectMs.store(milliseconds);
  detectCount.fetch_add(1);
}

bool FaceTracker::Impl::collect() {
  std::lock_guard<std::mutex> hold(mutex);
  if (resultGeneration == consumedGeneration) return false;
  frameDetections = latestDetections;
  consumedGeneration = resultGeneration;
  return true;
}

}  // namespace fx
