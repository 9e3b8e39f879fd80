// One per-frame list of screen-space quads with its GPU buffer, drawn with one
// draw call (or in ranges, layer by layer). The CPU list is reset every frame
// and keeps its capacity; the GPU store only grows (at least 64 KiB) and is
// orphaned on every upload.
#pragma once

#include "hud/quad_list.h"

#include <cstdint>

namespace hud {

class HudBatch : public QuadList {
 public:
  unsigned vertexArray = 0;         ///< attributes 0..2 into vertexBuffer; 0 until create
  unsigned vertexBuffer = 0;        ///< GL_ARRAY_BUFFER, GL_DYNAMIC_DRAW; 0 until create
  std::uint64_t bufferCapacity = 0; ///< bytes of the GPU store; only grows

  /// Creates the vertex array and buffer (render thread). True at once when created.
  bool create();
  /// Deletes them and empties the list. Safe in any state.
  void release();
  /// Copies the batch's own list into the GPU store (render thread).
  void upload() { upload(*this); }
  /// Copies another list into the GPU store (render thread); draws then use its vertices.
  void upload(const QuadList& list);
  /// Draws the uploaded list as triangles with whatever program is bound (render thread).
  void draw() const { drawRange(0, uploadedVertices); }
  /// Draws `count` uploaded vertices from `first` (whole quads: multiples of six).
  void drawRange(int first, int count) const;

  int uploadedVertices = 0;  ///< vertices of the last upload

  /// Bytes the GPU store is allocated with at least.
  static constexpr std::uint64_t kMinCapacity = 65536;
};

}  // namespace hud
