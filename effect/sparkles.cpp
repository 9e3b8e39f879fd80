// The sparkle pass: two twinkling stars in the lower part of the frame.
#include "effect/hud_builder.h"

#include <cmath>

namespace spyglass {

namespace {

// The 32-bit float hash of the sparkle pass.
float sparkleHash(float v) {
  const float s = std::sin(v * 127.1f + 311.7f) * 43758.5453f;
  return s - std::floor(s);
}

}  // namespace

void drawSparkles(HudBuilder& builder) {
  const HudInput& in = builder.in;
  const float unit = in.unit;
  const Rect& hr = in.hudRect;
  for (int i = 0; i < 2; ++i) {
    const float fi = static_cast<float>(i);
    // The cycle's number picks the place; it starts again with the shaders' time.
    const double O = std::fmod(in.effectTime, kShaderTimePeriod) / 3.2 + 0.5 * i;
    const float P = static_cast<float>(std::floor(O));
    const float ph = static_cast<float>(O - std::floor(O));
    const float r = (26 + 18 * sparkleHash(9.0f * fi + P)) * unit * std::sin(3.14159f * ph);
    if (r <= 1) continue;
    const float x = hr.left + (hr.right - hr.left) * (0.15f + 0.7f * sparkleHash(3.1f * P + fi)) - r;
    const float y = hr.bottom + (hr.top - hr.bottom) * (0.06f + 0.25f * sparkleHash(5.7f * P + 2.0f * fi)) - r;
    builder.quad(x, y, x + 2 * r, y + 2 * r, hud::kModeSparkle, 1, {1, 1, 1}, 0.9f);
  }
}

}  // namespace spyglass
