// The constant table of camera looks. Row order is the option order of the
// "Camera Look" parameter.
#pragma once

namespace spyglass {

struct Rgb {
  float r, g, b;
};

struct CameraLook {
  const char* name;  ///< option text the host shows
  int kind;          ///< 0 three-colour ramp, 1 thermal palette, 2 natural colours (uKind)
  Rgb c0;            ///< ramp colour of dark tones (uC0)
  Rgb c1;            ///< ramp colour of middle tones and bloom tint (uC1)
  Rgb c2;            ///< ramp colour of bright tones (uC2)
  Rgb accent;        ///< HUD accent colour
};

constexpr int kCameraLookCount = 8;
/// The option index that switches pixelation on.
constexpr int kHackerPixelLook = 6;

extern const CameraLook kCameraLooks[kCameraLookCount];

}  // namespace spyglass
