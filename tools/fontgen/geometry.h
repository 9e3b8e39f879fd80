// Outline geometry of the font generator: points, linear and quadratic edge
// segments, and the distance of a point to a segment. Coordinates in em, y up.
#pragma once

#include <cmath>

namespace fontgen {

struct Vec2 {
  double x = 0, y = 0;
  Vec2() = default;
  Vec2(double x_, double y_) : x(x_), y(y_) {}
  Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
  Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
  Vec2 operator*(double s) const { return {x * s, y * s}; }
  double length() const { return std::sqrt(x * x + y * y); }
  Vec2 normalized() const {
    const double l = length();
    return l > 0 ? Vec2(x / l, y / l) : Vec2(0, 1);
  }
};

inline double dot(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }
inline double cross(Vec2 a, Vec2 b) { return a.x * b.y - a.y * b.x; }
inline Vec2 lerp(Vec2 a, Vec2 b, double t) { return a + (b - a) * t; }

/// Channel bits of an edge's colour.
enum EdgeColor : int { kBlack = 0, kRed = 1, kGreen = 2, kYellow = 3, kBlue = 4, kMagenta = 5, kCyan = 6, kWhite = 7 };

/// A distance with its tie-breaker: |distance| first, then how obliquely the
/// point sees the segment's end (smaller `dot` is more perpendicular, better).
struct SignedDistance {
  double distance = -1e240;  ///< negative outside, positive inside (fill on the right of the direction)
  double dot = 1;
  bool operator<(const SignedDistance& o) const {
    const double a = std::fabs(distance), b = std::fabs(o.distance);
    return a < b || (a == b && dot < o.dot);
  }
};

/// A linear (2 points) or quadratic (3 points) edge.
struct EdgeSegment {
  int degree = 1;  ///< 1 linear, 2 quadratic
  Vec2 p[3];
  int color = kWhite;

  Vec2 point(double t) const;
  /// Tangent direction (not normalised) at t.
  Vec2 direction(double t) const;
  /// Signed distance from `origin` to the segment and the parameter of the nearest point.
  SignedDistance signedDistance(Vec2 origin, double& param) const;
  /// Turns a distance whose nearest point is an end of the segment into the
  /// distance to the segment's tangent line there, when that is nearer.
  void toPseudoDistance(SignedDistance& d, Vec2 origin, double param) const;
  /// Crossings with the horizontal line at y: x positions and directions (+1 up, -1 down).
  int crossings(double y, double xs[2], int dirs[2]) const;
  void split(EdgeSegment& a, EdgeSegment& b, EdgeSegment& c) const;  ///< into thirds
  void bounds(double& l, double& b, double& r, double& t) const;
};

}  // namespace fontgen
