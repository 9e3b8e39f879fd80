// What the effect shows while no face is visible: the synthetic target
// ("Demo Target") or the scan sweep ("Scan Sweep").
#include "effect/hud_builder.h"
#include "hud/draw_text.h"

#include <cmath>

namespace spyglass {

fx::FaceTrack syntheticTarget(double t, float aspect) {
  fx::FaceTrack s;
  s.id = 52;
  s.cx = static_cast<float>(0.5 + 0.05 * std::sin(0.5 * t));
  s.cy = 0.56f;
  s.w = 0.34f * 0.8f / aspect;
  s.h = 0.34f;
  s.confidence = 0.97f;
  s.age = std::fmod(t, 8.0);
  s.alpha = 1.0f;
  s.confirmed = true;
  return s;
}

void drawScanSweep(HudBuilder& builder) {
  const HudInput& in = builder.in;
  const float unit = in.unit;
  const double t = in.effectTime;
  const Rect& hr = in.hudRect;
  const float x = hr.left + 4 * unit;
  const float y = hr.bottom + static_cast<float>(0.5 + 0.5 * std::sin(1.1 * t)) * (hr.top - hr.bottom) - 30 * unit;
  builder.quad(x, y, hr.right - 4 * unit, y + 60 * unit, hud::kModeSweep, 1, in.accent, 0.55f);
  if (std::fmod(t, 1.0) < 0.7) {
    builder.platedText(HudFont::Orbitron, "SEARCHING...", in.width / 2, in.height / 2, 26 * unit, hud::kAlignCenter,
                       in.accent, 0.95f);
  }
}

}  // namespace spyglass
