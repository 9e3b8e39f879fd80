// Levels that coloured or dim light cannot hide faces behind: each channel
// of a detection picture is stretched from its robust range (the 0.1st to
// the 99.9th percentile of a sparse sample, not the minimum and maximum that
// one highlight or speck would set) to the full 0..255, before the detector
// sees it; a channel that already spans most of the levels is left alone.
// The range is followed over time with a time constant, so that the
// stretch of a stream of pictures never pumps; the gain is capped, so that a
// flat or nearly black picture is not turned into noise.
//
// One per detection stream (the tracker's worker, or a tool's run); not
// thread-safe. No allocation.
#pragma once

#include <cstdint>

namespace fx {

class LightLevels {
 public:
  LightLevels() { buildTables(); }  ///< tables that change nothing until a picture is measured

  static constexpr float kFollowSeconds = 0.5f;  ///< time constant of the range over a stream
  static constexpr float kMinRange = 64.0f;      ///< a channel is stretched by 255 / 64 at most
  static constexpr float kFullRange = 224.0f;    ///< a channel spanning this many levels is left as it is
  static constexpr float kStretchRange = 176.0f; ///< one spanning this many or fewer is stretched fully

  /// Forgets the stream: the next picture's range is taken as it is.
  void reset() { measured_ = false; }

  /// Measures an RGBA picture (rows packed, 4 bytes a pixel) and updates the
  /// per-channel tables; `seconds` since the previous picture of the stream
  /// (0 or less, or the first picture: its own range at once).
  void measure(const std::uint8_t* rgba, int width, int height, double seconds);

  /// The table of channel c (0 red, 1 green, 2 blue): input level to stretched level.
  const std::uint8_t* table(int c) const { return tables_[c]; }
  /// The range now followed for channel c, in levels (tests, the debug line).
  float low(int c) const { return low_[c]; }
  float high(int c) const { return high_[c]; }

 private:
  void buildTables();

  bool measured_ = false;
  float low_[3] = {0.0f, 0.0f, 0.0f};
  float high_[3] = {255.0f, 255.0f, 255.0f};
  std::uint8_t tables_[3][256] = {};
};

}  // namespace fx
