#include "detector/tflite_model.h"

#include "detector/flatbuffer.h"

namespace detector {

namespace {

// Field ids of the TFLite schema tables we read.
namespace field {
constexpr int kModelOperatorCodes = 1, kModelSubgraphs = 2, kModelBuffers = 4;
constexpr int kCodeDeprecatedBuiltin = 0, kCodeBuiltin = 3;
constexpr int kGraphTensors = 0, kGraphInputs = 1, kGraphOutputs = 2, kGraphOperators = 3;
constexpr int kTensorShape = 0, kTensorType = 1, kTensorBuffer = 2, kTensorName = 3;
constexpr int kBufferData = 0;
constexpr int kOpCodeIndex = 0, kOpInputs = 1, kOpOutputs = 2, kOpOptions = 4;
}  // namespace field

bool fail(std::string* error, const std::string& why) {
  if (error) *error = why;
  return false;
}

std::vector<int> intVector(const fb::Table& t, int id) {
  const fb::Vector v = t.vector(id, 4);
  std::vector<int> out;
  out.reserve(v.size());
  for (std::uint32_t i = 0; i < v.size(); ++i) out.push_back(v.scalar<std::int32_t>(i));
  return out;
}

TfliteOptions readOptions(std::int32_t builtin, const fb::Table& o) {
  TfliteOptions opt;
  if (!o.valid()) return opt;
  auto padding = [&](int id) { return static_cast<TflitePadding>(o.scalar<std::int8_t>(id, 0)); };
  auto activation = [&](int id) { return static_cast<TfliteActivation>(o.scalar<std::int8_t>(id, 0)); };
  switch (static_cast<TfliteOp>(builtin)) {
    case TfliteOp::Conv2D:  // Conv2DOptions
      opt.padding = padding(0);
      opt.strideW = o.scalar<std::int32_t>(1, 1);
      opt.strideH = o.scalar<std::int32_t>(2, 1);
      opt.activation = activation(3);
      opt.dilationW = o.scalar<std::int32_t>(4, 1);
      opt.dilationH = o.scalar<std::int32_t>(5, 1);
      break;
    case TfliteOp::DepthwiseConv2D:  // DepthwiseConv2DOptions
      opt.padding = padding(0);
      opt.strideW = o.scalar<std::int32_t>(1, 1);
      opt.strideH = o.scalar<std::int32_t>(2, 1);
      opt.depthMultiplier = o.scalar<std::int32_t>(3, 1);
      opt.activation = activation(4);
      opt.dilationW = o.scalar<std::int32_t>(5, 1);
      opt.dilationH = o.scalar<std::int32_t>(6, 1);
      break;
    case TfliteOp::MaxPool2D:  // Pool2DOptions
      opt.padding = padding(0);
      opt.strideW = o.scalar<std::int32_t>(1, 1);
      opt.strideH = o.scalar<std::int32_t>(2, 1);
      opt.filterW = o.scalar<std::int32_t>(3, 1);
      opt.filterH = o.scalar<std::int32_t>(4, 1);
      opt.activation = activation(5);
      break;
    case TfliteOp::Add:  // AddOptions
      opt.activation = activation(0);
      break;
    case TfliteOp::ResizeBilinear:  // ResizeBilinearOptions
      opt.alignCorners = o.scalar<std::uint8_t>(2, 0) != 0;
      opt.halfPixelCenters = o.scalar<std::uint8_t>(3, 0) != 0;
      break;
    default:
      break;
  }
  return opt;
}

}  // namespace

bool parseTflite(const std::uint8_t* data, std::size_t size, TfliteModel& model, std::string* error) {
  model = TfliteModel();
  if (!data || size < 8) return fail(error, "model too small");
  const fb::Buffer buffer{data, size};
  const fb::Table root = fb::Table::root(&buffer);
  if (!root.valid()) return fail(error, "no root table");

  const fb::Vector codes = root.vector(field::kModelOperatorCodes, 4);
  std::vector<std::int32_t> builtins;
  for (std::uint32_t i = 0; i < codes.size(); ++i) {
    const fb::Table code = codes.table(i);
    if (!code.valid()) return fail(error, "bad operator code");
    // Newer files keep the code in an int field; older ones in a byte field.
    const std::int32_t wide = code.scalar<std::int32_t>(field::kCodeBuiltin, 0);
    const std::int32_t narrow = code.scalar<std::int8_t>(field::kCodeDeprecatedBuiltin, 0);
    builtins.push_back(wide > narrow ? wide : narrow);
  }

  const fb::Vector subgraphs = root.vector(field::kModelSubgraphs, 4);
  if (subgraphs.size() < 1) return fail(error, "no subgraph");
  const fb::Table graph = subgraphs.table(0);
  if (!graph.valid()) return fail(error, "bad subgraph");
  const fb::Vector buffers = root.vector(field::kModelBuffers, 4);

  const fb::Vector tensors = graph.vector(field::kGraphTensors, 4);
  model.tensors.resize(tensors.size());
  for (std::uint32_t i = 0; i < tensors.size(); ++i) {
    const fb::Table t = tensors.table(i);
    if (!t.valid()) return fail(error, "bad tensor");
    TfliteTensor& out = model.tensors[i];
    out.shape = intVector(t, field::kTensorShape);
    out.type = t.scalar<std::int8_t>(field::kTensorType, 0);
    out.name = t.string(field::kTensorName);
    const std::uint32_t bufferIndex = t.scalar<std::uint32_t>(field::kTensorBuffer, 0);
    if (bufferIndex != 0) {
      if (bufferIndex >= buffers.size()) return fail(error, "tensor names a missing buffer");
      const fb::Table b = buffers.table(bufferIndex);
      const fb::Vector bytes = b.valid() ? b.vector(field::kBufferData, 1) : fb::Vector();
      if (bytes.valid() && bytes.size() > 0) {
        out.data = bytes.bytes();
        out.bytes = bytes.size();
      }
    }
  }

  model.inputs = intVector(graph, field::kGraphInputs);
  model.outputs = intVector(graph, field::kGraphOutputs);
  const fb::Vector ops = graph.vector(field::kGraphOperators, 4);
  model.operators.resize(ops.size());
  for (std::uint32_t i = 0; i < ops.size(); ++i) {
    const fb::Table o = ops.table(i);
    if (!o.valid()) return fail(error, "bad operator");
    TfliteOperator& op = model.operators[i];
    const std::uint32_t codeIndex = o.scalar<std::uint32_t>(field::kOpCodeIndex, 0);
    if (codeIndex >= builtins.size()) return fail(error, "operator names a missing code");
    op.builtin = builtins[codeIndex];
    op.inputs = intVector(o, field::kOpInputs);
    op.outputs = intVector(o, field::kOpOutputs);
    op.options = readOptions(op.builtin, o.table(field::kOpOptions));
    for (int t : op.inputs) {
      if (t < -1 || t >= static_cast<int>(model.tensors.size())) return fail(error, "operator input out of range");
    }
    for (int t : op.outputs) {
      if (t < 0 || t >= static_cast<int>(model.tensors.size())) return fail(error, "operator output out of range");
    }
  }
  for (int t : model.inputs) {
    if (t < 0 || t >= static_cast<int>(model.tensors.size())) return fail(error, "graph input out of range");
  }
  for (int t : model.outputs) {
    if (t < 0 || t >= static_cast<int>(model.tensors.size())) return fail(error, "graph output out of range");
  }
  return true;
}

}  // namespace detector
