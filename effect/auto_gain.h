// The camera's automatic gain: a dim picture is amplified until its bright
// part (the tracker's brightLevel of the captured picture) reaches a target
// level, as a night-vision or low-light camera does, slowly and smoothly
// (the gain follows the picture with a time constant and never pumps), and
// capped so that a black picture is not turned into noise. A picture at or
// above the target is left as it is: the gain never darkens. The bright
// part, not the mean, so that the faces of a dark room are lifted to where
// they can be seen and no further; and never so far that the brightest part
// (the tracker's peakLevel: a small lit subject on a dark stage) would clip.
//
// Render thread; plain state, no allocation.
#pragma once

namespace spyglass {

class AutoGain {
 public:
  static constexpr float kTarget = 0.6f;         ///< brightness aimed at, 0..1
  static constexpr float kMaxGain = 4.0f;        ///< the most a picture is amplified
  static constexpr float kFollowSeconds = 1.0f;  ///< time constant of the gain over a stream
  /// The brightest part is lifted at most to this: its cells are means, and
  /// the lit pixels within them brighter still.
  static constexpr float kPeakCeiling = 0.7f;

  /// The gain a picture of brightness `brightness` (0..1) and brightest part
  /// `peak` (0..1; below 0 not known) is given once followed.
  static float wantedGain(float brightness, float peak = -1.0f);

  /// Follows a picture of brightness `brightness` for `dt` seconds and
  /// returns the gain to apply (1 or more). The first picture's gain is taken
  /// at once; a `brightness` below 0 (nothing measured yet) holds the gain.
  /// `on` false: the gain goes back to 1 at once and follows again smoothly
  /// from there when turned on.
  float update(float brightness, float dt, bool on, float peak = -1.0f);
  float gain() const { return gain_; }

 private:
  float gain_ = 1.0f;
  bool started_ = false;
};

}  // namespace spyglass
