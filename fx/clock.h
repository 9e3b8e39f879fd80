// Frame clock and beat clock of FxPlugin, kept as plain structs so their
// arithmetic can be checked without GL or a host.
#pragma once

namespace fx {

/// Seconds since the first call in the process, from the steady clock.
double monotonicSeconds();

/// Parses a FXQOR_FIXED_DT value the way atof does (no number gives 0); null
/// (variable unset) gives -1.
double parseFixedDt(const char* text);

/// FXQOR_FIXED_DT, read on the first call in the process and cached.
double fixedFrameStep();

/// Turns clock readings into frame steps: capped at 0.1 s, 1/60 for the first
/// frame and for a clock that runs backwards.
struct FrameClock {
  double accumulatedTime = 0.0;  ///< seconds
  double lastClock = -1.0;       ///< seconds; -1 before the first frame

  /// Advances by one frame; returns dt and adds it to accumulatedTime.
  double advance(double now, double fixedDt);
};

/// Beat position of one frame.
struct BeatFrame {
  double beat = 0.0;
  float barPhase = 0.0f;
  bool newBeat = false;
  bool newBar = false;
};

/// Free-running beat from the tempo until the host's bar phase is seen to
/// move; locked to the host's bar from then on.
struct BeatClock {
  float bpm = 120.0f;
  float barPhase = 0.0f;       ///< the host's bar phase, reduced to [0, 1)
  float prevBarPhase = -1.0f;
  bool hostBeatSynced = false;
  double barCount = 0.0;
  double freeBeat = 0.0;
  double prevBeat = -1.0;

  /// Takes the host's tempo (kept unless finite and in (1, 1000)) and bar
  /// phase (kept unless finite).
  void setBeatInfo(float bpm, float barPhase);
  /// Advances by one frame of `dt` seconds.
  BeatFrame advance(double dt);
};

}  // namespace fx
