// The vertex of a HUD quad: three attributes of four floats.
#pragma once

namespace hud {

struct HudVertex {
  float posUV[4];  ///< screen x, y (output pixels, origin bottom-left, y up); local u, v
  float a[4];      ///< UI: mode, width, height, param; text: char index, 0, corner x, corner y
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

}  // namespace hud
