// The parts of a TFLite flatbuffer the face network needs: tensors, constant
// buffers and operators with their options, read from the model's bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace detector {

/// TFLite builtin operator codes we know.
enum class TfliteOp : std::int32_t {
  Add = 0,
  Conv2D = 3,
  DepthwiseConv2D = 4,
  Dequantize = 6,
  MaxPool2D = 17,
  Relu = 19,
  Reshape = 22,
  ResizeBilinear = 23,
  Pad = 34,
};

/// TFLite tensor element types we know.
enum class TfliteType : std::int32_t { Float32 = 0, Float16 = 1, Int32 = 2 };

enum class TflitePadding : std::int32_t { Same = 0, Valid = 1 };

enum class TfliteActivation : std::int32_t { None = 0, Relu = 1, ReluN1To1 = 2, Relu6 = 3 };

struct TfliteTensor {
  std::vector<int> shape;
  std::int32_t type = 0;            ///< TfliteType
  const std::uint8_t* data = nullptr;  ///< constant bytes inside the model, null for activations
  std::size_t bytes = 0;
  std::string name;
};

/// Options of every operator kind, flattened; fields not used by a kind keep their defaults.
struct TfliteOptions {
  TflitePadding padding = TflitePadding::Same;
  int strideW = 1, strideH = 1;
  int dilationW = 1, dilationH = 1;
  int depthMultiplier = 1;
  int filterW = 1, filterH = 1;
  TfliteActivation activation = TfliteActivation::None;
  bool alignCorners = false;
  bool halfPixelCenters = false;
};

struct TfliteOperator {
  std::int32_t builtin = -1;  ///< TfliteOp code
  std::vector<int> inputs;    ///< tensor indices, -1 for an omitted optional input
  std::vector<int> outputs;
  TfliteOptions options;
};

struct TfliteModel {
  std::vector<TfliteTensor> tensors;
  std::vector<TfliteOperator> operators;
  std::vector<int> inputs;
  std::vector<int> outputs;
};

/// Reads the first subgraph of a TFLite model. The model keeps pointers into
/// `data`, which must outlive it. False (with a reason) on a malformed file.
bool parseTflite(const std::uint8_t* data, std::size_t size, TfliteModel& model, std::string* error);

}  // namespace detector
