// The vertex of a HUD quad: three attributes of four floats.
#pragma once

namespace hud {

struct HudVertex {
  float posUV[4];  ///< screen x, y (output pixels, origin bottom-left, y up); local u, v
  float a[4];      ///< UI: mode, width, height, param; text: char index, cap height px, corner x, corner y
  float b[4];      ///< straight colour r, g, b and opacity
};
static_assert(sizeof(HudVertex) == 48, "HudVertex is twelve floats");

/// The fourteen shapes of the UI shader.
enum UiMode {
  kModeFilled = 0,
  kModeOutline = 1,
  kModeCrosshair = 2,
  kModeBrackets = 3,
  kModeCircleLock = 4,
  kModePicture = 5,
  kModeGlitch = 6,
  kModeSparkle = 7,
  kModeFrame = 8,
  kModeBarcode = 9,
  kModeMeter = 10,
  kModeDashed = 11,
  kModeSweep = 12,
  kModeBlinkDot = 13,
};

/// Shapes drawn with a dark rim (uHalo): lines and small marks. Their quads are
/// grown by haloMargin on every side, local coordinates running from -margin.
inline bool hasHalo(int mode) {
  return mode == kModeOutline || mode == kModeCrosshair || mode == kModeBrackets || mode == kModeCircleLock ||
         mode == kModeFrame || mode == kModeMeter || mode == kModeDashed || mode == kModeBlinkDot;
}
/// Width of the rim around HUD lines and glyphs at a HUD unit: 1.5 units, at least a pixel.
inline float haloWidth(float unit) { return unit * 1.5f > 1.0f ? unit * 1.5f : 1.0f; }
/// How far a rimmed quad reaches past its shape: the rim and a pixel of soft edge.
inline float haloMargin(float unit) { return haloWidth(unit) + 1.0f; }

}  // namespace hud
