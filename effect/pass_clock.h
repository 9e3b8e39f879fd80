// Wall time of the frame's passes, for benchmarks: when on, each mark waits
// for the GL work queued so far (glFinish) and adds the time since the last
// mark to a slot. Off (the default) it costs nothing and waits for nothing.
#pragma once

#include <chrono>

namespace spyglass {

/// Seconds spent per pass over the frames timed so far.
struct PassTimes {
  double tracker = 0;    ///< capture pass, read-back polling, track update
  double bloom = 0;      ///< down-sample and the two blur passes
  double composite = 0;  ///< the camera look into the host's framebuffer
  double hudBuild = 0;   ///< the HUD stage on the CPU
  double hudDraw = 0;    ///< upload and draw of the HUD
  long frames = 0;
};

class PassClock {
 public:
  bool on = false;
  PassTimes times;

  /// Starts a frame: waits for earlier work so that it is not counted.
  void start();
  /// Waits for the work queued since the last mark and adds its time to `slot`.
  void mark(double& slot);
  /// Ends a frame.
  void finish() {
    if (on) ++times.frames;
  }

 private:
  std::chrono::steady_clock::time_point last_;
};

}  // namespace spyglass
