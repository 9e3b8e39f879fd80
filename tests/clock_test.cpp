// Frame clock and beat clock arithmetic.
#include "fx/clock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// The step expected from a clock that has no usable interval, and the fixed step that the long-run
// test feeds in.
constexpr double kSixtieth = 1.0 / 60.0;

// Each row gets a new clock and advances it twice, because one reading alone gives no interval:
// the first call only sets the reference for the second.
TEST(FrameClock, StepsFromSuccessiveReadings) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // A fixed step counts only when it is above zero, so both -1 and 0 leave the readings in charge.
  // NaN has its own row because it fails every ordered comparison, so a check for backward time
  // alone would not catch it.
  struct Case { const char* what; double first, second, fixed, dt; } cases[] = {
      {"ordinary frame", 10.0, 10.02, -1.0, 0.02},
      {"stall of 2 s is capped", 10.0, 12.0, -1.0, 0.1},
      {"exactly the cap", 10.0, 10.1, -1.0, 0.1},
      {"clock runs backwards", 10.0, 9.0, -1.0, kSixtieth},
      {"clock gives NaN", 10.0, nan, -1.0, kSixtieth},
      {"no time passed", 10.0, 10.0, -1.0, 0.0},
      {"fixed step wins over the clock", 10.0, 12.0, 0.02, 0.02},
      {"fixed step is capped", 10.0, 10.01, 0.5, 0.1},
      {"fixed 0 leaves the real clock", 10.0, 10.03, 0.0, 0.03},
  };
  for (const auto& c : cases) {
    fx::FrameClock clock;
    const double first = clock.advance(c.first, c.fixed);
    // The cap also holds on the first frame: a fixed step of 0.5 must give 0.1 there, while a
    // fixed step of 0 must give a sixtieth.
    EXPECT_NEAR(first, c.fixed > 0 ? std::fmin(c.fixed, 0.1) : kSixtieth, 1e-12) << c.what;
    const double dt = clock.advance(c.second, c.fixed);
    EXPECT_NEAR(dt, c.dt, 1e-9) << c.what;
    // The total is the sum of the steps handed out, not the span of the readings: after the 2 s
    // stall it is 1/60 + 0.1, about 0.117.
    EXPECT_NEAR(clock.accumulatedTime, first + dt, 1e-9) << c.what;
  }
}

// The reading of 5.0 must not leak into the first step or the total. The exact float comparison
// pins the value that results when the double is narrowed.
TEST(FrameClock, FirstFrameIsASixtiethAndDtTravelsAsFloat) {
  fx::FrameClock clock;
  const double dt = clock.advance(5.0, -1.0);
  EXPECT_DOUBLE_EQ(dt, kSixtieth);
  EXPECT_DOUBLE_EQ(clock.accumulatedTime, kSixtieth);
  EXPECT_EQ(static_cast<float>(dt), 0.016666668f);
}

TEST(FrameClock, FixedStepParsesLikeAtof) {
  // A null text gives -1 and so stays distinct from an empty or unreadable one, which gives 0.
  struct Case { const char* text; double value; } cases[] = {
      {"0.02", 0.02}, {"0.5", 0.5}, {"0", 0.0}, {"abc", 0.0}, {"", 0.0}, {nullptr, -1.0}};
  for (const auto& c : cases) {
    // The fallback text keeps a null pointer from being streamed into the failure message.
    EXPECT_DOUBLE_EQ(fx::parseFixedDt(c.text), c.value) << (c.text ? c.text : "(unset)");
  }
}

TEST(FrameClock, MonotonicSecondsNeverGoesBack) {
  double last = fx::monotonicSeconds();
  for (int i = 0; i < 1000; ++i) {
    const double now = fx::monotonicSeconds();
    // Equal readings pass, since two calls may fall within one tick of the timer.
    ASSERT_GE(now, last);
    last = now;
  }
}

TEST(BeatClock, RunsFreeFromTheTempoWithBeatAndBarEdges) {
  fx::BeatClock clock;
  const double dt = 1.0 / 60.0;
  fx::BeatFrame first = clock.advance(dt);
  // The untouched clock runs at 120 beats a minute, so a sixtieth of a second is 2/60 = 1/30 of a
  // beat. Starting at beat 0 is not an edge.
  EXPECT_NEAR(first.beat, 1.0 / 30.0, 1e-12);
  EXPECT_FALSE(first.newBeat);
  EXPECT_FALSE(first.newBar);

  int beats = 0, bars = 0;
  double beat = first.beat;
  // Counting starts at 1 because the first frame was taken above. Ending at 8.33 rather than
  // exactly 8 keeps rounding from deciding whether the eighth beat is counted.
  for (int frame = 1; frame < 250; ++frame) {  // 250 frames at 120 bpm: beat 8.33
    const fx::BeatFrame f = clock.advance(dt);
    if (f.newBeat) {
      ++beats;
      EXPECT_NE(std::floor(f.beat), std::floor(beat));
    }
    if (f.newBar) {
      ++bars;
      // Bars have four beats, so the bar edges fall on beats 4 and 8, which makes the two expected
      // below.
      EXPECT_EQ(static_cast<long>(std::floor(f.beat)) % 4, 0);
    }
    EXPECT_NEAR(f.barPhase, f.beat / 4.0 - std::floor(f.beat / 4.0), 1e-6);
    beat = f.beat;
  }
  EXPECT_NEAR(beat, 250.0 / 30.0, 1e-9);  // 2 beats per second
  EXPECT_EQ(beats, 8);
  EXPECT_EQ(bars, 2);
}

TEST(BeatClock, LocksToTheHostBarOnceItsPhaseMoves) {
  fx::BeatClock clock;
  // A locked beat is four times the bar count plus the phase: 0.3 gives 1.2 and 0.9 gives 3.6,
  // then the wrap to 0.1 gives 4 * (1 + 0.1) = 4.4. In the first row the phase of 0.2 would mean
  // beat 0.8, but the clock still reports its own 1/30.
  struct Step { float phase; double beat; bool newBeat, newBar; } steps[] = {
      {0.2f, 1.0 / 30.0, false, false},  // first frame runs free
      {0.3f, 1.2, true, false},          // the phase moved: locked to the host
      {0.9f, 3.6, true, false},
      {0.1f, 4.4, true, true},           // jumped back by more than half a bar: bar wrap
      {0.1f, 4.4, false, false},         // host stopped sending: the locked beat stands still
  };
  for (const Step& s : steps) {
    // The host's phase goes in before advance, which compares it with the previous one to find
    // movement or a wrap.
    clock.setBeatInfo(120.0f, s.phase);
    const fx::BeatFrame f = clock.advance(1.0 / 60.0);
    EXPECT_NEAR(f.beat, s.beat, 1e-6) << "phase " << s.phase;
    EXPECT_EQ(f.newBeat, s.newBeat) << "phase " << s.phase;
    EXPECT_EQ(f.newBar, s.newBar) << "phase " << s.phase;
  }
  EXPECT_TRUE(clock.hostBeatSynced);
}

TEST(BeatClock, IgnoresImplausibleTemposAndReducesPhases) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // Tempo and phase are judged separately: 0.5 is refused as a tempo while its phase of 0.3 is
  // kept. The tempos 1 and 1000 are refused and 999 is taken. Phases wrap into 0 up to but not
  // including 1, so 2.75 and -0.25 both become 0.75, and values that are not finite become 0.
  struct Case { float bpm, phase, expectBpm, expectPhase; } cases[] = {
      {0.5f, 0.3f, 120.0f, 0.3f},  {200.0f, 2.75f, 200.0f, 0.75f}, {1.0f, -0.25f, 120.0f, 0.75f},
      {1000.0f, 1.0f, 120.0f, 0.0f}, {nan, nan, 120.0f, 0.0f},     {inf, inf, 120.0f, 0.0f},
      {999.0f, 0.5f, 999.0f, 0.5f}};
  for (const auto& c : cases) {
    fx::BeatClock clock;
    clock.setBeatInfo(c.bpm, c.phase);
    EXPECT_FLOAT_EQ(clock.bpm, c.expectBpm) << c.bpm;
    EXPECT_FLOAT_EQ(clock.barPhase, c.expectPhase) << c.phase;
  }
}

// Runs of days: ten seconds of frames advance both clocks by ten seconds
// however long they have run (a float would stall near 150 hours).
TEST(Clocks, TenSecondsAreTenSecondsAfterDays) {
  for (double hours : {0.0, 24.0, 150.0, 1000.0}) {
    const double start = hours * 3600.0;
    fx::FrameClock frames;
    frames.accumulatedTime = start;
    fx::BeatClock beats;  // 120 beats a minute, free-running
    beats.freeBeat = 2.0 * start + 0.5;  // halfway between beats: twenty edges, none at the ends
    int beatEdges = 0;
    for (int i = 0; i < 600; ++i) {
      // The reading can stay at 0.0 because the positive fixed step overrides it.
      const double dt = frames.advance(0.0, kSixtieth);
      beatEdges += beats.advance(dt).newBeat;
    }
    // At 1000 hours a double near 3.6 million still resolves under a billionth, so 600 rounded
    // additions stay within the tolerance. A float near 540000 has steps of 0.0625, and adding
    // 1/60 would round back to the same value.
    EXPECT_NEAR(frames.accumulatedTime - start, 10.0, 1e-6) << hours << " h";
    EXPECT_NEAR(beats.freeBeat - 2.0 * start - 0.5, 20.0, 1e-6) << hours << " h";
    EXPECT_EQ(beatEdges, 20) << hours << " h";
  }
}

}  // namespace
