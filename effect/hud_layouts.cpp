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

void drawClassicFrame(HudBuilder& builder) {
  const HudInput& in = builder.in;
  const float unit = in.unit;
  const double T = in.effectTime;
  const float left = in.hudRect.left, bottom = in.hudRect.bottom, right = in.hudRect.right, top = in.hudRect.top;
  const float inset = left + 28 * unit, topRow = top - 34 * unit;
  const Rgb& accent = in.accent;
  const std::tm& now = in.wallClock;
  char buffer[96];

  builder.quad(left, bottom, right, top, hud::kModeFrame, std::max(2 * unit, 1.0f), accent, 0.9f);
  builder.out.frameLine = in.hudRect;
  builder.setReserving(true);
  builder.quad(inset, top - 33 * unit, inset + 12 * unit, top - 21 * unit, hud::kModeBlinkDot, 1, {1.0f, 0.15f, 0.12f},
               1);
  builder.platedText(HudFont::Orbitron, "REC", inset + 20 * unit, topRow, 16 * unit, hud::kAlignLeft, accent, 0.95f);
  // The camera's name and the status share the top row: each keeps to its
  // half, 2 em apart at the least (their plates and glyph edges within the
  // 40u between the halves), shrunk to 10u, then cut with "...".
  const float mid = (left + right) / 2;
  builder.platedTextIn(HudFont::Orbitron, in.params.cameraName, inset + 84 * unit, topRow, 16 * unit, 10 * unit,
                       mid - 20 * unit - (inset + 84 * unit), hud::kAlignLeft, accent, 0.95f);
  std::snprintf(buffer, sizeof buffer, "%04d.%02d.%02d  %02d:%02d:%02d", now.tm_year + 1900, now.tm_mon + 1,
                now.tm_mday, now.tm_hour, now.tm_min, now.tm_sec);
  builder.platedText(HudFont::ShareTech, buffer, inset, topRow - 24 * unit, 12 * unit, hud::kAlignLeft, accent, 0.95f);
  builder.quad(inset, topRow - 36 * unit, inset + 230 * unit, topRow - 34 * unit, hud::kModeDashed, 1, accent, 0.7f);
  builder.platedTextIn(HudFont::Orbitron, in.params.statusText, right - 28 * unit, topRow, 16 * unit, 10 * unit,
                       right - 28 * unit - (mid + 20 * unit), hud::kAlignRight, accent, 0.95f);
  std::snprintf(buffer, sizeof buffer, "CH 04   %02d TARGETS   ISO 3200", in.visibleCount);
  builder.platedText(HudFont::ShareTech, buffer, right - 28 * unit, topRow - 24 * unit, 12 * unit, hud::kAlignRight,
                     accent, 0.95f);
  const float level = static_cast<float>(0.55 + 0.35 * std::sin(2.3 * T) * std::sin(0.7 * T + 1.0));
  builder.quad(left + 14 * unit, bottom + 0.3f * (top - bottom), left + 24 * unit, bottom + 0.7f * (top - bottom),
               hud::kModeMeter, level, accent, 0.85f);
  builder.platedText(HudFont::ShareTech, "ZOOM 2.4X   EXP +0.7   FOCUS AUTO", inset, bottom + 20 * unit, 12 * unit,
                     hud::kAlignLeft, accent, 0.95f);
  if (in.trackCount == 0) {
    std::snprintf(buffer, sizeof buffer, "LOCK ---");
  } else {
    std::snprintf(buffer, sizeof buffer, "LOCK X %.3f  Y %.3f", static_cast<double>(in.tracks[0].cx),
                  static_cast<double>(in.tracks[0].cy));
  }
  builder.platedText(HudFont::ShareTech, buffer, right - 28 * unit, bottom + 20 * unit, 12 * unit, hud::kAlignRight,
                     accent, 0.95f);
  // The strip sits above the lens read-out: its captions (16u below the cells)
  // end 8u above the read-out's cap height.
  if (in.params.faceStrip) drawFaceStrip(builder, left + 40 * unit, bottom + 60 * unit);
  builder.setReserving(false);
}

void drawBigClock(HudBuilder& builder) {
  const HudInput& in = builder.in;
  const float unit = in.unit;
  const double T = in.effectTime;
  const float left = in.hudRect.left, bottom = in.hudRect.bottom, right = in.hudRect.right, top = in.hudRect.top;
  const float inset = left + 26 * unit;
  const Rgb& accent = in.accent;
  const std::tm& now = in.wallClock;
  char buffer[32];

  builder.quad(left, bottom, right, top, hud::kModeOutline, std::max(2 * unit, 1.0f), accent, 0.85f);
  builder.out.frameLine = in.hudRect;
  builder.setReserving(true);
  std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", now.tm_hour, now.tm_min, now.tm_sec);
  // The camera's name ends before the clock (its widest, "00:00:00"), the
  // status within the frame's width.
  const Rect clock = builder.textRect(HudFont::Orbitron, "00:00:00", right - 26 * unit, top - 82 * unit, 56 * unit,
                                      hud::kAlignRight, 0.04f);
  const float clockLeft = clock.left <= clock.right ? clock.left - 12 * unit : right - 26 * unit;
  builder.platedTextIn(HudFont::Orbitron, in.params.cameraName, inset, top - 48 * unit, 22 * unit, 13 * unit,
                       clockLeft - inset, hud::kAlignLeft, accent, 0.95f);
  builder.quad(inset, top - 62 * unit, inset + 300 * unit, top - 60 * unit, hud::kModeDashed, 1, accent, 0.7f);
  builder.platedText(HudFont::Orbitron, buffer, right - 26 * unit, top - 82 * unit, 56 * unit, hud::kAlignRight, accent,
                     0.95f, 0.04f);
  builder.platedTextIn(HudFont::ShareTech, in.params.statusText, right - 26 * unit, top - 108 * unit, 13 * unit,
                       9 * unit, right - 26 * unit - inset, hud::kAlignRight, accent, 0.95f);
  const int k = static_cast<int>(std::fmod(1.5 * T, 8.0));
  for (int i = 0; i < 6; ++i) {
    builder.platedText(HudFont::ShareTech, kBootMessages[(k + i) % 8], inset,
                       top - 92 * unit - 20 * unit * static_cast<float>(i), 12 * unit, hud::kAlignLeft, accent,
                       0.9f + 0.02f * static_cast<float>(i));
  }
  if (in.params.faceStrip) drawFaceStrip(builder, left + 26 * unit, bottom + 26 * unit);
  builder.setReserving(false);
}

}  // namespace spyglass
