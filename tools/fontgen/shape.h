// A glyph outline: closed contours of edge segments, the fill on the right of
// every edge's direction (TrueType orientation), nonzero winding.
#pragma once

#include "geometry.h"

#include <vector>

namespace fontgen {

struct Contour {
  std::vector<EdgeSegment> edges;
};

struct Shape {
  std::vector<Contour> contours;

  bool empty() const { return contours.empty(); }
  void bounds(double& l, double& b, double& r, double& t) const;
  /// Winding number at a point (nonzero means inside): crossings of a ray to +x.
  int winding(Vec2 p) const;
  /// Reverses every contour (to turn fill-on-the-left outlines into fill-on-the-right).
  void reverse();
  /// Signed area (positive for fill on the right, i.e. clockwise outer contours).
  double orientationArea() const;
};

}  // namespace fontgen
