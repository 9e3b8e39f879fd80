#include "detector/plan.h"

#include <cmath>

namespace detector {

namespace {

// Kernels may read a little past the end of their inputs (XNNPACK reads up to
// 16 bytes); every buffer carries this many spare floats.
constexpr std::size_t kSlackFloats = 16;

bool inferLayer(const Layer& l, const std::vector<Shape>& shapes, PlannedLayer& p) {
  p.in = shapes[static_cast<size_t>(l.input)];
  if (p.in.count() == 0) return false;
  switch (l.type) {
    case LayerType::Conv:
    case LayerType::Depthwise:
    case LayerType::MaxPool: {
      const Window wy = windowFor(p.in.h, l.conv.kernelH, l.conv.strideH, l.conv.dilationH, l.samePadding);
      const Window wx = windowFor(p.in.w, l.conv.kernelW, l.conv.strideW, l.conv.dilationW, l.samePadding);
      p.out = {wy.out, wx.out, l.type == LayerType::MaxPool ? p.in.c : l.outChannels};
      p.padTop = wy.padBefore;
      p.padLeft = wx.padBefore;
      if (l.type == LayerType::Depthwise && p.in.c * l.multiplier != l.outChannels) return false;
      if (l.type == LayerType::Conv &&
          l.weights.size() != static_cast<size_t>(l.outChannels) * l.conv.kernelH * l.conv.kernelW * p.in.c) {
        return false;
      }
      break;
    }
    case LayerType::Add:
      p.in2 = shapes[static_cast<size_t>(l.input2)];
      if (p.in2 != p.in) return false;
      p.out = p.in;
      break;
    case LayerType::Relu:
    case LayerType::Reshape:
      p.out = p.in;
      break;
    case LayerType::Pad:
      p.out = {p.in.h + l.padBefore[0] + l.padAfter[0], p.in.w + l.padBefore[1] + l.padAfter[1],
               p.in.c + l.padBefore[2] + l.padAfter[2]};
      break;
    case LayerType::Resize:
      p.out = {static_cast<int>(std::lround(p.in.h * l.scaleH)), static_cast<int>(std::lround(p.in.w * l.scaleW)), p.in.c};
      break;
  }
  return p.out.count() > 0;
}

}  // namespace

bool Plan::build(const Graph& graph, int h, int w) {
  height = h;
  width = w;
  const size_t n = static_cast<size_t>(graph.valueCount);
  shapes.assign(n, Shape());
  values.assign(n, nullptr);
  layers.assign(graph.layers.size(), PlannedLayer());
  buffers.clear();
  shapes[static_cast<size_t>(graph.input)] = {h, w, 3};

  // Last layer that reads each value; the outputs live to the end.
  std::vector<int> lastUse(n, -1);
  for (size_t i = 0; i < graph.layers.size(); ++i) {
    const Layer& l = graph.layers[i];
    lastUse[static_cast<size_t>(l.input)] = static_cast<int>(i);
    if (l.input2 >= 0) lastUse[static_cast<size_t>(l.input2)] = static_cast<int>(i);
  }
  const int end = static_cast<int>(graph.layers.size());
  lastUse[static_cast<size_t>(graph.scores)] = end;
  lastUse[static_cast<size_t>(graph.boxes)] = end;

  std::vector<int> bufferOf(n, -1);
  std::vector<size_t> capacity;  // floats per buffer
  std::vector<int> freeBuffers;
  auto take = [&](size_t floats) {
    // Best fit among the free buffers; grow the largest free one otherwise.
    int best = -1;
    for (size_t k = 0; k < freeBuffers.size(); ++k) {
      const int b = freeBuffers[k];
      if (capacity[static_cast<size_t>(b)] >= floats &&
          (best < 0 || capacity[static_cast<size_t>(b)] < capacity[static_cast<size_t>(freeBuffers[static_cast<size_t>(best)])])) {
        best = static_cast<int>(k);
      }
    }
    if (best < 0 && !freeBuffers.empty()) best = 0;
    int buffer;
    if (best >= 0) {
      buffer = freeBuffers[static_cast<size_t>(best)];
      freeBuffers.erase(freeBuffers.begin() + best);
      if (capacity[static_cast<size_t>(buffer)] < floats) capacity[static_cast<size_t>(buffer)] = floats;
    } else {
      buffer = static_cast<int>(capacity.size());
      capacity.push_back(floats);
    }
    return buffer;
  };
  auto release = [&](int value, int layer) {
    if (lastUse[static_cast<size_t>(value)] == layer) freeBuffers.push_back(bufferOf[static_cast<size_t>(value)]);
  };

  bufferOf[static_cast<size_t>(graph.input)] = take(shapes[static_cast<size_t>(graph.input)].count());
  for (size_t i = 0; i < graph.layers.size(); ++i) {
    const Layer& l = graph.layers[i];
    if (!inferLayer(l, shapes, layers[i])) return false;
    shapes[static_cast<size_t>(l.output)] = layers[i].out;
    bufferOf[static_cast<size_t>(l.output)] = take(layers[i].out.count());
    release(l.input, static_cast<int>(i));
    if (l.input2 >= 0 && l.input2 != l.input) release(l.input2, static_cast<int>(i));
  }

  buffers.resize(capacity.size());
  for (size_t b = 0; b < capacity.size(); ++b) buffers[b].assign(capacity[b] + kSlackFloats, 0.0f);
  for (size_t v = 0; v < n; ++v) {
    if (bufferOf[v] >= 0) values[v] = buffers[static_cast<size_t>(bufferOf[v])].data();
  }
  return true;
}

}  // namespace detector
