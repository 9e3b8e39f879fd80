// A run on a vector kernel set: the plan's steps, fused convolutions included.
#include "detector/kernels.h"
#include "detector/network.h"

namespace detector {

namespace {

ConvParams planned(const Layer& l, const PlannedLayer& p) {
  ConvParams cp = l.conv;
  cp.padTop = p.padTop;
  cp.padLeft = p.padLeft;
  cp.relu = l.relu;
  return cp;
}

// One output row of patches of a convolution: per output pixel its taps in
// the weights' order (kernel row, column, input channel), zero off the edge.
// Plain loops: a tap is a few floats (3 for the first layer), too short for
// a call to memcpy to pay off (Windows' msvcrt makes it a real call).
void unfoldRow(const float* in, Shape inShape, const ConvParams& p, int oy, int outW, float* patches) {
  const int c = inShape.c;
  for (int ox = 0; ox < outW; ++ox) {
    for (int ky = 0; ky < p.kernelH; ++ky) {
      const int iy = oy * p.strideH + ky * p.dilationH - p.padTop;
      for (int kx = 0; kx < p.kernelW; ++kx) {
        const int ix = ox * p.strideW + kx * p.dilationW - p.padLeft;
        if (iy < 0 || iy >= inShape.h || ix < 0 || ix >= inShape.w) {
          for (int i = 0; i < c; ++i) patches[i] = 0.0f;
        } else {
          const float* src = in + (static_cast<std::size_t>(iy) * inShape.w + ix) * c;
          for (int i = 0; i < c; ++i) patches[i] = src[i];
        }
        patches += c;
      }
    }
  }
}

}  // namespace

void Network::runConvStep(Plan& plan, const Step& s) const {
  const Layer& l = graph_.layers[static_cast<size_t>(s.layer)];
  const PlannedLayer& p = plan.layers[static_cast<size_t>(s.layer)];
  GemmArgs g;
  g.n = p.out.c;
  g.packed = packed_[static_cast<size_t>(s.layer)].data();
  g.out = plan.values[static_cast<size_t>(s.output)];
  g.ldo = static_cast<std::size_t>(p.out.c);
  g.reluBefore = l.relu;
  if (s.add >= 0) {
    g.residual = plan.values[static_cast<size_t>(s.residual)];
    g.residualChannels = plan.shapes[static_cast<size_t>(s.residual)].c;
    g.ldr = static_cast<std::size_t>(g.residualChannels);
    g.reluAfter = graph_.layers[static_cast<size_t>(s.add)].relu;
  }
  const std::size_t rowPixels = static_cast<std::size_t>(p.out.w);
  auto rowOf = [&](GemmArgs& row, int y) {
    row.out = g.out + static_cast<std::size_t>(y) * rowPixels * g.ldo;
    if (row.residual) row.residual = g.residual + static_cast<std::size_t>(y) * rowPixels * g.ldr;
  };

  if (s.depthwise >= 0) {
    // Each depthwise output row goes through the scratch straight into the product.
    const Layer& dl = graph_.layers[static_cast<size_t>(s.depthwise)];
    const PlannedLayer& dp = plan.layers[static_cast<size_t>(s.depthwise)];
    DepthwiseArgs d;
    d.in = plan.values[static_cast<size_t>(s.input)];
    d.inShape = dp.in;
    d.outShape = dp.out;
    d.weights = packed_[static_cast<size_t>(s.depthwise)].data();
    d.channelStride = channelStride_[static_cast<size_t>(s.depthwise)];
    d.conv = planned(dl, dp);
    d.out = plan.scratch.data();
    GemmArgs row = g;
    row.a = plan.scratch.data();
    row.lda = static_cast<std::size_t>(dp.out.c);
    row.m = dp.out.w;
    row.k = dp.out.c;
    for (int y = 0; y < dp.out.h; ++y) {
      d.rowBegin = y;
      d.rowEnd = y + 1;
      kernels_->depthwise(d);
      rowOf(row, y);
      kernels_->gemm(row);
    }
  } else if (isPointwiseConv(l)) {
    g.a = plan.values[static_cast<size_t>(s.input)];
    g.lda = static_cast<std::size_t>(p.in.c);
    g.m = p.out.h * p.out.w;
    g.k = p.in.c;
    kernels_->gemm(g);
  } else {
    const ConvParams cp = planned(l, p);
    GemmArgs row = g;
    row.a = plan.scratch.data();
    row.k = l.conv.kernelH * l.conv.kernelW * p.in.c;
    row.lda = static_cast<std::size_t>(row.k);
    row.m = p.out.w;
    const float* in = plan.values[static_cast<size_t>(s.input)];
    for (int y = 0; y < p.out.h; ++y) {
      unfoldRow(in, p.in, cp, y, p.out.w, plan.scratch.data());
      rowOf(row, y);
      kernels_->gemm(row);
    }
  }
}

bool Network::runVector(Plan& plan, const std::atomic<bool>* cancel) const {
  for (const Step& s : plan.steps) {
    if (cancelled(cancel)) return false;
    const Layer& l = graph_.layers[static_cast<size_t>(s.layer)];
    const PlannedLayer& p = plan.layers[static_cast<size_t>(s.layer)];
    const float* in = plan.values[static_cast<size_t>(s.input)];
    float* out = plan.values[static_cast<size_t>(s.output)];
    const ConvParams cp = planned(l, p);
    switch (l.type) {
      case LayerType::Conv:
        runConvStep(plan, s);
        break;
      case LayerType::Depthwise:
        if (l.multiplier == 1) {
          DepthwiseArgs d;
          d.in = in;
          d.inShape = p.in;
          d.outShape = p.out;
          d.weights = packed_[static_cast<size_t>(s.layer)].data();
          d.channelStride = channelStride_[static_cast<size_t>(s.layer)];
          d.conv = cp;
          d.rowBegin = 0;
          d.rowEnd = p.out.h;
          d.out = out;
          kernels_->depthwise(d);
        } else {
          depthwiseConv2dRef(in, p.in, l.weights.data(), l.bias.data(), cp, l.multiplier, out, p.out);
        }
        break;
      case LayerType::Add:
        kernels_->add(in, plan.values[static_cast<size_t>(s.input2)], p.out.count(), l.relu, out);
        break;
      case LayerType::Relu:
        kernels_->relu(in, p.out.count(), out);
        break;
      case LayerType::Pad:
        padRef(in, p.in, l.padBefore[0], l.padBefore[1], l.padBefore[2], out, p.out);
        break;
      case LayerType::MaxPool:
        kernels_->maxPool(in, p.in, cp, out, p.out);
        break;
      case LayerType::Resize:
        kernels_->resizeBilinear(in, p.in, l.alignCorners, l.halfPixelCenters, out, p.out);
        break;
      case LayerType::Reshape:
        break;
    }
  }
  return true;
}

}  // namespace detector
