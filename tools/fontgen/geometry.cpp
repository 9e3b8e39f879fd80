#include "geometry.h"

#include <algorithm>

namespace fontgen {

namespace {

int sgn(double v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

// Real roots of a x^2 + b x + c = 0.
int solveQuadratic(double x[2], double a, double b, double c) {
  if (std::fabs(a) < 1e-14) {
    if (std::fabs(b) < 1e-14) return 0;
    x[0] = -c / b;
    return 1;
  }
  double disc = b * b - 4 * a * c;
  if (disc > 0) {
    disc = std::sqrt(disc);
    x[0] = (-b + disc) / (2 * a);
    x[1] = (-b - disc) / (2 * a);
    return 2;
  }
  if (disc == 0) {
    x[0] = -b / (2 * a);
    return 1;
  }
  return 0;
}

// Real roots of a x^3 + b x^2 + c x + d = 0.
int solveCubic(double x[3], double a, double b, double c, double d) {
  if (std::fabs(a) < 1e-14) return solveQuadratic(x, b, c, d);
  b /= a;
  c /= a;
  d /= a;
  const double a2 = b * b;
  double q = (a2 - 3 * c) / 9;
  const double r = (b * (2 * a2 - 9 * c) + 27 * d) / 54;
  const double r2 = r * r;
  const double q3 = q * q * q;
  b /= 3;
  if (r2 < q3) {
    double t = r / std::sqrt(q3);
    t = std::max(-1.0, std::min(1.0, t));
    t = std::acos(t);
    q = -2 * std::sqrt(q);
    x[0] = q * std::cos(t / 3) - b;
    x[1] = q * std::cos((t + 2 * M_PI) / 3) - b;
    x[2] = q * std::cos((t - 2 * M_PI) / 3) - b;
    return 3;
  }
  double A = -std::cbrt(std::fabs(r) + std::sqrt(r2 - q3));
  if (r < 0) A = -A;
  const double B = A == 0 ? 0 : q / A;
  x[0] = (A + B) - b;
  x[1] = -0.5 * (A + B) - b;
  x[2] = 0.5 * std::sqrt(3.0) * (A - B);
  if (std::fabs(x[2]) < 1e-14) return 2;
  return 1;
}

// The fill lies on the right of an edge's direction: +1 for a point on that
// side (inside), -1 on the left; a point on the line counts as inside.
double sideSign(Vec2 dir, Vec2 fromSegmentToPoint) {
  const int s = sgn(cross(dir, fromSegmentToPoint));
  return s > 0 ? -1.0 : 1.0;
}

}  // namespace

Vec2 EdgeSegment::point(double t) const {
  if (degree == 1) return lerp(p[0], p[1], t);
  return lerp(lerp(p[0], p[1], t), lerp(p[1], p[2], t), t);
}

Vec2 EdgeSegment::direction(double t) const {
  if (degree == 1) return p[1] - p[0];
  Vec2 d = lerp(p[1] - p[0], p[2] - p[1], t);
  if (d.x == 0 && d.y == 0) return p[2] - p[0];
  return d;
}

SignedDistance EdgeSegment::signedDistance(Vec2 origin, double& param) const {
  SignedDistance out;
  if (degree == 1) {
    const Vec2 aq = origin - p[0];
    const Vec2 ab = p[1] - p[0];
    const double len2 = dot(ab, ab);
    param = len2 > 0 ? dot(aq, ab) / len2 : 0;
    const Vec2 eq = (param > 0.5 ? p[1] : p[0]) - origin;
    const double endpointDistance = eq.length();
    if (param > 0 && param < 1) {
      const Vec2 n = Vec2(ab.y, -ab.x).normalized();  // right-hand normal: towards the fill
      const double ortho = dot(n, aq);
      if (std::fabs(ortho) < endpointDistance) {
        out.distance = ortho;
        out.dot = 0;
        return out;
      }
    }
    out.distance = sideSign(ab, origin - (param > 0.5 ? p[1] : p[0])) * endpointDistance;
    out.dot = std::fabs(dot(ab.normalized(), eq.normalized()));
    return out;
  }
  const Vec2 qa = p[0] - origin;
  const Vec2 ab = p[1] - p[0];
  const Vec2 br = p[2] - p[1] - ab;
  const double a = dot(br, br);
  const double b = 3 * dot(ab, br);
  const double c = 2 * dot(ab, ab) + dot(qa, br);
  const double d = dot(qa, ab);
  double roots[3];
  const int n = solveCubic(roots, a, b, c, d);

  Vec2 epDir = direction(0);
  double minDistance = sideSign(epDir, origin - p[0]) * qa.length();
  param = -dot(qa, epDir) / dot(epDir, epDir);
  {
    epDir = direction(1);
    const double distance = (p[2] - origin).length();
    if (distance < std::fabs(minDistance)) {
      minDistance = sideSign(epDir, origin - p[2]) * distance;
      param = dot(origin - p[1], epDir) / dot(epDir, epDir);
    }
  }
  for (int i = 0; i < n; ++i) {
    if (roots[i] > 0 && roots[i] < 1) {
      const Vec2 qe = qa + ab * (2 * roots[i]) + br * (roots[i] * roots[i]);
      const double distance = qe.length();
      if (distance <= std::fabs(minDistance)) {
        minDistance = sideSign(direction(roots[i]), qe * -1.0) * distance;
        param = roots[i];
      }
    }
  }
  out.distance = minDistance;
  if (param >= 0 && param <= 1) {
    out.dot = 0;
  } else if (param < 0.5) {
    out.dot = std::fabs(dot(direction(0).normalized(), qa.normalized()));
  } else {
    out.dot = std::fabs(dot(direction(1).normalized(), (p[2] - origin).normalized()));
  }
  return out;
}

void EdgeSegment::toPseudoDistance(SignedDistance& d, Vec2 origin, double param) const {
  if (param < 0) {
    const Vec2 dir = direction(0).normalized();
    const Vec2 aq = origin - p[0];
    if (dot(aq, dir) < 0) {
      const double pseudo = -cross(dir, aq);  // right-hand side positive
      if (std::fabs(pseudo) <= std::fabs(d.distance)) {
        d.distance = pseudo;
        d.dot = 0;
      }
    }
  } else if (param > 1) {
    const Vec2 dir = direction(1).normalized();
    const Vec2 end = degree == 1 ? p[1] : p[2];
    const Vec2 bq = origin - end;
    if (dot(bq, dir) > 0) {
      const double pseudo = -cross(dir, bq);
      if (std::fabs(pseudo) <= std::fabs(d.distance)) {
        d.distance = pseudo;
        d.dot = 0;
      }
    }
  }
}

int EdgeSegment::crossings(double y, double xs[2], int dirs[2]) const {
  if (degree == 1) {
    const double y0 = p[0].y, y1 = p[1].y;
    // Half-open in y so that a vertex shared by two edges counts once.
    if ((y0 <= y && y < y1) || (y1 <= y && y < y0)) {
      const double t = (y - y0) / (y1 - y0);
      xs[0] = p[0].x + (p[1].x - p[0].x) * t;
      dirs[0] = y1 > y0 ? 1 : -1;
      return 1;
    }
    return 0;
  }
  // y(t) = (p0 - 2p1 + p2) t^2 + 2 (p1 - p0) t + p0, cut at its turn in y
  // into pieces that each run one way, and each piece crossed by the
  // half-open rule in y, as a line is: exact at the end points, where the
  // rule in t would count a vertex twice or not at all when rounding puts a
  // root a hair beyond it.
  const double a = p[0].y - 2 * p[1].y + p[2].y;
  const double b = 2 * (p[1].y - p[0].y);
  double cuts[3] = {0.0, 1.0, 1.0};
  double ys[3] = {p[0].y, p[2].y, p[2].y};
  int pieces = 1;
  if (a != 0) {
    const double turn = -b / (2 * a);
    if (turn > 0 && turn < 1) {
      cuts[1] = turn;
      ys[1] = point(turn).y;
      pieces = 2;
    }
  }
  int count = 0;
  for (int k = 0; k < pieces; ++k) {
    const double ya = ys[k], yb = ys[k + 1], ta = cuts[k], tb = cuts[k + 1];
    if (!((ya <= y && y < yb) || (yb <= y && y < ya))) continue;
    // The root inside this piece (the curve is monotone here: there is one).
    double t[2];
    const int n = solveQuadratic(t, a, b, p[0].y - y);
    double best = ya == y ? ta : 0.5 * (ta + tb);
    double bestMiss = 1e300;
    for (int i = 0; i < n; ++i) {
      const double miss = t[i] < ta ? ta - t[i] : (t[i] > tb ? t[i] - tb : 0.0);
      if (miss < bestMiss) {
        bestMiss = miss;
        best = std::min(std::max(t[i], ta), tb);
      }
    }
    xs[count] = point(best).x;
    dirs[count] = yb > ya ? 1 : -1;
    ++count;
  }
  return count;
}

void EdgeSegment::split(EdgeSegment& a, EdgeSegment& b, EdgeSegment& c) const {
  a = b = c = *this;
  if (degree == 1) {
    const Vec2 m1 = point(1.0 / 3), m2 = point(2.0 / 3);
    a.p[0] = p[0];
    a.p[1] = m1;
    b.p[0] = m1;
    b.p[1] = m2;
    c.p[0] = m2;
    c.p[1] = p[1];
    return;
  }
  a.p[0] = p[0];
  a.p[1] = lerp(p[0], p[1], 1.0 / 3);
  a.p[2] = point(1.0 / 3);
  b.p[0] = point(1.0 / 3);
  b.p[1] = point(1.0 / 3) + direction(1.0 / 3) * (1.0 / 3);  // B(t0) + (t1 - t0) / 2 * B'(t0); direction = B' / 2
  b.p[2] = point(2.0 / 3);
  c.p[0] = point(2.0 / 3);
  c.p[1] = lerp(p[1], p[2], 2.0 / 3);
  c.p[2] = p[2];
}

void EdgeSegment::bounds(double& l, double& b, double& r, double& t) const {
  auto add = [&](Vec2 v) {
    l = std::min(l, v.x);
    b = std::min(b, v.y);
    r = std::max(r, v.x);
    t = std::max(t, v.y);
  };
  add(p[0]);
  add(degree == 1 ? p[1] : p[2]);
  if (degree == 2) {
    // Extremes of the quadratic in x and y.
    for (int axis = 0; axis < 2; ++axis) {
      const double a0 = axis ? p[0].y : p[0].x, a1 = axis ? p[1].y : p[1].x, a2 = axis ? p[2].y : p[2].x;
      const double den = a0 - 2 * a1 + a2;
      if (den != 0) {
        const double tt = (a0 - a1) / den;
        if (tt > 0 && tt < 1) add(point(tt));
      }
    }
  }
}

}  // namespace fontgen
