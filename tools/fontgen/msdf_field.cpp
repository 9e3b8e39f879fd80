/*
 * Turns a glyph outline into a four-channel distance texture in three passes over one Field.
 * generateField fills it, correctErrors overwrites unreliable colour channels with the fourth, and
 * encodeField maps the floats to bytes. Values stay in pixels until encoding, positive inside the
 * fill. Correction must run before encoding, since it reads the float signs, and both need the
 * same range for the clash test to match the stored values.
 */
#include "msdf_field.h"

#include <algorithm>
#include <cmath>

namespace fontgen {

namespace {

constexpr double kBoundaryEps = 1e-5;  // em: how far beside an edge the winding is probed

struct FlatEdge {
  const EdgeSegment* edge;
};

double median3(double a, double b, double c) { return std::max(std::min(a, b), std::min(std::max(a, b), c)); }

// Is the nearest point of an edge (at `param`) on the outline of the union?
bool onBoundary(const Shape& shape, const EdgeSegment& e, double param) {
  // A parameter outside 0 to 1 is pulled back to the edge's end, so the probe starts on the real
  // edge.
  const double t = std::clamp(param, 0.0, 1.0);
  const Vec2 q = e.point(t);
  const Vec2 d = e.direction(t).normalized();
  const Vec2 n(d.y, -d.x);  // towards the fill
  const bool inside = shape.winding(q + n * kBoundaryEps) != 0;
  const bool outside = shape.winding(q - n * kBoundaryEps) != 0;
  // An edge of the union has fill on exactly one side. Windings of 1 and 0 pass, while 2 and 1
  // mean the edge is buried in another contour.
  return inside != outside;
}

struct Candidate {
  SignedDistance distance;
  double param;
  int edge;
};

}  // namespace

bool hasOverlaps(const Shape& shape) {
  for (const Contour& c : shape.contours) {
    for (const EdgeSegment& e : c.edges) {
      // Each edge is probed once, at its midpoint, and a probe walks the whole outline twice, so
      // the cost grows with the square of the edge count.
      if (!onBoundary(shape, e, 0.5)) return true;
    }
  }
  return false;
}

void generateField(const Shape& shape, const FieldGeometry& g, Field& field) {
  field.width = g.width;
  field.height = g.height;
  field.values.assign(static_cast<size_t>(g.width) * g.height * 4, 0.0f);
  std::vector<const EdgeSegment*> edges;
  for (const Contour& c : shape.contours) {
    for (const EdgeSegment& e : c.edges) edges.push_back(&e);
  }
  if (edges.empty()) {
    // With no outline everything is outside; -range encodes to byte 0, as 0.5 - 1 clamps to 0.
    for (size_t i = 0; i < field.values.size(); ++i) field.values[i] = static_cast<float>(-g.range);
    return;
  }
  const bool overlaps = hasOverlaps(shape);
  std::vector<Candidate> candidates(edges.size());
  std::vector<int> order(edges.size());

  for (int y = 0; y < g.height; ++y) {
    // Samples the texel centre in em: with bottom -2 and scale 48, row 0 gives -1.5 / 48 =
    // -0.03125.
    const double py = (y + 0.5 + g.bottom) / g.scale;
    // Crossings of this row with the outline, for the inside test of every texel.
    std::vector<std::pair<double, int>> crossings;
    for (const EdgeSegment* e : edges) {
      double xs[2];
      int dirs[2];
      const int n = e->crossings(py, xs, dirs);
      for (int i = 0; i < n; ++i) crossings.emplace_back(xs[i], dirs[i]);
    }
    for (int x = 0; x < g.width; ++x) {
      const Vec2 p((x + 0.5 + g.left) / g.scale, py);
      int winding = 0;
      for (const auto& c : crossings) {
        if (c.first > p.x) winding += c.second;
      }
      for (size_t i = 0; i < edges.size(); ++i) {
        candidates[i].distance = edges[i]->signedDistance(p, candidates[i].param);
        candidates[i].edge = static_cast<int>(i);
        order[i] = static_cast<int>(i);
      }
      // Nearest first, the slots fill early and farther edges are skipped without a costly
      // boundary probe. Without overlaps that probe is free, so index order will do. Equal
      // distances go to the lower index either way.
      if (overlaps) {
        std::sort(order.begin(), order.end(), [&](int a, int b) {
          if (candidates[static_cast<size_t>(a)].distance < candidates[static_cast<size_t>(b)].distance) return true;
          if (candidates[static_cast<size_t>(b)].distance < candidates[static_cast<size_t>(a)].distance) return false;
          return a < b;
        });
      }
      // The nearest edge overall and per channel, counting only boundary points.
      int bestAll = -1, best[3] = {-1, -1, -1};
      std::vector<signed char> boundary(edges.size(), -1);  // -1 unknown
      auto isBoundary = [&](int i) {
        if (!overlaps) return true;
        signed char& b = boundary[static_cast<size_t>(i)];
        if (b < 0) b = onBoundary(shape, *edges[static_cast<size_t>(i)], candidates[static_cast<size_t>(i)].param) ? 1 : 0;
        return b == 1;
      };
      auto better = [&](int i, int current) {
        return current < 0 || candidates[static_cast<size_t>(i)].distance < candidates[static_cast<size_t>(current)].distance;
      };
      for (size_t k = 0; k < order.size(); ++k) {
        const int i = order[k];
        const int color = edges[static_cast<size_t>(i)]->color;
        // Colour bits 1, 2 and 4 select channels 0, 1 and 2, so colour 3 competes in the first
        // two. This cheap test comes before isBoundary, which may compute two windings.
        const bool wanted = better(i, bestAll) || (color & 1 && better(i, best[0])) ||
                            (color & 2 && better(i, best[1])) || (color & 4 && better(i, best[2]));
        if (!wanted || !isBoundary(i)) continue;
        if (better(i, bestAll)) bestAll = i;
        for (int ch = 0; ch < 3; ++ch) {
          if ((color >> ch & 1) && better(i, best[ch])) best[ch] = i;
        }
      }
      float* out = field.at(x, y);
      for (int ch = 0; ch < 3; ++ch) {
        // No usable edge has this channel's colour, so it saturates on the side given by the
        // winding.
        if (best[ch] < 0) {
          out[ch] = static_cast<float>(winding != 0 ? g.range : -g.range);
          continue;
        }
        const Candidate& c = candidates[static_cast<size_t>(best[ch])];
        SignedDistance d = c.distance;
        // Edges compete by their plain distance and only the winner is converted, on a copy,
        // because the fourth channel may still need the unconverted value.
        edges[static_cast<size_t>(best[ch])]->toPseudoDistance(d, p, c.param);
        out[ch] = static_cast<float>(d.distance * g.scale);
      }
      // The sign comes from the winding rather than from the edge, which keeps this channel usable
      // as the reference in correctErrors. The cap bounds the 1e9 placeholder.
      const double trueDistance = bestAll >= 0 ? std::fabs(candidates[static_cast<size_t>(bestAll)].distance.distance) : 1e9;
      out[3] = static_cast<float>((winding != 0 ? 1.0 : -1.0) * std::min(trueDistance * g.scale, 1e6));
    }
  }
}

int correctErrors(Field& field, const FieldGeometry& g) {
  const int w = field.width, h = field.height;
  // Texels are only marked during the scans; rewriting them at once would change the neighbours
  // that later clash tests read.
  std::vector<unsigned char> fix(static_cast<size_t>(w) * h, 0);
  auto norm = [&](float d) { return std::clamp(0.5 + d / g.range, 0.0, 1.0); };
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const float* v = field.at(x, y);
      // A median of 0.8 against a true distance of -0.9 gets marked, but against -0.4 it does not,
      // being within half a pixel of the outline.
      const double med = median3(v[0], v[1], v[2]);
      // The median must stand on the same side of the outline as the true distance.
      if ((med > 0) != (v[3] > 0) && std::fabs(v[3]) > 0.5) fix[static_cast<size_t>(y) * w + x] = 1;
    }
  }
  // Clashes: between two neighbours whose medians agree in side, the bilinear
  // mix of the channels must not cross the outline.
  auto clash = [&](const float* a, const float* b) {
    const double ma = median3(norm(a[0]), norm(a[1]), norm(a[2])) - 0.5;
    const double mb = median3(norm(b[0]), norm(b[1]), norm(b[2])) - 0.5;
    // Medians on different sides have a real outline between them, so a crossing is expected.
    if ((ma > 0) != (mb > 0)) return false;
    for (double t : {0.25, 0.5, 0.75}) {
      double c[3];
      // Channels (0.9, 0.6, 0) and (0, 0.6, 0.9) both have median 0.6, yet halfway they mix to
      // (0.45, 0.6, 0.45) with median 0.45, a false edge.
      for (int k = 0; k < 3; ++k) c[k] = norm(a[k]) + (norm(b[k]) - norm(a[k])) * t;
      const double m = median3(c[0], c[1], c[2]) - 0.5;
      if ((m > 0) != (ma > 0) && std::fabs(m) > 1e-6) return true;
    }
    return false;
  };
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const float* v = field.at(x, y);
      // Looking only right and up tests each adjacent pair once, and a clash marks both texels.
      if (x + 1 < w && clash(v, field.at(x + 1, y))) {
        fix[static_cast<size_t>(y) * w + x] = fix[static_cast<size_t>(y) * w + x + 1] = 1;
      }
      if (y + 1 < h && clash(v, field.at(x, y + 1))) {
        fix[static_cast<size_t>(y) * w + x] = fix[static_cast<size_t>(y + 1) * w + x] = 1;
      }
    }
  }
  int fixed = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      if (!fix[static_cast<size_t>(y) * w + x]) continue;
      float* v = field.at(x, y);
      // Three equal channels make the median the true distance, at the price of corner sharpness
      // here.
      v[0] = v[1] = v[2] = v[3];
      ++fixed;
    }
  }
  return fixed;
}

void encodeField(const Field& field, double range, std::vector<std::uint8_t>& rgba) {
  rgba.resize(field.values.size());
  for (size_t i = 0; i < field.values.size(); ++i) {
    // With range 8, a distance of 0 gives 127.5 and rounds to 128, 2 gives 191, and anything from
    // 4 up gives 255.
    const double v = std::clamp(0.5 + field.values[i] / range, 0.0, 1.0);
    rgba[i] = static_cast<std::uint8_t>(std::lround(v * 255.0));
  }
}

}  // namespace fontgen
