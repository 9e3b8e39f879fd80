#include "detector/plan.h"

#include "detector/kernels.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace detector {

namespace {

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

// A Pad that only appends zero channels: its input can stand for its output
// as a residual, read as zero past its own channels.
bool padsChannelsOnly(const Layer& l) {
  return l.type == LayerType::Pad && l.padBefore[0] == 0 && l.padBefore[1] == 0 && l.padBefore[2] == 0 &&
         l.padAfter[0] == 0 && l.padAfter[1] == 0;
}

// The vector path's fusions (see Step). Each folded layer's output has this
// step as its only reader, so it need never exist.
void fuseSteps(const Graph& graph, std::vector<Step>& steps) {
  const size_t n = static_cast<size_t>(graph.valueCount);
  std::vector<int> readers(n, 0), producer(n, -1);
  for (size_t i = 0; i < graph.layers.size(); ++i) {
    const Layer& l = graph.layers[i];
    ++readers[static_cast<size_t>(l.input)];
    if (l.input2 >= 0) ++readers[static_cast<size_t>(l.input2)];
    producer[static_cast<size_t>(l.output)] = static_cast<int>(i);
  }
  ++readers[static_cast<size_t>(graph.scores)];
  ++readers[static_cast<size_t>(graph.boxes)];
  std::vector<bool> removed(graph.layers.size(), false);
  auto soleProducer = [&](int value, LayerType type) {
    const int p = value >= 0 ? producer[static_cast<size_t>(value)] : -1;
    if (p < 0 || removed[static_cast<size_t>(p)] || readers[static_cast<size_t>(value)] != 1) return -1;
    return graph.layers[static_cast<size_t>(p)].type == type ? p : -1;
  };

  // An Add absorbs the convolution that makes one of its operands; it then
  // runs where the Add was, when the other operand exists too.
  for (size_t a = 0; a < graph.layers.size(); ++a) {
    const Layer& add = graph.layers[a];
    if (add.type != LayerType::Add) continue;
    for (int pick = 0; pick < 2; ++pick) {
      const int convOut = pick == 0 ? add.input : add.input2;
      const int other = pick == 0 ? add.input2 : add.input;
      const int conv = soleProducer(convOut, LayerType::Conv);
      if (conv < 0 || convOut == other) continue;
      Step& s = steps[a];
      s.layer = conv;
      s.add = static_cast<int>(a);
      s.input = graph.layers[static_cast<size_t>(conv)].input;
      s.input2 = -1;
      s.residual = other;
      const int pad = soleProducer(other, LayerType::Pad);
      if (pad >= 0 && padsChannelsOnly(graph.layers[static_cast<size_t>(pad)])) {
        s.residual = graph.layers[static_cast<size_t>(pad)].input;
        removed[static_cast<size_t>(pad)] = true;
      }
      removed[static_cast<size_t>(conv)] = true;
      break;
    }
  }
  // A pointwise convolution absorbs the depthwise convolution before it.
  for (size_t i = 0; i < graph.layers.size(); ++i) {
    if (removed[i]) continue;
    Step& s = steps[i];
    const Layer& l = graph.layers[static_cast<size_t>(s.layer)];
    if (l.type != LayerType::Conv || !isPointwiseConv(l)) continue;
    const int dw = soleProducer(l.input, LayerType::Depthwise);
    if (dw < 0 || graph.layers[static_cast<size_t>(dw)].multiplier != 1) continue;
    s.depthwise = dw;
    s.input = graph.layers[static_cast<size_t>(dw)].input;
    removed[static_cast<size_t>(dw)] = true;
  }
  std::vector<Step> kept;
  for (size_t i = 0; i < steps.size(); ++i) {
    if (!removed[i]) kept.push_back(steps[i]);
  }
  steps = std::move(kept);
}

}  // namespace

bool isPointwiseConv(const Layer& l) {
  return l.type == LayerType::Conv && l.conv.kernelH == 1 && l.conv.kernelW == 1 && l.conv.strideH == 1 &&
         l.conv.strideW == 1;
}

void FloatBuffer::assign(std::size_t count) {
  constexpr std::size_t kAlignFloats = 16;  // 64 bytes
  storage_.assign(count + kKernelSlackFloats + kAlignFloats, 0.0f);
  const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(storage_.data());
  data_ = storage_.data() + ((64 - at % 64) % 64) / sizeof(float);
  size_ = count;
}

bool Plan::build(const Graph& graph, int h, int w, bool fuse) {
  height = h;
  width = w;
  const size_t n = static_cast<size_t>(graph.valueCount);
  shapes.assign(n, Shape());
  values.assign(n, nullptr);
  layers.assign(graph.layers.size(), PlannedLayer());
  buffers.clear();
  steps.clear();
  shapes[static_cast<size_t>(graph.input)] = {h, w, 3};
  for (size_t i = 0; i < graph.layers.size(); ++i) {
    const Layer& l = graph.layers[i];
    if (!inferLayer(l, shapes, layers[i])) return false;
    shapes[static_cast<size_t>(l.output)] = layers[i].out;
    Step s;
    s.layer = static_cast<int>(i);
    s.input = l.input;
    s.input2 = l.input2;
    s.output = l.output;
    steps.push_back(s);
  }
  if (fuse) fuseSteps(graph, steps);

  // Scratch: one output row of a fused depthwise, or one row of patches of a
  // convolution that is not pointwise.
  std::size_t scratchFloats = 0;
  for (const Step& s : steps) {
    const Layer& l = graph.layers[static_cast<size_t>(s.layer)];
    const PlannedLayer& p = layers[static_cast<size_t>(s.layer)];
    if (s.depthwise >= 0) {
      scratchFloats = std::max(scratchFloats, static_cast<std::size_t>(p.in.w) * p.in.c);
    } else if (l.type == LayerType::Conv && !isPointwiseConv(l)) {
      scratchFloats = std::max(scratchFloats, static_cast<std::size_t>(p.out.w) * l.conv.kernelH * l.conv.kernelW * p.in.c);
    }
  }
  scratch.assign(scratchFloats);

  // Last step that reads each value; the outputs live to the end.
  std::vector<int> lastUse(n, -1);
  for (size_t i = 0; i < steps.size(); ++i) {
    for (int v : {steps[i].input, steps[i].input2, steps[i].residual}) {
      if (v >= 0) lastUse[static_cast<size_t>(v)] = static_cast<int>(i);
    }
  }
  const int end = static_cast<int>(steps.size());
  lastUse[static_cast<size_t>(graph.scores)] = end;
  lastUse[static_cast<size_t>(graph.boxes)] = end;

  std::vector<int> bufferOf(n, -1);
  std::vector<size_t> capacity;  // floats per buffer
  std::vector<int> freeBuffers;
  auto take = [&](size_t floats) {
    // Best fit among the free buffers; grow the largest free one otherwise.
    int best = -1;
    for (size_t k = 0; k < freeBuffers.size(); ++k) {
      const size_t c = capacity[static_cast<size_t>(freeBuffers[k])];
      if (c >= floats && (best < 0 || c < capacity[static_cast<size_t>(freeBuffers[static_cast<size_t>(best)])])) {
        best = static_cast<int>(k);
      }
    }
    if (best < 0 && !freeBuffers.empty()) {
      best = 0;
      for (size_t k = 1; k < freeBuffers.size(); ++k) {
        if (capacity[static_cast<size_t>(freeBuffers[k])] > capacity[static_cast<size_t>(freeBuffers[static_cast<size_t>(best)])]) {
          best = static_cast<int>(k);
        }
      }
    }
    int buffer;
    if (best >= 0) {
      buffer = freeBuffers[static_cast<size_t>(best)];
      freeBuffers.erase(freeBuffers.begin() + best);
      capacity[static_cast<size_t>(buffer)] = std::max(capacity[static_cast<size_t>(buffer)], floats);
    } else {
      buffer = static_cast<int>(capacity.size());
      capacity.push_back(floats);
    }
    return buffer;
  };
  auto release = [&](int value, int step) {
    if (value >= 0 && lastUse[static_cast<size_t>(value)] == step) {
      freeBuffers.push_back(bufferOf[static_cast<size_t>(value)]);
      lastUse[static_cast<size_t>(value)] = -2;  // released once even when read twice
    }
  };

  bufferOf[static_cast<size_t>(graph.input)] = take(shapes[static_cast<size_t>(graph.input)].count());
  for (size_t i = 0; i < steps.size(); ++i) {
    const Step& s = steps[i];
    // The output's buffer is taken before the inputs are given back, so a
    // step never writes over what it reads.
    bufferOf[static_cast<size_t>(s.output)] = take(shapes[static_cast<size_t>(s.output)].count());
    const int step = static_cast<int>(i);
    release(s.input, step);
    release(s.input2, step);
    release(s.residual, step);
  }

  buffers.resize(capacity.size());
  for (size_t b = 0; b < capacity.size(); ++b) buffers[b].assign(capacity[b]);
  for (size_t v = 0; v < n; ++v) {
    if (bufferOf[v] >= 0) values[v] = buffers[static_cast<size_t>(bufferOf[v])].data();
  }
  return true;
}

}  // namespace detector
