// The network laid out for one input size: every value's shape, the steps a
// run takes, the buffers that hold the values (reused once a value is dead)
// and the scratch rows of the fused steps. Built once per size and kernel
// path and kept; running it allocates nothing.
#pragma once

#include "detector/graph.h"
#include "detector/shape.h"

#include <vector>

namespace detector {

struct PlannedLayer {
  Shape in, in2, out;
  int padTop = 0, padLeft = 0;  ///< leading padding of SAME windows for this size
};

/// One unit of work of a run: a layer, or on the vector path a convolution
/// with what it absorbs: the depthwise convolution before it (run one row at
/// a time into the scratch and multiplied out at once, so its output never
/// goes to memory), and the Add after it (added as each output is stored; a
/// Pad that only widens the Add's other operand by zero channels is skipped).
struct Step {
  int layer = -1;      ///< the layer run; for a fused step, the convolution
  int depthwise = -1;  ///< depthwise layer feeding `layer` row by row, or -1
  int add = -1;        ///< Add layer folded into `layer`'s output, or -1
  int residual = -1;   ///< value the folded Add adds (may have fewer channels)
  int input = -1;      ///< value read first: the depthwise's input when fused
  int input2 = -1;     ///< second operand of a plain Add
  int output = -1;     ///< value written
};

/// 64-byte aligned floats with kKernelSlackFloats spare at the end.
class FloatBuffer {
 public:
  void assign(std::size_t count);
  float* data() { return data_; }
  std::size_t size() const { return size_; }

 private:
  std::vector<float> storage_;
  float* data_ = nullptr;
  std::size_t size_ = 0;
};

struct Plan {
  int height = 0, width = 0;          ///< input size, multiples of 32
  std::vector<Shape> shapes;          ///< per value id
  std::vector<PlannedLayer> layers;   ///< per graph layer
  std::vector<Step> steps;            ///< in run order
  std::vector<float*> values;         ///< per value id, null for values no step writes
  std::vector<FloatBuffer> buffers;   ///< storage of the values
  FloatBuffer scratch;                ///< one row of a fused depthwise or unfolded convolution

  /// Infers shapes, lays out the steps (fused when `fuse`) and assigns
  /// buffers; false when a layer cannot take its input.
  bool build(const Graph& graph, int height, int width, bool fuse);
};

/// True when `l` is a convolution the vector path runs straight on its input
/// pixels: 1 x 1, stride 1.
bool isPointwiseConv(const Layer& l);

}  // namespace detector
