/*
 * Answers questions about a whole outline by looping over its edges, relying on edge direction for
 * both winding and orientation.
 */
#include "shape.h"

#include <algorithm>

namespace fontgen {

void Shape::bounds(double& l, double& b, double& r, double& t) const {
  // Starts inverted so the first edge replaces it; without edges the box stays inverted, with l
  // above r.
  l = b = 1e300;
  r = t = -1e300;
  for (const Contour& c : contours) {
    for (const EdgeSegment& e : c.edges) e.bounds(l, b, r, t);
  }
}

int Shape::winding(Vec2 p) const {
  int w = 0;
  for (const Contour& c : contours) {
    for (const EdgeSegment& e : c.edges) {
      double xs[2];
      int dirs[2];
      const int n = e.crossings(p.y, xs, dirs);
      for (int i = 0; i < n; ++i) {
        if (xs[i] > p.x) w += dirs[i];
      }
    }
  }
  return w;
}

void Shape::reverse() {
  for (Contour& c : contours) {
    // Edge order and endpoints must both flip, or consecutive edges would no longer join. A
    // curve's middle control point stays put.
    std::reverse(c.edges.begin(), c.edges.end());
    for (EdgeSegment& e : c.edges) {
      if (e.degree == 1) {
        std::swap(e.p[0], e.p[1]);
      } else {
        std::swap(e.p[0], e.p[2]);
      }
    }
  }
}

double Shape::orientationArea() const {
  // Shoelace over the control polygon: enough to tell the orientation.
  double area = 0;
  for (const Contour& c : contours) {
    for (const EdgeSegment& e : c.edges) {
      const Vec2 a = e.p[0], b = e.degree == 1 ? e.p[1] : e.p[2];
      if (e.degree == 2) {
        area += cross(a, e.p[1]) + cross(e.p[1], b);
      } else {
        area += cross(a, b);
      }
    }
  }
  // The clockwise unit square (0,0), (0,1), (1,1), (1,0) sums to -2 and returns 1.
  return -0.5 * area;  // clockwise (fill on the right) gives a positive value
}

}  // namespace fontgen
