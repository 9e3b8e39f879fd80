// Levels that coloured or dim light cannot hide faces behind: each channel
// of a detection picture is stretched from its robust range (the 0.1st to
// the 99.9th percentile of a sparse sample, not the minimum and maximum that
// one highlight or speck would set) to the full 0..255, before the detector
// sees it; a channel that already spans most of the levels is left alone.
// The range is followed over time with a time constant, so that the
// stretch of a stream of pictures never pumps; the gain is capped, so that a
// flat or nearly black picture is not turned into noise.
//
//
// Light so saturated that one channel is all clipped (a magenta wash: red at
// full, green at nothing) leaves the detector one channel of detail beside
// two flat ones, where it finds no face; such a picture goes to the detector
// as its luma, stretched as a channel is, in all three channels. Whether a
// picture is so is followed over the stream as the range is, with a margin
// each way, so that it does not flip from picture to picture.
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

  /// Grey: a channel clipped in at least kGreyClipped of the picture, and in
  /// kGreyOn of it more than another channel; back to colour under kGreyOff.
  static constexpr float kGreyClipped = 0.4f;
  static constexpr float kGreyOn = 0.25f;
  static constexpr float kGreyOff = 0.15f;

  /// The table of channel c (0 red, 1 green, 2 blue, 3 luma): input level to stretched level.
  const std::uint8_t* table(int c) const { return tables_[c]; }
  /// Whether the detector gets the picture's luma (table 3) in all three channels.
  bool grey() const { return grey_; }
  /// The luma of an RGB pixel as grey() takes it, 0..255.
  static int lumaOf(int r, int g, int b) { return (77 * r + 150 * g + 29 * b + 128) >> 8; }
  /// The range now followed for channel c (3: luma), in levels (tests, the debug line).
  float low(int c) const { return low_[c]; }
  float high(int c) const { return high_[c]; }

 private:
  void buildTables();

  bool measured_ = false;
  bool grey_ = false;
  float clipSpread_ = 0.0f;  ///< followed: the most clipped channel's share less the least clipped one's
  float mostClipped_ = 0.0f; ///< followed: the most clipped channel's share
  float low_[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float high_[4] = {255.0f, 255.0f, 255.0f, 255.0f};
  std::uint8_t tables_[4][256] = {};
};

}  // namespace fx
