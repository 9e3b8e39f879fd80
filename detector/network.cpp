#include "detector/network.h"

#include "detector/kernels.h"
#include "detector/ops_ref.h"

namespace detector {

bool Network::init(const std::uint8_t* model, std::size_t size, std::string* error) {
  ready_ = false;
  plans_.clear();
  current_ = nullptr;
  if (!parseTflite(model, size, model_, error)) return false;
  if (!buildGraph(model_, graph_, error)) return false;
  path_ = bestKernelPath();
  kernels_ = kernelSet(path_);
  packWeights();
  ready_ = true;
  return true;
}

bool Network::setKernelPath(KernelPath path) {
  if (!kernelPathSupported(path)) return false;
  if (path == path_) return true;
  path_ = path;
  kernels_ = kernelSet(path);
  plans_.clear();  // plans are laid out for their path's steps
  current_ = nullptr;
  packWeights();
  return true;
}

void Network::packWeights() {
  packed_.assign(graph_.layers.size(), std::vector<float>());
  channelStride_.assign(graph_.layers.size(), 0);
  if (!kernels_) return;
  for (size_t i = 0; i < graph_.layers.size(); ++i) {
    const Layer& l = graph_.layers[i];
    if (l.type == LayerType::Conv) {
      const int k = static_cast<int>(l.weights.size() / static_cast<size_t>(l.outChannels));
      packGemmWeights(l.weights.data(), l.bias.data(), l.outChannels, k, kernels_->gemmPanel, packed_[i]);
    } else if (l.type == LayerType::Depthwise && l.multiplier == 1) {
      channelStride_[i] = (l.outChannels + 7) / 8 * 8;
      packDepthwiseWeights(l.weights.data(), l.bias.data(), l.conv.kernelH * l.conv.kernelW, l.outChannels,
                           channelStride_[i], packed_[i]);
    }
  }
}

float* Network::prepare(int height, int width) {
  current_ = nullptr;
  if (!ready_ || height <= 0 || width <= 0 || height % 32 || width % 32) return nullptr;
  ++clock_;
  for (Entry& e : plans_) {
    if (e.plan->height == height && e.plan->width == width) {
      e.lastUsed = clock_;
      current_ = &e;
      return e.plan->values[static_cast<size_t>(graph_.input)];
    }
  }
  Entry entry;
  entry.plan = std::make_unique<Plan>();
  if (!entry.plan->build(graph_, height, width, kernels_ != nullptr)) return nullptr;
  entry.lastUsed = clock_;
  if (static_cast<int>(plans_.size()) >= kMaxPlans) {
    size_t oldest = 0;
    for (size_t i = 1; i < plans_.size(); ++i) {
      if (plans_[i].lastUsed < plans_[oldest].lastUsed) oldest = i;
    }
    plans_.erase(plans_.begin() + static_cast<long>(oldest));
  }
  plans_.push_back(std::move(entry));
  current_ = &plans_.back();
  return current_->plan->values[static_cast<size_t>(graph_.input)];
}

bool Network::run(const std::atomic<bool>* cancel) {
  if (!current_) return false;
  return kernels_ ? runVector(*current_->plan, cancel) : runReference(*current_->plan, cancel);
}

bool Network::runReference(Plan& plan, const std::atomic<bool>* cancel) const {
  for (const Step& s : plan.steps) {
    if (cancelled(cancel)) return false;
    const Layer& l = graph_.layers[static_cast<size_t>(s.layer)];
    const PlannedLayer& p = plan.layers[static_cast<size_t>(s.layer)];
    const float* in = plan.values[static_cast<size_t>(l.input)];
    float* out = plan.values[static_cast<size_t>(l.output)];
    ConvParams cp = l.conv;
    cp.padTop = p.padTop;
    cp.padLeft = p.padLeft;
    cp.relu = l.relu;
    switch (l.type) {
      case LayerType::Conv:
        conv2dRef(in, p.in, l.weights.data(), l.bias.data(), cp, out, p.out);
        break;
      case LayerType::Depthwise:
        depthwiseConv2dRef(in, p.in, l.weights.data(), l.bias.data(), cp, l.multiplier, out, p.out);
        break;
      case LayerType::Add:
        addRef(in, plan.values[static_cast<size_t>(l.input2)], p.out.count(), l.relu, out);
        break;
      case LayerType::Relu:
        reluRef(in, p.out.count(), out);
        break;
      case LayerType::Pad:
        padRef(in, p.in, l.padBefore[0], l.padBefore[1], l.padBefore[2], out, p.out);
        break;
      case LayerType::MaxPool:
        maxPool2dRef(in, p.in, cp, out, p.out);
        break;
      case LayerType::Resize:
        resizeBilinearRef(in, p.in, l.alignCorners, l.halfPixelCenters, out, p.out);
        break;
      case LayerType::Reshape:
        break;
    }
  }
  return true;
}

const float* Network::scores(Shape& shape) const {
  if (!current_) return nullptr;
  shape = current_->plan->shapes[static_cast<size_t>(graph_.scores)];
  return current_->plan->values[static_cast<size_t>(graph_.scores)];
}

const float* Network::boxes(Shape& shape) const {
  if (!current_) return nullptr;
  shape = current_->plan->shapes[static_cast<size_t>(graph_.boxes)];
  return current_->plan->values[static_cast<size_t>(graph_.boxes)];
}

}  // namespace detector
