// fx::FaceTracker: finds and follows the faces of the host's picture.
//
// Once per frame `process` may draw a small detection picture from the input
// texture and read it back through a pixel-pack buffer and a fence polled on
// later frames; a worker thread runs the face detector on it; the published
// detections update the track list. The render thread never waits for the GPU
// or the worker. With FXQOR_FACE_SYNC=1 the detector runs on the render
// thread instead, and a face shows up in the track list of the frame it was
// captured in.
//
// A worker that ends on an exception (the detector out of memory, say) is
// started again, once a second at most.
//
// Pictures are captured at the settings' rate; on the worker's side the
// detector runs on those the detection schedule picks (a still picture with
// still faces a few times a second, any change at once). The synchronous
// mode detects every capture.
//
// All calls on the host's render thread with the GL context current.
#pragma once

#include "fx/tracker/face_detection.h"
#include "fx/tracker/face_track.h"
#include "fx/tracker/track_update.h"
#include "fx/tracker/tracker_settings.h"
#include "gl/render_context.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

namespace fx {

/// True when FXQOR_FACE_SYNC starts with "1": read once per process.
bool faceSyncMode();

/// Joins the detection workers that release() left running (a detection of
/// theirs was in progress): those that have ended, waiting up to `wait` for
/// the others. True when none is left. The plugin calls it before the host
/// may unload the library (code deinitialise); release() reaps with no wait.
bool joinAbandonedWorkers(std::chrono::milliseconds wait);

/// Detection threads of the process not yet joined (live trackers' and
/// abandoned ones). When 0, nothing but the caller can reach the detector.
int liveWorkerCount();

/// A replacement for the face detector (tests): called on the detection
/// thread with the picture (RGBA, row 0 the top); fills `out` and `milliseconds`.
using DetectFunction = void (*)(void* user, const std::uint8_t* rgba, int width, int height,
                                std::vector<FaceDetection>& out, float& milliseconds);

/// A replacement for the track update (benches measure another association
/// against updateTracks); the same arguments as updateTracks.
using TrackUpdateFunction = void (*)(TrackState& state, float dt, const TrackerSettings& settings, bool fresh,
                                     const FaceDetection* detections, int count, float aspect, float latency,
                                     const Thumbnail* picture);

class FaceTracker {
 public:
  FaceTracker();
  ~FaceTracker();
  FaceTracker(const FaceTracker&) = delete;
  FaceTracker& operator=(const FaceTracker&) = delete;

  /// Builds the capture program and buffers and starts the worker. Idempotent;
  /// false (with nothing kept) when the program does not build.
  bool init();
  /// Stops the worker, frees every GL object and clears the tracks. Waits for
  /// the worker about one frame at most: a worker waiting for the shared
  /// detector gives up at once; one inside a detection is left to finish on
  /// its own (see joinAbandonedWorkers) and its result is dropped. Safe in
  /// any state.
  void release();

  /// Polls the read-back, maybe captures, collects published detections and
  /// updates the tracks. `inputTexture` 0 means no picture this frame; only the
  /// ratio of width to height is used. Leaves its own framebuffer, viewport and
  /// program bound on a frame that captured.
  void process(gl::RenderContext& renderContext, unsigned inputTexture, float maxU, float maxV, int width,
               int height, float dt, const TrackerSettings& settings);

  /// Detects at the full rate for a while from the next capture on ("Rescan").
  void rescan();

  /// The tracks, in birth order (a face back with its old number comes last); current after `process`.
  const std::vector<FaceTrack>& tracks() const { return tracks_.tracks; }
  /// Every face of the last detection round (tracked or not, beyond "Max
  /// Faces" too), in the picture it was found in; empty without state.
  const std::vector<FaceDetection>& detections() const;
  /// Milliseconds of the last detector run; 0 before the first or without state.
  float lastDetectMs() const;
  /// Detector runs since init, empty ones included; 0 without state.
  int detectCount() const;
  /// How bright the last picture captured is (brightLevel: the luma of its
  /// bright part, 0..1), a few frames behind the input; -1 before the first
  /// and without state.
  float pictureBrightness() const;
  /// peakLevel of the last picture read back; -1 before one.
  float picturePeak() const;

  /// Replaces the detector for this tracker (null restores the real one). Call before init.
  void setDetectFunction(DetectFunction function, void* user);
  /// Replaces the track update (null restores updateTracks).
  void setUpdateFunction(TrackUpdateFunction function) { updateFunction_ = function; }

  struct Impl;
  /// The private state, for white-box tests; null before init and after release.
  Impl* impl() { return impl_.get(); }

 private:
  /// Starts a detection thread; false (and no thread) when the system has none to give.
  bool startWorker();
  /// Joins a worker that ended on an exception and starts another, at most
  /// once a second; the first restart is written to stderr.
  void restartFailedWorker();

  std::shared_ptr<Impl> impl_;  ///< shared with the worker thread
  TrackState tracks_;
  DetectFunction detectFunction_ = nullptr;
  void* detectUser_ = nullptr;
  TrackUpdateFunction updateFunction_ = nullptr;
};

}  // namespace fx
