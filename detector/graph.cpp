#include "detector/graph.h"

#include "detector/half_float.h"

#include <cstring>
#include <map>

namespace detector {

namespace {

bool fail(std::string* error, const std::string& why) {
  if (error) *error = why;
  return false;
}

// Float constants of the model: float32 buffers as they are, float16 buffers
// (and DEQUANTIZE outputs fed by them) turned into float32 once.
class Constants {
 public:
  explicit Constants(const TfliteModel& m) : model_(m) {}

  bool resolveDequantize(const TfliteOperator& op) {
    if (op.inputs.size() != 1 || op.outputs.size() != 1) return false;
    std::vector<float> values;
    if (!floats(op.inputs[0], values)) return false;
    floats_[op.outputs[0]] = std::move(values);
    return true;
  }

  bool floats(int tensor, std::vector<float>& out) const {
    auto it = floats_.find(tensor);
    if (it != floats_.end()) {
      out = it->second;
      return true;
    }
    if (tensor < 0) return false;
    const TfliteTensor& t = model_.tensors[static_cast<size_t>(tensor)];
    if (!t.data) return false;
    if (t.type == static_cast<int>(TfliteType::Float32)) {
      out.resize(t.bytes / 4);
      std::memcpy(out.data(), t.data, out.size() * 4);
      return true;
    }
    if (t.type == static_cast<int>(TfliteType::Float16)) {
      out.resize(t.bytes / 2);
      for (size_t i = 0; i < out.size(); ++i) {
        std::uint16_t h;
        std::memcpy(&h, t.data + 2 * i, 2);
        out[i] = halfToFloat(h);
      }
      return true;
    }
    return false;
  }

  bool ints(int tensor, std::vector<int>& out) const {
    if (tensor < 0) return false;
    const TfliteTensor& t = model_.tensors[static_cast<size_t>(tensor)];
    if (!t.data || t.type != static_cast<int>(TfliteType::Int32)) return false;
    out.resize(t.bytes / 4);
    std::memcpy(out.data(), t.data, out.size() * 4);
    return true;
  }

  bool isConstant(int tensor) const {
    return floats_.count(tensor) || (tensor >= 0 && model_.tensors[static_cast<size_t>(tensor)].data);
  }

 private:
  const TfliteModel& model_;
  std::map<int, std::vector<float>> floats_;
};

const std::vector<int>& shapeOf(const TfliteModel& m, int tensor) {
  return m.tensors[static_cast<size_t>(tensor)].shape;
}

bool convLayer(const TfliteModel& m, const Constants& k, const TfliteOperator& op, bool depthwise,
               Layer& layer, std::string* error) {
  if (op.inputs.size() < 2 || op.outputs.size() != 1) return fail(error, "convolution needs input and weights");
  const std::vector<int>& ws = shapeOf(m, op.inputs[1]);
  const std::vector<int>& is = shapeOf(m, op.inputs[0]);
  if (ws.size() != 4 || is.size() != 4) return fail(error, "convolution shapes must be 4-d");
  layer.type = depthwise ? LayerType::Depthwise : LayerType::Conv;
  layer.input = op.inputs[0];
  layer.output = op.outputs[0];
  layer.conv.kernelH = ws[1];
  layer.conv.kernelW = ws[2];
  layer.conv.strideH = op.options.strideH;
  layer.conv.strideW = op.options.strideW;
  layer.conv.dilationH = op.options.dilationH;
  layer.conv.dilationW = op.options.dilationW;
  layer.samePadding = op.options.padding == TflitePadding::Same;
  layer.outChannels = depthwise ? ws[3] : ws[0];
  layer.multiplier = depthwise ? op.options.depthMultiplier : 1;
  if (depthwise && layer.multiplier * is[3] != layer.outChannels) return fail(error, "depthwise channel mismatch");
  if (!depthwise && ws[3] != is[3]) return fail(error, "convolution channel mismatch");
  if (op.options.activation == TfliteActivation::Relu) {
    layer.relu = true;
  } else if (op.options.activation != TfliteActivation::None) {
    return fail(error, "unsupported fused activation");
  }
  if (!k.floats(op.inputs[1], layer.weights)) return fail(error, "convolution weights are not constant");
  const size_t expected = static_cast<size_t>(ws[0]) * ws[1] * ws[2] * ws[3];
  if (layer.weights.size() != expected) return fail(error, "convolution weights have the wrong size");
  if (op.inputs.size() > 2 && op.inputs[2] >= 0) {
    if (!k.floats(op.inputs[2], layer.bias) || layer.bias.size() != static_cast<size_t>(layer.outChannels)) {
      return fail(error, "convolution bias is wrong");
    }
  } else {
    layer.bias.assign(static_cast<size_t>(layer.outChannels), 0.0f);
  }
  return true;
}

bool elementwiseLayer(const TfliteModel& m, const TfliteOperator& op, Layer& layer, std::string* error) {
  if (op.inputs.size() != 2 || op.outputs.size() != 1) return fail(error, "ADD needs two inputs");
  if (shapeOf(m, op.inputs[0]) != shapeOf(m, op.inputs[1])) return fail(error, "ADD broadcasting is not supported");
  layer.type = LayerType::Add;
  layer.input = op.inputs[0];
  layer.input2 = op.inputs[1];
  layer.output = op.outputs[0];
  layer.relu = op.options.activation == TfliteActivation::Relu;
  if (op.options.activation != TfliteActivation::None && !layer.relu)
    return fail(error, "unsupported fused activation");
  return true;
}

bool reluLayer(const TfliteOperator& op, Layer& layer, std::string* error) {
  if (op.inputs.size() != 1 || op.outputs.size() != 1) return fail(error, "RELU needs one input");
  layer.type = LayerType::Relu;
  layer.input = op.inputs[0];
  layer.output = op.outputs[0];
  return true;
}

bool maxPoolLayer(const TfliteOperator& op, Layer& layer, std::string* error) {
  if (op.inputs.size() != 1 || op.outputs.size() != 1) return fail(error, "MAX_POOL_2D needs one input");
  layer.type = LayerType::MaxPool;
  layer.input = op.inputs[0];
  layer.output = op.outputs[0];
  layer.conv.kernelH = op.options.filterH;
  layer.conv.kernelW = op.options.filterW;
  layer.conv.strideH = op.options.strideH;
  layer.conv.strideW = op.options.strideW;
  layer.samePadding = op.options.padding == TflitePadding::Same;
  layer.relu = op.options.activation == TfliteActivation::Relu;
  return true;
}

bool padLayer(const Constants& k, const TfliteOperator& op, Layer& layer, std::string* error) {
  std::vector<int> pads;
  if (op.inputs.size() != 2 || op.outputs.size() != 1 || !k.ints(op.inputs[1], pads) || pads.size() != 8) {
    return fail(error, "PAD needs constant [4, 2] paddings");
  }
  if (pads[0] != 0 || pads[1] != 0) return fail(error, "PAD of the batch is not supported");
  layer.type = LayerType::Pad;
  layer.input = op.inputs[0];
  layer.output = op.outputs[0];
  for (int d = 0; d < 3; ++d) {
    layer.padBefore[d] = pads[2 + 2 * d];
    layer.padAfter[d] = pads[3 + 2 * d];
    if (layer.padBefore[d] < 0 || layer.padAfter[d] < 0) return fail(error, "negative PAD");
  }
  return true;
}

bool resizeLayer(const TfliteModel& m, const TfliteOperator& op, Layer& layer, std::string* error) {
  if (op.inputs.empty() || op.outputs.size() != 1) return fail(error, "RESIZE_BILINEAR needs an input");
  const std::vector<int>& from = shapeOf(m, op.inputs[0]);
  const std::vector<int>& to = shapeOf(m, op.outputs[0]);
  if (from.size() != 4 || to.size() != 4 || from[1] <= 0 || from[2] <= 0) return fail(error, "RESIZE_BILINEAR shapes");
  layer.type = LayerType::Resize;
  layer.input = op.inputs[0];
  layer.output = op.outputs[0];
  // The network runs at other sizes than it was exported for; the resize
  // keeps its ratio (2x in this model).
  layer.scaleH = static_cast<float>(to[1]) / static_cast<float>(from[1]);
  layer.scaleW = static_cast<float>(to[2]) / static_cast<float>(from[2]);
  layer.alignCorners = op.options.alignCorners;
  layer.halfPixelCenters = op.options.halfPixelCenters;
  return true;
}

bool reshapeLayer(const TfliteOperator& op, Layer& layer, std::vector<int>& reshapeSource, std::string* error) {
  if (op.inputs.empty() || op.outputs.size() != 1) return fail(error, "RESHAPE needs an input");
  layer.type = LayerType::Reshape;
  layer.input = op.inputs[0];
  layer.output = op.outputs[0];
  reshapeSource[static_cast<size_t>(op.outputs[0])] = op.inputs[0];
  return true;
}

// The network's input: one picture [1, H, W, 3].
bool readInput(const TfliteModel& model, Graph& graph, std::string* error) {
  if (model.inputs.size() != 1) return fail(error, "the model must have one input");
  graph.input = model.inputs[0];
  const std::vector<int>& inShape = shapeOf(model, graph.input);
  if (inShape.size() != 4 || inShape[0] != 1 || inShape[3] != 3) return fail(error, "input must be [1, H, W, 3]");
  graph.modelInputH = inShape[1];
  graph.modelInputW = inShape[2];
  return true;
}

// One layer per operator, in the model's order; DEQUANTIZE of a constant
// becomes a float constant instead. `reshapeSource` gets each reshape's input.
bool readLayers(const TfliteModel& model, Graph& graph, std::vector<int>& reshapeSource, std::string* error) {
  Constants constants(model);
  for (const TfliteOperator& op : model.operators) {
    Layer layer;
    bool made = false;
    switch (static_cast<TfliteOp>(op.builtin)) {
      case TfliteOp::Dequantize:
        if (!constants.resolveDequantize(op)) return fail(error, "DEQUANTIZE of a non-constant");
        continue;
      case TfliteOp::Conv2D:
      case TfliteOp::DepthwiseConv2D:
        made = convLayer(model, constants, op, op.builtin == static_cast<int>(TfliteOp::DepthwiseConv2D), layer, error);
        break;
      case TfliteOp::Add: made = elementwiseLayer(model, op, layer, error); break;
      case TfliteOp::Relu: made = reluLayer(op, layer, error); break;
      case TfliteOp::MaxPool2D: made = maxPoolLayer(op, layer, error); break;
      case TfliteOp::Pad: made = padLayer(constants, op, layer, error); break;
      case TfliteOp::ResizeBilinear: made = resizeLayer(model, op, layer, error); break;
      case TfliteOp::Reshape: made = reshapeLayer(op, layer, reshapeSource, error); break;
      default: return fail(error, "unsupported operator " + std::to_string(op.builtin));
    }
    if (!made) return false;
    if (constants.isConstant(layer.input)) return fail(error, "operator on a constant input");
    graph.layers.push_back(std::move(layer));
  }
  return true;
}

// The outputs: the two reshaped head tensors, told apart by channel count.
bool findHeads(const TfliteModel& model, const std::vector<int>& reshapeSource, Graph& graph, std::string* error) {
  for (int out : model.outputs) {
    const int source = reshapeSource[static_cast<size_t>(out)] >= 0 ? reshapeSource[static_cast<size_t>(out)] : out;
    const std::vector<int>& s = shapeOf(model, out);
    const int channels = s.empty() ? 0 : s.back();
    if (channels == 1) graph.scores = source;
    if (channels == 16) graph.boxes = source;
  }
  if (graph.scores < 0 || graph.boxes < 0) return fail(error, "outputs must be scores [.., 1] and boxes [.., 16]");
  return true;
}

// Fuses a RELU into the convolution or add before it when that output has no other reader.
void fuseRelus(Graph& graph) {
  std::vector<int> readers(static_cast<size_t>(graph.valueCount), 0);
  for (const Layer& l : graph.layers) {
    ++readers[static_cast<size_t>(l.input)];
    if (l.input2 >= 0) ++readers[static_cast<size_t>(l.input2)];
  }
  std::vector<Layer> fused;
  std::vector<int> producer(static_cast<size_t>(graph.valueCount), -1);  // index into fused
  for (Layer& l : graph.layers) {
    if (l.type == LayerType::Relu) {
      const int p = producer[static_cast<size_t>(l.input)];
      if (p >= 0) {
        Layer& prev = fused[static_cast<size_t>(p)];
        const bool fusable = prev.type == LayerType::Conv || prev.type == LayerType::Depthwise || prev.type == LayerType::Add;
        if (fusable && readers[static_cast<size_t>(l.input)] == 1 && l.input != graph.scores && l.input != graph.boxes) {
          prev.relu = true;
          prev.output = l.output;
          producer[static_cast<size_t>(l.output)] = p;
          continue;
        }
      }
    }
    producer[static_cast<size_t>(l.output)] = static_cast<int>(fused.size());
    fused.push_back(std::move(l));
  }
  graph.layers = std::move(fused);
}

// Drops the reshapes: the head tensors are read directly.
void dropReshapes(Graph& graph) {
  std::vector<Layer> kept;
  for (Layer& l : graph.layers) {
    if (l.type != LayerType::Reshape) kept.push_back(std::move(l));
  }
  graph.layers = std::move(kept);
}

}  // namespace

bool buildGraph(const TfliteModel& model, Graph& graph, std::string* error) {
  graph = Graph();
  graph.valueCount = static_cast<int>(model.tensors.size());
  std::vector<int> reshapeSource(model.tensors.size(), -1);
  if (!readInput(model, graph, error) || !readLayers(model, graph, reshapeSource, error) ||
      !findHeads(model, reshapeSource, graph, error)) {
    return false;
  }
  fuseRelus(graph);
  dropReshapes(graph);
  return true;
}

}  // namespace detector
