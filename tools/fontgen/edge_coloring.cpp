#include "edge_coloring.h"

#include <cmath>
#include <vector>

namespace fontgen {

namespace {

bool isCorner(Vec2 a, Vec2 b, double crossThreshold) {
  return dot(a, b) <= 0 || std::fabs(cross(a, b)) > crossThreshold;
}

}  // namespace

void colorEdges(Shape& shape, double angleThreshold) {
  const double crossThreshold = std::sin(angleThreshold);
  for (Contour& contour : shape.contours) {
    std::vector<EdgeSegment>& edges = contour.edges;
    if (edges.empty()) continue;
    std::vector<int> corners;
    Vec2 prev = edges.back().direction(1).normalized();
    for (size_t i = 0; i < edges.size(); ++i) {
      const Vec2 cur = edges[i].direction(0).normalized();
      if (isCorner(prev, cur, crossThreshold)) corners.push_back(static_cast<int>(i));
      prev = edges[i].direction(1).normalized();
    }

    if (corners.empty()) {  // smooth contour: one spline, all channels
      for (EdgeSegment& e : edges) e.color = kWhite;
      continue;
    }

    if (corners.size() == 1) {
      // A teardrop: three splines from the corner around, so that the corner
      // sees two colours sharing one channel. Too few edges are split in thirds.
      if (edges.size() < 3) {
        std::vector<EdgeSegment> split;
        for (const EdgeSegment& e : edges) {
          EdgeSegment a, b, c;
          e.split(a, b, c);
          split.push_back(a);
          split.push_back(b);
          split.push_back(c);
        }
        const int corner = corners[0] * 3;
        edges = std::move(split);
        corners[0] = corner;
      }
      const int m = static_cast<int>(edges.size());
      const int colors[3] = {kMagenta, kWhite, kYellow};
      for (int i = 0; i < m; ++i) {
        const int third = i * 3 / m;
        edges[static_cast<size_t>((corners[0] + i) % m)].color = colors[third];
      }
      continue;
    }

    // Several corners: the splines between them cycle through cyan, magenta and
    // yellow; the last one must differ from the first too.
    const int cycle[3] = {kCyan, kMagenta, kYellow};
    const int splines = static_cast<int>(corners.size());
    const int m = static_cast<int>(edges.size());
    for (int s = 0; s < splines; ++s) {
      // With splines % 3 == 1 the cycle would end on the first spline's cyan;
      // that last spline follows a yellow one, so it takes magenta.
      const int color = (s == splines - 1 && splines % 3 == 1) ? kMagenta : cycle[s % 3];
      const int start = corners[static_cast<size_t>(s)];
      const int end = corners[static_cast<size_t>((s + 1) % splines)];
      int i = start;
      do {
        edges[static_cast<size_t>(i)].color = color;
        i = (i + 1) % m;
      } while (i != end);
    }
  }
}

}  // namespace fontgen
