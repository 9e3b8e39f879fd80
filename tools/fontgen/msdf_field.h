// Multi-channel signed distance field of one glyph: per-channel pseudo-distance
// to the nearest edge of that channel's colour in RGB, the true signed distance
// in alpha, and an error-correction pass. Overlapping contours are handled by
// measuring only to points on the boundary of the union (nonzero winding).
#pragma once

#include "shape.h"

#include <cstdint>
#include <vector>

namespace fontgen {

struct FieldGeometry {
  int width = 0, height = 0;   ///< texels
  int left = 0, bottom = 0;    ///< pixel position of the cell's corner relative to the glyph origin
  double scale = 48;           ///< pixels per em
  double range = 8;            ///< distance range in pixels: 0 and 1 lie range / 2 outside and inside
};

/// Signed distances in pixels, four per texel (r, g, b, true), rows bottom-up.
struct Field {
  int width = 0, height = 0;
  std::vector<float> values;
  float* at(int x, int y) { return &values[(static_cast<size_t>(y) * width + x) * 4]; }
  const float* at(int x, int y) const { return &values[(static_cast<size_t>(y) * width + x) * 4]; }
};

/// Computes the field of a coloured shape.
void generateField(const Shape& shape, const FieldGeometry& g, Field& field);

/// Replaces the RGB of texels whose median disagrees with the true distance or
/// would interpolate into a false edge with a neighbour, by the true distance.
/// Returns the number of texels corrected.
int correctErrors(Field& field, const FieldGeometry& g);

/// Encodes distances as bytes: 0.5 + d / range, clamped, rounded; rows stay bottom-up.
void encodeField(const Field& field, double range, std::vector<std::uint8_t>& rgba);

/// True when two of the shape's contours overlap (some edge runs inside another contour).
bool hasOverlaps(const Shape& shape);

}  // namespace fontgen
