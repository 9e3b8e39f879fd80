// FaceTracker: lifecycle and the per-frame order of steps.
#include "fx/tracker/face_tracker.h"

#include "base/module_pin.h"
#include "fx/tracker/capture_size.h"
#include "fx/tracker/detector_adapter.h"
#include "fx/tracker/face_tracker_impl.h"

#include <cstdio>
#include <cstdlib>

namespace fx {

namespace {

// How long release() waits for a worker to stop: about one frame. A worker
// still detecting after that is left to finish on its own.
constexpr std::chrono::milliseconds kReleaseWait{20};

// Seconds of the tracker's clock between the starts of a worker that keeps failing.
constexpr double kRestartInterval = 1.0;

const char* const kCaptureFragment = R"GLSL(#version 410 core
in vec2 vUV;
uniform sampler2D uIn;
uniform vec2 uMaxUV;
uniform bool uTopLeftInput;  // the input holds the picture's top row first
out vec4 fragColor;
void main() {
    // Row 0 of the read-back holds the top of the picture: a bottom-left
    // input is sampled upside down, a top-left one as it is.
    vec4 c = texture(uIn, vec2(vUV.x, uTopLeftInput ? vUV.y : 1.0 - vUV.y) * uMaxUV);
    // A keyed or transparent input shows over mid grey.
    vec3 rgb = c.rgb + 0.5 * (1.0 - c.a);
    fragColor = vec4(rgb, 1.0);
}
)GLSL";

}  // namespace

bool faceSyncMode() {
  static const bool sync = [] {
    const char* v = std::getenv("FXQOR_FACE_SYNC");
    return v && v[0] == '1';
  }();
  return sync;
}

FaceTracker::FaceTracker() = default;

FaceTracker::~FaceTracker() { release(); }

void FaceTracker::setDetectFunction(DetectFunction function, void* user) {
  detectFunction_ = function;
  detectUser_ = user;
}

bool FaceTracker::init() {
  if (impl_) return true;
  joinAbandonedWorkers(std::chrono::milliseconds(0));
  impl_ = std::make_shared<Impl>();
  Impl& s = *impl_;
  s.detectFunction = detectFunction_;
  s.detectUser = detectUser_;
  s.detectorBuffer = static_cast<std::uint8_t*>(std::malloc(kDetectResultBytes));
  if (!s.detectorBuffer || !s.captureProgram.build(kCaptureFragment, "face_capture")) {
    release();
    return false;
  }
  glGenBuffers(1, &s.packBuffer);
  tracks_.clear();
  if (faceSyncMode()) return true;
  if (!startWorker()) {
    release();
    return false;
  }
  return true;
}

bool FaceTracker::startWorker() {
  Impl& s = *impl_;
  // A worker may outlive the instance and the host's hold on the library
  // (a host that unloads without deinitialising): the code stays mapped
  // until deinitialise finds every worker ended.
  base::holdOwnModule();
  s.workerStartClock = s.clock;
  std::shared_ptr<Impl> state = impl_;
  try {
    s.worker = std::thread([state] { state->workerLoop(); });
  } catch (...) {
    return false;  // std::system_error: no thread to be had
  }
  workerStarted();
  return true;
}

void FaceTracker::restartFailedWorker() {
  Impl& s = *impl_;
  if (!s.workerFailed.load() || s.clock - s.workerStartClock < kRestartInterval) return;
  {
    std::lock_guard<std::mutex> hold(s.mutex);
    s.workerFailed = false;
    s.workerDone = false;
  }
  if (s.worker.joinable()) {
    s.worker.join();  // it has ended: workerFailed is its last word
    workerJoined();
  }
  if (!s.restartReported) {
    std::fputs("[spyglass] the face detection thread stopped on an error; started again\n", stderr);
    s.restartReported = true;
  }
  if (!startWorker()) {
    std::lock_guard<std::mutex> hold(s.mutex);
    s.workerFailed = true;  // tried again a second later
    s.workerDone = true;
  }
}

void FaceTracker::release() {
  if (!impl_) return;
  Impl& s = *impl_;
  {
    std::lock_guard<std::mutex> hold(s.mutex);
    s.stopRequested = true;
  }
  s.cancelled.store(true);
  s.wake.notify_all();
  detectorLock().wakeAll();  // a worker waiting for the detector gives up
  if (s.worker.joinable()) {
    bool ended;
    {
      std::unique_lock<std::mutex> lock(s.mutex);
      ended = s.ended.wait_for(lock, kReleaseWait, [&s] { return s.workerDone; });
    }
    if (ended) {
      s.worker.join();
      workerJoined();
    } else {
      abandonWorker(std::move(s.worker), impl_);
    }
  }
  if (s.readFence) {
    glDeleteSync(s.readFence);
    s.readFence = nullptr;
  }
  if (s.packBuffer) {
    glDeleteBuffers(1, &s.packBuffer);
    s.packBuffer = 0;
  }
  s.captureTarget.release();
  s.captureProgram.release();
  impl_.reset();  // an abandoned worker still holds the state
  tracks_.clear();
  joinAbandonedWorkers(std::chrono::milliseconds(0));
}

FaceTracker::Impl::~Impl() { std::free(detectorBuffer); }

void FaceTracker::rescan() {
  if (impl_) impl_->schedule.wake(impl_->clock, DetectionSchedule::kWakeHold);
}

float FaceTracker::lastDetectMs() const { return impl_ ? impl_->lastDetectMs.load() : 0.0f; }

int FaceTracker::detectCount() const { return impl_ ? impl_->detectCount.load() : 0; }

float FaceTracker::pictureBrightness() const { return impl_ ? impl_->pictureBrightness : -1.0f; }

float FaceTracker::picturePeak() const { return impl_ ? impl_->picturePeak : -1.0f; }

const std::vector<FaceDetection>& FaceTracker::detections() const {
  static const std::vector<FaceDetection> none;
  return impl_ ? impl_->frameDetections : none;
}

void FaceTracker::process(gl::RenderContext& rc, unsigned inputTexture, float maxU, float maxV, int width,
                          int height, float dt, const TrackerSettings& settings) {
  if (!impl_) return;
  Impl& s = *impl_;
  const float aspect =
      (width <= 0 || height <= 0) ? 1.7777778f : static_cast<float>(width) / static_cast<float>(height);

  s.clock += dt;
  if (!faceSyncMode()) restartFailedWorker();
  s.schedule.noteFrame(s.clock, tracks_.tracks, settings, aspect);
  // The read-back starts a frame after its capture pass: by then the pass has
  // been drawn, so even a software GL copies the pixels without drawing them.
  if (s.readFence) {
    s.pollReadBack();
  } else if (s.readBackDue) {
    s.readBackDue = false;
    s.startReadBack();
  }
  s.timeSinceCapture += dt;

  bool busy;
  {
    std::lock_guard<std::mutex> hold(s.mutex);
    busy = s.framePending || s.workerBusy;
  }
  const float interval = settings.detectRate > 1.0f ? 1.0f / settings.detectRate : 1.0f;
  if (!busy && !s.readFence && !s.readBackDue && inputTexture != 0 && !(s.timeSinceCapture < interval)) {
    const PictureSize size = detectionPictureSize(settings.detectSize, width, height);
    s.inputTopLeft = settings.inputTopLeft;
    if (s.capture(rc, inputTexture, maxU, maxV, size.width, size.height)) {
      s.captureClock = s.clock;
      if (faceSyncMode()) {
        s.readBackNow();
      } else {
        s.readBackDue = true;
      }
    }
    s.timeSinceCapture = 0.0f;
  }

  const bool fresh = s.collect();
  const float latency = fresh ? static_cast<float>(s.clock - s.frameDetectionsClock) : 0.0f;
  const TrackUpdateFunction update = updateFunction_ ? updateFunction_ : updateTracks;
  update(tracks_, dt, settings, fresh, s.frameDetections.data(), static_cast<int>(s.frameDetections.size()), aspect,
         latency, &s.frameThumbnail);
}

}  // namespace fx
