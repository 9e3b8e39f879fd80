#include "effect/auto_gain.h"

#include <algorithm>
#include <cmath>

namespace spyglass {

float AutoGain::wantedGain(float brightness, float peak) {
  if (!(brightness >= 0.0f)) return 1.0f;  // nothing measured (or NaN)
  const float most = peak > 0.0f && peak * kMaxGain > kPeakCeiling ? std::max(1.0f, kPeakCeiling / peak) : kMaxGain;
  if (brightness * most <= kTarget) return most;
  return std::clamp(kTarget / brightness, 1.0f, most);
}

float AutoGain::update(float brightness, float dt, bool on, float peak) {
  if (!on) {
    gain_ = 1.0f;
    return gain_;
  }
  if (!(brightness >= 0.0f)) return gain_;
  const float wanted = wantedGain(brightness, peak);
  if (!started_) {
    started_ = true;
    gain_ = wanted;
    return gain_;
  }
  // Followed in stops, so that a doubling takes as long up as down.
  const float step = (dt > 0.0f && std::isfinite(dt)) ? 1.0f - std::exp(-dt / kFollowSeconds) : 0.0f;
  gain_ = std::exp(std::log(gain_) + (std::log(wanted) - std::log(gain_)) * step);
  gain_ = std::clamp(gain_, 1.0f, kMaxGain);
  return gain_;
}

}  // namespace spyglass
