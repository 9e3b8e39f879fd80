// The face network as a list of float32 layers, built once from the TFLite
// model: float16 weights are turned into float32, constants are resolved, and
// a RELU that only follows a convolution or an add is fused into it.
#pragma once

#include "detector/ops_ref.h"
#include "detector/shape.h"
#include "detector/tflite_model.h"

#include <string>
#include <vector>

namespace detector {

enum class LayerType { Conv, Depthwise, Add, Relu, Pad, MaxPool, Resize, Reshape };

struct Layer {
  LayerType type = LayerType::Relu;
  int input = -1;    ///< value id (the model's tensor index)
  int input2 = -1;   ///< second operand of Add
  int output = -1;   ///< value id
  ConvParams conv;   ///< Conv, Depthwise, MaxPool (padTop/padLeft are per plan, see samePadding)
  bool samePadding = true;
  int outChannels = 0;   ///< Conv, Depthwise
  int multiplier = 1;    ///< Depthwise
  bool relu = false;     ///< Conv, Depthwise, Add: fused activation
  std::vector<float> weights;  ///< Conv [out][kh][kw][in]; Depthwise [kh][kw][out]
  std::vector<float> bias;
  int padBefore[3] = {0, 0, 0};  ///< Pad: rows, columns, channels before
  int padAfter[3] = {0, 0, 0};   ///< Pad: rows, columns, channels after
  float scaleH = 1.0f, scaleW = 1.0f;  ///< Resize: output / input size, from the model's shapes
  bool alignCorners = false, halfPixelCenters = false;
};

struct Graph {
  std::vector<Layer> layers;  ///< in execution order
  int valueCount = 0;         ///< value ids are below this
  int input = -1;             ///< the image, [1, H, W, 3], RGB in -1..1
  int scores = -1;            ///< value holding one logit per cell [1, H/4, W/4, 1]
  int boxes = -1;             ///< value holding 16 regressors per cell [1, H/4, W/4, 16]
  int modelInputH = 0, modelInputW = 0;  ///< the size the model was exported for
};

/// Builds the graph; false with a reason for a model it cannot run.
bool buildGraph(const TfliteModel& model, Graph& graph, std::string* error);

}  // namespace detector
