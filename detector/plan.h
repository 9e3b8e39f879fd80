// The network laid out for one input size: every value's shape, the buffers
// that hold them (reused once a value is dead) and the per-layer padding.
// Built once per size and kept; running it allocates nothing.
#pragma once

#include "detector/graph.h"
#include "detector/shape.h"

#include <vector>

namespace detector {

struct PlannedLayer {
  Shape in, in2, out;
  int padTop = 0, padLeft = 0;  ///< leading padding of SAME windows for this size
};

struct Plan {
  int height = 0, width = 0;           ///< input size, multiples of 32
  std::vector<Shape> shapes;           ///< per value id
  std::vector<float*> values;          ///< per value id, null for values the graph never holds
  std::vector<PlannedLayer> layers;    ///< per graph layer
  std::vector<std::vector<float>> buffers;  ///< storage, with slack for vector kernels that read past the end

  /// Infers shapes and assigns buffers; false when a layer cannot take its input.
  bool build(const Graph& graph, int height, int width);
};

}  // namespace detector
