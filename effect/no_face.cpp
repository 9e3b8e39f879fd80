// Spyglass: what the effect shows while no face is visible: the synthetic
// target ("Demo Target") or the scan sweep ("Scan Sweep").
#include "effect/spyglass.h"
#include "hud/draw_text.h"

#include <cmath>

namespace spyglass {

fx::FaceTrack syntheticTarget(float t, float aspect) {
  fx::FaceTrack s;
  s.id = 52;
  s.cx = 0.5f + 0.05f * std::sin(0.5f * t);
  s.cy = 0.56f;
  s.w = 0.34f * 0.8f / aspect;
  s.h = 0.34f;
  s.confidence = 0.97f;
  s.age = std::fmod(t, 8.0f);
  s.alpha = 1.0f;
  s.confirmed = true;
  return s;
}

void Spyglass::addSyntheticTarget() {
  frameTracks_.push_back(syntheticTarget(effectTime_, frame_.aspect));
  syntheticActive_ = true;
}

void Spyglass::drawScanSweep() {
  const FrameValues& f = frame_;
  const float u = f.hudUnit, t = effectTime_;
  const Rect& hr = f.hudRect;
  const float N = hr.right - hr.left - 8 * u, P = 60 * u;
  if (N > 0.5f && P > 0.5f) {
    const float x = hr.left + 4 * u;
    const float y = hr.bottom + (0.5f + 0.5f * std::sin(1.1f * t)) * (hr.top - hr.bottom) - 30 * u;
    quad(x, y, x + N, y + P, hud::kModeSweep, 1, f.accent, 0.55f * f.mix);
  }
  if (std::fmod(t, 1.0f) < 0.7f) {
    text(HudFont::Orbitron, "SEARCHING...", f.width / 2, f.height / 2, 26 * u, hud::kAlignCenter, f.accent, 0.9f, 0.06f);
  }
}

}  // namespace spyglass
