// A per-frame list of screen-space quads, six vertices each, on the CPU only.
// Reset every frame with clear(); the storage keeps its capacity.
#pragma once

#include "hud/hud_vertex.h"

#include <vector>

namespace hud {

struct QuadList {
  std::vector<HudVertex> vertices;  ///< this frame's quads, six vertices each

  /// Empties the list; the storage stays.
  void clear() { vertices.clear(); }
  int vertexCount() const { return static_cast<int>(vertices.size()); }

  /// Adds an axis-aligned quad: screen rectangle (x0, y0)-(x1, y1), local or
  /// texture coordinates (s0, t0)-(s1, t1), and the aA and aB values of all corners.
  void addQuad(float x0, float y0, float x1, float y1, float s0, float t0, float s1, float t1, const float a[4],
               const float b[4]);
  /// Adds a quad from four corners p0..p3 (bottom-left, bottom-right, top-right,
  /// top-left); aA = (a2[0], a2[1], corner x, corner y); null a2 or b mean zeros.
  void addCornerQuad(const float p0[2], const float p1[2], const float p2[2], const float p3[2], float s0, float t0,
                     float s1, float t1, const float* a2, const float* b);
};

}  // namespace hud
