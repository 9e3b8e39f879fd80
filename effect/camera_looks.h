// The table of camera looks: one row a look, read by the "Camera Look"
// parameter (row order is its option order), the composite and the HUD.
// A new look is one row here, and its colours' code in the composite if its
// kind is new.
#pragma once

namespace spyglass {

struct Rgb {
  float r, g, b;
};

/// How the composite colours the picture (the shader's uKind).
enum class LookKind : int {
  Ramp = 0,     ///< three colours by brightness (c0, c1, c2)
  Thermal = 1,  ///< the thermal palette; its bloom also warms the picture
  Natural = 2,  ///< the input's own colours, slightly desaturated
};
constexpr int kLookKinds = 3;

struct CameraLook {
  const char* name;  ///< option text the host shows
  LookKind kind;
  bool pixelate;     ///< drawn in square cells, 160 from bottom to top
  Rgb c0;            ///< ramp colour of dark tones (uC0)
  Rgb c1;            ///< ramp colour of middle tones and bloom tint (uC1)
  Rgb c2;            ///< ramp colour of bright tones (uC2)
  Rgb accent;        ///< HUD accent colour

  /// Whether the look's colours read the bloom even without "Glow".
  bool colourReadsBloom() const { return kind == LookKind::Thermal; }
};

constexpr int kCameraLookCount = 8;
extern const CameraLook kCameraLooks[kCameraLookCount];

/// The row of an option index, clamped to the table.
const CameraLook& cameraLookOf(int index);

/// The colour a look gives the picture's middle tones (a ramp's c1, the
/// thermal palette's red); false for a look of the picture's own colours.
bool middleToneOf(const CameraLook& look, Rgb& out);

}  // namespace spyglass
