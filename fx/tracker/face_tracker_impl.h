// The private state of fx::FaceTracker, shared by its capture, worker and
// lifecycle code (and white-box tests). Members marked "mutex" are touched
// only with `mutex` held; "render" ones only on the render thread.
//
// Owned jointly by the tracker and its worker thread: a worker still inside a
// detection when the tracker is released keeps the state (its slot, buffers
// and the detector's result buffer) alive until it ends. GL members are
// released by the tracker on the render thread before it lets go.
#pragma once

#include "fx/tracker/appearance.h"
#include "fx/tracker/detection_schedule.h"
#include "fx/tracker/light_levels.h"
#include "fx/tracker/face_tracker.h"
#include "gl/gl_api.h"
#include "gl/render_target.h"
#include "gl/shader_program.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace fx {

struct FaceTracker::Impl {
  ~Impl();
  // ---- capture (render) ----
  gl::ShaderProgram captureProgram;  ///< "face_capture"
  gl::RenderTarget captureTarget;    ///< RGBA8, linear, clamp to edge
  unsigned packBuffer = 0;           ///< pixel-pack buffer of the read-back
  std::size_t packBufferSize = 0;    ///< bytes allocated for packBuffer
  bool readBackDue = false;          ///< a capture waits for its read-back to start
  GLsync readFence = nullptr;        ///< set while a read-back is in flight
  int captureWidth = 0, captureHeight = 0;
  bool inputTopLeft = false;         ///< orientation of the input the next capture reads
  int fenceWaitFrames = 0;           ///< polls that found the fence unsignalled
  float timeSinceCapture = 1e9f;     ///< seconds
  double clock = 0.0;                ///< seconds: the dt of every process call summed
  double captureClock = 0.0;         ///< clock of the frame the last capture shows
  std::vector<std::uint8_t> syncPixels;  ///< read-back buffer of the synchronous mode
  std::vector<std::uint8_t> syncBgr;     ///< BGR scratch of the synchronous mode
  std::vector<FaceDetection> syncDetections;
  DetectionSchedule schedule;            ///< which read-back pictures the worker detects
  PictureSignature syncSignature;        ///< of the synchronous mode's last picture
  float pictureBrightness = -1.0f;       ///< brightLevel of the last picture read back; -1 before one
  float picturePeak = -1.0f;             ///< its peakLevel
  double workerStartClock = 0.0;         ///< clock at the worker's last start
  bool restartReported = false;          ///< a restart has been written to stderr

  // ---- hand-off (mutex) ----
  std::thread worker;
  std::mutex mutex;
  std::condition_variable wake;
  bool stopRequested = false;
  bool framePending = false;
  bool workerBusy = false;
  bool workerDone = false;                ///< the worker has left its loop
  /// It left on an exception: process() starts another. Atomic so that the
  /// render thread's check each frame takes no lock; written with `mutex` held.
  std::atomic<bool> workerFailed{false};
  std::condition_variable ended;          ///< notified when workerDone is set
  std::atomic<bool> cancelled{false};     ///< release: give up waiting for the detector
  std::vector<std::uint8_t> pendingPixels;  ///< the slot: one RGBA picture
  int pendingWidth = 0, pendingHeight = 0;
  double pendingClock = 0.0;              ///< clock of the frame the slot's picture shows
  std::vector<FaceDetection> latestDetections;
  Thumbnail latestThumbnail;              ///< of the picture latestDetections were found in
  double latestClock = 0.0;               ///< clock of the frame latestDetections were found in
  std::uint64_t resultGeneration = 0;

  // ---- collecting (render) ----
  std::uint64_t consumedGeneration = 0;
  std::vector<FaceDetection> frameDetections;
  Thumbnail frameThumbnail;               ///< of the picture frameDetections were found in
  double frameDetectionsClock = 0.0;      ///< clock of the frame frameDetections were found in

  // ---- statistics (atomic) ----
  std::atomic<float> lastDetectMs{0.0f};
  std::atomic<int> detectCount{0};

  // ---- detector (the thread that detects: the worker, or the render thread in synchronous mode) ----
  std::uint8_t* detectorBuffer = nullptr;  ///< malloc'ed result buffer; one user at a time
  LightLevels levels;                      ///< the stream's light levels
  double levelsClock = 0.0;                ///< clock of the picture last measured
  bool levelsMeasured = false;
  // The large-face pass runs every round while the last round found a large
  // face (or none at all), else every second round: a still shot of small
  // faces costs less, a close-up coming in waits one round at most.
  bool largeFaceLately = true;
  bool largeFaceSkipped = false;           ///< the last round ran without it
  DetectFunction detectFunction = nullptr; ///< replacement detector, or null for the real one
  void* detectUser = nullptr;

  /// Runs the detector (the real adapter, through the stream's light levels,
  /// or the replacement) on one picture, taken at `pictureClock`; false when
  /// the tracker was released while it waited for its turn.
  bool detect(const std::uint8_t* rgba, int width, int height, double pictureClock, std::vector<std::uint8_t>& bgr,
              std::vector<FaceDetection>& out, float& milliseconds);
  /// Copies a mapped picture into the slot unless one is pending (render thread).
  void handOff(const std::uint8_t* bytes, int width, int height);
  /// The worker thread's body: detectUntilStopped, then the end is announced
  /// (workerDone, and workerFailed after an exception) however it ended.
  void workerLoop();
  /// Takes pictures from the slot and detects until a stop (or an exception).
  void detectUntilStopped();
  /// Takes the newest published list into frameDetections; true when it is new.
  bool collect();
  /// Publishes a list and the thumbnail of its picture (synchronous mode).
  void publish(const std::vector<FaceDetection>& detections, const std::uint8_t* rgba, float milliseconds);

  // Capture pass, read-back and polling (frame_capture.cpp).
  /// Draws the detection picture; false (nothing drawn) without a target.
  bool capture(gl::RenderContext& rc, unsigned inputTexture, float maxU, float maxV, int width, int height);
  void startReadBack();
  void readBackNow();
  void pollReadBack();
};

/// Counts detection threads from their start to their join.
void workerStarted();
void workerJoined();

/// Hands a worker that did not stop in time to the process-wide list that
/// joinAbandonedWorkers() reaps; the list keeps the state alive until then.
void abandonWorker(std::thread&& thread, std::shared_ptr<FaceTracker::Impl> state);

}  // namespace fx
