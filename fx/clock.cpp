/*
 * Turns steady-clock readings into frame steps, and frame steps into beat positions. Within a
 * frame FrameClock goes first, because BeatClock::advance takes the dt it returns. Both structs
 * remember the previous frame, with negative values meaning that there was none, so each must be
 * advanced exactly once per frame.
 */
#include "fx/clock.h"

#include <chrono>
#include <cmath>
#include <cstdlib>

namespace fx {

double monotonicSeconds() {
  using Clock = std::chrono::steady_clock;
  // Set before the subtraction below, so the result is never negative and cannot be mistaken for
  // the -1 of FrameClock::lastClock.
  static const Clock::time_point origin = Clock::now();
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - origin);
  return static_cast<double>(ns.count()) / 1e9;
}

double parseFixedDt(const char* text) { return text ? std::atof(text) : -1.0; }

double fixedFrameStep() {
  // Two instances racing through their first frame read the same value.
  static const double step = parseFixedDt(std::getenv("FXQOR_FIXED_DT"));
  return step;
}

double FrameClock::advance(double now, double fixedDt) {
  constexpr double kDefaultDt = 1.0 / 60.0;
  constexpr double kMaxDt = 0.1;
  double dt;
  // A positive fixed step overrides the clock but not the cap: 0.5 still gives 0.1.
  if (fixedDt > 0.0) {
    dt = fixedDt < kMaxDt ? fixedDt : kMaxDt;
  } else if (lastClock < 0.0) {
    dt = kDefaultDt;
  } else {
    const double d = now - lastClock;
    if (d >= 0.0 && d <= kMaxDt) {
      dt = d;
    } else if (d > kMaxDt) {
      dt = kMaxDt;
    } else {
      dt = kDefaultDt;  // negative or NaN
    }
  }
  lastClock = now;
  accumulatedTime += dt;
  return dt;
}

void BeatClock::setBeatInfo(float b, float p) {
  if (std::isfinite(b) && b > 1.0f && b < 1000.0f) bpm = b;
  // Subtracting the floor wraps both ways: 1.25 gives 0.25 and -0.25 gives 0.75.
  if (std::isfinite(p)) barPhase = p - std::floor(p);
}

BeatFrame BeatClock::advance(double dt) {
  const float p = barPhase;
  const float q = prevBarPhase;
  double beat;
  // On the first frame, or while the phase stands still, there is no movement to follow: a synced
  // beat holds its place, an unsynced one runs on at the tempo.
  if (p == q || q < 0.0f) {
    if (hostBeatSynced) {
      beat = 4.0 * barCount + 4.0 * static_cast<double>(p);
    } else {
      freeBeat += static_cast<double>(bpm) * dt / 60.0;
      beat = freeBeat;
    }
  } else {
    // Only a drop of more than half a bar counts as a wrap: 0.95 to 0.05 starts a new bar, 0.40 to
    // 0.38 does not.
    if (q > p + 0.5f) barCount += 1.0;
    hostBeatSynced = true;
    beat = 4.0 * barCount + 4.0 * static_cast<double>(p);
  }

  BeatFrame frame;
  frame.beat = beat;
  frame.barPhase = static_cast<float>(beat / 4.0 - std::floor(beat / 4.0));
  if (prevBeat >= 0.0) {
    frame.newBeat = std::floor(beat) != std::floor(prevBeat);
    frame.newBar = std::floor(beat / 4.0) != std::floor(prevBeat / 4.0);
  }
  prevBarPhase = p;
  prevBeat = beat;
  return frame;
}

}  // namespace fx
