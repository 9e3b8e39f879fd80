// Spyglass: the two camera screens of "HUD Layout" ("Classic Frame", "Big Clock").
#include "effect/spyglass.h"
#include "hud/draw_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace spyglass {

namespace {

const char* const kBootMessages[8] = {"> INIT SENSOR ARRAY", "> SCAN SECTOR 07",    "> FACE MODEL LOADED",
                                      "> TRACKING ENABLED",  "> UPLINK SECURE",     "> MATCHING DATABASE",
                                      "> SIGNAL 98%",        "> NIGHT MODE ON"};

}  // namespace

void Spyglass::drawLayout() {
  if (frame_.layoutIndex == 0) {
    drawClassicFrame();
  } else if (frame_.layoutIndex == 1) {
    drawBigClock();
  }
}

void Spyglass::drawClassicFrame() {
  const FrameValues& f = frame_;
  const float u = f.hudUnit, T = effectTime_;
  const float l = f.hudRect.left, b = f.hudRect.bottom, r = f.hudRect.right, t = f.hudRect.top;
  const float m = l + 28 * u, o = t - 34 * u;
  const Rgb& accent = f.accent;
  const std::tm now = localTime();
  char buffer[96];

  if (r - l > 0.5f && t - b > 0.5f) quad(l, b, r, t, hud::kModeFrame, std::max(2 * u, 1.0f), accent, 0.9f * f.mix);
  if (12 * u > 0.5f) quad(m, t - 33 * u, m + 12 * u, t - 21 * u, hud::kModeBlinkDot, 1, {1.0f, 0.15f, 0.12f}, f.mix);
  text(HudFont::Orbitron, "REC", m + 20 * u, o, 16 * u, hud::kAlignLeft, accent, 0.95f, 0.06f);
  text(HudFont::Orbitron, paramText(params_.cameraName).c_str(), m + 84 * u, o, 16 * u, hud::kAlignLeft, accent,
       0.95f, 0.06f);
  std::snprintf(buffer, sizeof buffer, "%04d.%02d.%02d  %02d:%02d:%02d", now.tm_year + 1900, now.tm_mon + 1,
                now.tm_mday, now.tm_hour, now.tm_min, now.tm_sec);
  text(HudFont::ShareTech, buffer, m, o - 24 * u, 12 * u, hud::kAlignLeft, accent, 0.8f, 0.06f);
  if (230 * u > 0.5f && 2 * u > 0.5f) quad(m, o - 36 * u, m + 230 * u, o - 34 * u, hud::kModeDashed, 1, accent, 0.7f * f.mix);
  text(HudFont::Orbitron, paramText(params_.statusText).c_str(), r - 28 * u, o, 16 * u, hud::kAlignRight, accent,
       0.95f, 0.06f);
  std::snprintf(buffer, sizeof buffer, "CH 04   %02d TARGETS   ISO 3200", visibleCount_);
  text(HudFont::ShareTech, buffer, r - 28 * u, o - 24 * u, 12 * u, hud::kAlignRight, accent, 0.8f, 0.06f);
  if (10 * u > 0.5f && 0.4f * (t - b) > 0.5f) {
    const float level = 0.55f + 0.35f * std::sin(2.3f * T) * std::sin(0.7f * T + 1.0f);
    quad(l + 14 * u, b + 0.3f * (t - b), l + 24 * u, b + 0.7f * (t - b), hud::kModeMeter, level, accent, 0.85f * f.mix);
  }
  text(HudFont::ShareTech, "ZOOM 2.4X   EXP +0.7   FOCUS AUTO", m, b + 20 * u, 12 * u, hud::kAlignLeft, accent, 0.75f,
       0.06f);
  if (frameTracks_.empty()) {
    std::snprintf(buffer, sizeof buffer, "LOCK ---");
  } else {
    std::snprintf(buffer, sizeof buffer, "LOCK X %.3f  Y %.3f", static_cast<double>(frameTracks_[0].cx),
                  static_cast<double>(frameTracks_[0].cy));
  }
  text(HudFont::ShareTech, buffer, r - 28 * u, b + 20 * u, 12 * u, hud::kAlignRight, accent, 0.75f, 0.06f);
  if (paramValue(params_.faceStrip) > 0.5f) drawFaceStrip(l + 40 * u, b + 44 * u);
}

void Spyglass::drawBigClock() {
  const FrameValues& f = frame_;
  const float u = f.hudUnit, T = effectTime_;
  const float l = f.hudRect.left, b = f.hudRect.bottom, r = f.hudRect.right, t = f.hudRect.top;
  const float n = l + 26 * u;
  const Rgb& accent = f.accent;
  const std::tm now = localTime();
  char buffer[32];

  if (r - l > 0.5f && t - b > 0.5f) quad(l, b, r, t, hud::kModeOutline, std::max(2 * u, 1.0f), accent, 0.85f * f.mix);
  text(HudFont::Orbitron, paramText(params_.cameraName).c_str(), n, t - 48 * u, 22 * u, hud::kAlignLeft, accent, 0.95f,
       0.06f);
  if (300 * u > 0.5f && 2 * u > 0.5f) quad(n, t - 62 * u, n + 300 * u, t - 60 * u, hud::kModeDashed, 1, accent, 0.7f * f.mix);
  std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", now.tm_hour, now.tm_min, now.tm_sec);
  text(HudFont::Orbitron, buffer, r - 26 * u, t - 82 * u, 56 * u, hud::kAlignRight, accent, 0.95f, 0.04f);
  text(HudFont::ShareTech, paramText(params_.statusText).c_str(), r - 26 * u, t - 108 * u, 13 * u, hud::kAlignRight,
       accent, 0.8f, 0.06f);
  const int k = static_cast<int>(1.5f * T);
  for (int i = 0; i < 6; ++i) {
    text(HudFont::ShareTech, kBootMessages[(k + i) % 8], n, t - 92 * u - 20 * u * static_cast<float>(i), 12 * u,
         hud::kAlignLeft, accent, 0.55f + 0.07f * static_cast<float>(i), 0.06f);
  }
  if (paramValue(params_.faceStrip) > 0.5f) drawFaceStrip(l + 26 * u, b + 26 * u);
}

}  // namespace spyglass
