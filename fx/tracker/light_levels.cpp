#include "fx/tracker/light_levels.h"

#include <algorithm>
#include <cmath>

namespace fx {

namespace {

constexpr float kLowFraction = 0.001f, kHighFraction = 0.999f;
constexpr int kClipped = 6;  ///< levels at either end that count as clipped

// The level below which `fraction` of the counted samples lie.
float percentile(const unsigned* counts, unsigned total, float fraction) {
  const unsigned want = static_cast<unsigned>(fraction * static_cast<float>(total));
  unsigned seen = 0;
  for (int level = 0; level < 256; ++level) {
    seen += counts[level];
    if (seen > want) return static_cast<float>(level);
  }
  return 255.0f;
}

}  // namespace

void LightLevels::measure(const std::uint8_t* rgba, int width, int height, double seconds) {
  if (!rgba || width <= 0 || height <= 0) return;
  unsigned counts[4][256] = {};
  unsigned total = 0;
  const std::size_t stride = static_cast<std::size_t>(width) * 4;
  for (int y = 0; y < height; y += 2) {
    const std::uint8_t* p = rgba + static_cast<std::size_t>(y) * stride;
    for (int x = 0; x < width; x += 2, p += 8) {
      ++counts[0][p[0]];
      ++counts[1][p[1]];
      ++counts[2][p[2]];
      ++counts[3][lumaOf(p[0], p[1], p[2])];
      ++total;
    }
  }
  const float k = (!measured_ || !(seconds > 0.0))
                      ? 1.0f
                      : 1.0f - static_cast<float>(std::exp(-seconds / static_cast<double>(kFollowSeconds)));
  for (int c = 0; c < 4; ++c) {
    const float lo = percentile(counts[c], total, kLowFraction);
    const float hi = percentile(counts[c], total, kHighFraction);
    low_[c] += (lo - low_[c]) * k;
    high_[c] += (hi - high_[c]) * k;
  }
  // A channel's clipped share: its samples within kClipped of either end.
  float most = 0.0f, least = 1.0f;
  for (int c = 0; c < 3; ++c) {
    unsigned clipped = 0;
    for (int level = 0; level < kClipped; ++level) clipped += counts[c][level] + counts[c][255 - level];
    const float share = static_cast<float>(clipped) / static_cast<float>(total);
    most = std::max(most, share);
    least = std::min(least, share);
  }
  clipSpread_ += (most - least - clipSpread_) * (measured_ ? k : 1.0f);
  mostClipped_ += (most - mostClipped_) * (measured_ ? k : 1.0f);
  grey_ = grey_ ? clipSpread_ > kGreyOff && mostClipped_ > kGreyClipped - (kGreyOn - kGreyOff)
                : clipSpread_ > kGreyOn && mostClipped_ > kGreyClipped;
  measured_ = true;
  buildTables();
}

void LightLevels::buildTables() {
  for (int c = 0; c < 4; ++c) {
    // A channel that already spans most of the levels is left as it is (an
    // ordinary picture reaches the detector unchanged); from kFullRange down
    // to kStretchRange the stretch comes in by degrees, so that it never
    // jumps as the light changes.
    float lo = low_[c], hi = high_[c];
    const float strength = std::clamp((kFullRange - (hi - lo)) / (kFullRange - kStretchRange), 0.0f, 1.0f);
    lo *= strength;
    hi = 255.0f - (255.0f - hi) * strength;
    if (hi - lo < kMinRange) {
      const float mid = std::clamp((lo + hi) / 2, kMinRange / 2, 255.0f - kMinRange / 2);
      lo = mid - kMinRange / 2;
      hi = mid + kMinRange / 2;
    }
    const float gain = 255.0f / (hi - lo);
    for (int level = 0; level < 256; ++level) {
      const float v = (static_cast<float>(level) - lo) * gain;
      tables_[c][level] = static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 255.0f)));
    }
  }
}

}  // namespace fx
