// One per-frame list of screen-space quads with its GPU buffer, drawn with one
// draw call. The CPU list is reset every frame and keeps its capacity; the GPU
// store only grows (at least 64 KiB) and is orphaned on every upload.
#pragma once

#include "hud/hud_vertex.h"

#include <cstdint>
#include <vector>

namespace hud {

class HudBatch {
 public:
  std::vector<HudVertex> vertices;  ///< this frame's quads, six vertices each
  unsigned vertexArray = 0;         ///< attributes 0..2 into vertexBuffer; 0 until create
  unsigned vertexBuffer = 0;        ///< GL_ARRAY_BUFFER, GL_DYNAMIC_DRAW; 0 until create
  std::uint64_t bufferCapacity = 0; ///< bytes of the GPU store; only grows

  /// Creates the vertex array and buffer (render thread). True at once when created.
  bool create();
  /// Deletes them and empties the list. Safe in any state.
  void release();
  /// Empties the CPU list; the GPU store stays.
  void clear() { vertices.clear(); }

  /// Adds an axis-aligned quad: screen rectangle (x0, y0)-(x1, y1), local or
  /// texture coordinates (s0, t0)-(s1, t1), and the aA and aB values of all corners.
  void addQuad(float x0, float y0, float x1, float y1, float s0, float t0, float s1, float t1, const float a[4],
               const float b[4]);
  /// Adds a quad from four corners p0..p3 (bottom-left, bottom-right, top-right,
  /// top-left); aA = (a2[0], a2[1], corner x, corner y); null a2 or b mean zeros.
  void addCornerQuad(const float p0[2], const float p1[2], const float p2[2], const float p3[2], float s0, float t0,
                     float s1, float t1, const float* a2, const float* b);

  /// Copies the list into the GPU store (render thread).
  void upload();
  /// Draws the list as triangles with whatever program is bound (render thread).
  void draw() const;

  int vertexCount() const { return static_cast<int>(vertices.size()); }

  /// Bytes the GPU store is allocated with at least.
  static constexpr std::uint64_t kMinCapacity = 65536;
};

}  // namespace hud
