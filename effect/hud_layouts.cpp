// The two camera screens of "HUD Layout": "Classic Frame" and "Big Clock".
// Everything but the frame line is reserved: cards keep off it.
#include "effect/hud_builder.h"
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

void drawClassicFrame(HudBuilder& b) {
  const HudInput& in = b.in;
  const float u = in.unit;
  const double T = in.effectTime;
  const float l = in.hudRect.left, bo = in.hudRect.bottom, r = in.hudRect.right, t = in.hudRect.top;
  const float m = l + 28 * u, o = t - 34 * u;
  const Rgb& accent = in.accent;
  const std::tm& now = in.wallClock;
  char buffer[96];

  b.quad(l, bo, r, t, hud::kModeFrame, std::max(2 * u, 1.0f), accent, 0.9f);
  b.setReserving(true);
  b.quad(m, t - 33 * u, m + 12 * u, t - 21 * u, hud::kModeBlinkDot, 1, {1.0f, 0.15f, 0.12f}, 1);
  b.platedText(HudFont::Orbitron, "REC", m + 20 * u, o, 16 * u, hud::kAlignLeft, accent, 0.95f);
  // The camera's name and the status share the top row: each keeps to its
  // half, shrunk to 10u, then cut with "...".
  const float mid = (l + r) / 2;
  b.platedTextIn(HudFont::Orbitron, in.params.cameraName, m + 84 * u, o, 16 * u, 10 * u, mid - 8 * u - (m + 84 * u),
                 hud::kAlignLeft, accent, 0.95f);
  std::snprintf(buffer, sizeof buffer, "%04d.%02d.%02d  %02d:%02d:%02d", now.tm_year + 1900, now.tm_mon + 1,
                now.tm_mday, now.tm_hour, now.tm_min, now.tm_sec);
  b.platedText(HudFont::ShareTech, buffer, m, o - 24 * u, 12 * u, hud::kAlignLeft, accent, 0.95f);
  b.quad(m, o - 36 * u, m + 230 * u, o - 34 * u, hud::kModeDashed, 1, accent, 0.7f);
  b.platedTextIn(HudFont::Orbitron, in.params.statusText, r - 28 * u, o, 16 * u, 10 * u, r - 28 * u - (mid + 8 * u),
                 hud::kAlignRight, accent, 0.95f);
  std::snprintf(buffer, sizeof buffer, "CH 04   %02d TARGETS   ISO 3200", in.visibleCount);
  b.platedText(HudFont::ShareTech, buffer, r - 28 * u, o - 24 * u, 12 * u, hud::kAlignRight, accent, 0.95f);
  const float level = static_cast<float>(0.55 + 0.35 * std::sin(2.3 * T) * std::sin(0.7 * T + 1.0));
  b.quad(l + 14 * u, bo + 0.3f * (t - bo), l + 24 * u, bo + 0.7f * (t - bo), hud::kModeMeter, level, accent, 0.85f);
  b.platedText(HudFont::ShareTech, "ZOOM 2.4X   EXP +0.7   FOCUS AUTO", m, bo + 20 * u, 12 * u, hud::kAlignLeft, accent,
               0.95f);
  if (in.trackCount == 0) {
    std::snprintf(buffer, sizeof buffer, "LOCK ---");
  } else {
    std::snprintf(buffer, sizeof buffer, "LOCK X %.3f  Y %.3f", static_cast<double>(in.tracks[0].cx),
                  static_cast<double>(in.tracks[0].cy));
  }
  b.platedText(HudFont::ShareTech, buffer, r - 28 * u, bo + 20 * u, 12 * u, hud::kAlignRight, accent, 0.95f);
  // The strip sits above the lens read-out: its captions (16u below the cells)
  // end 8u above the read-out's cap height.
  if (in.params.faceStrip) drawFaceStrip(b, l + 40 * u, bo + 60 * u);
  b.setReserving(false);
}

void drawBigClock(HudBuilder& b) {
  const HudInput& in = b.in;
  const float u = in.unit;
  const double T = in.effectTime;
  const float l = in.hudRect.left, bo = in.hudRect.bottom, r = in.hudRect.right, t = in.hudRect.top;
  const float n = l + 26 * u;
  const Rgb& accent = in.accent;
  const std::tm& now = in.wallClock;
  char buffer[32];

  b.quad(l, bo, r, t, hud::kModeOutline, std::max(2 * u, 1.0f), accent, 0.85f);
  b.setReserving(true);
  std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", now.tm_hour, now.tm_min, now.tm_sec);
  // The camera's name ends before the clock (its widest, "00:00:00"), the
  // status within the frame's width.
  const Rect clock = b.textRect(HudFont::Orbitron, "00:00:00", r - 26 * u, t - 82 * u, 56 * u, hud::kAlignRight, 0.04f);
  const float clockLeft = clock.left <= clock.right ? clock.left - 12 * u : r - 26 * u;
  b.platedTextIn(HudFont::Orbitron, in.params.cameraName, n, t - 48 * u, 22 * u, 13 * u, clockLeft - n, hud::kAlignLeft,
                 accent, 0.95f);
  b.quad(n, t - 62 * u, n + 300 * u, t - 60 * u, hud::kModeDashed, 1, accent, 0.7f);
  b.platedText(HudFont::Orbitron, buffer, r - 26 * u, t - 82 * u, 56 * u, hud::kAlignRight, accent, 0.95f, 0.04f);
  b.platedTextIn(HudFont::ShareTech, in.params.statusText, r - 26 * u, t - 108 * u, 13 * u, 9 * u, r - 26 * u - n,
                 hud::kAlignRight, accent, 0.95f);
  const int k = static_cast<int>(std::fmod(1.5 * T, 8.0));
  for (int i = 0; i < 6; ++i) {
    b.platedText(HudFont::ShareTech, kBootMessages[(k + i) % 8], n, t - 92 * u - 20 * u * static_cast<float>(i), 12 * u,
           hud::kAlignLeft, accent, 0.9f + 0.02f * static_cast<float>(i));
  }
  if (in.params.faceStrip) drawFaceStrip(b, l + 26 * u, bo + 26 * u);
  b.setReserving(false);
}

}  // namespace spyglass
