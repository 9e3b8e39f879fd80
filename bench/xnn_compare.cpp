#include "xnn_compare.h"

#if defined(SPYGLASS_HAVE_XNNPACK)

#include <xnnpack.h>

#include <limits>
#include <mutex>

namespace detector {

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

bool initialised() {
  static bool ok = false;
  static std::once_flag once;
  std::call_once(once, [] { ok = xnn_initialize(nullptr) == xnn_status_success; });
  return ok;
}

xnn_operator_t createLayer(const Layer& l, const PlannedLayer& p, const Plan& plan) {
  xnn_operator_t op = nullptr;
  const float outMin = l.relu ? 0.0f : -kInf;
  const float* in = plan.values[static_cast<size_t>(l.input)];
  float* out = plan.values[static_cast<size_t>(l.output)];
  const uint32_t same = l.samePadding ? XNN_FLAG_TENSORFLOW_SAME_PADDING : 0;
  switch (l.type) {
    case LayerType::Conv:
      if (xnn_create_convolution2d_nhwc_f32(0, 0, 0, 0, static_cast<uint32_t>(l.conv.kernelH),
                                            static_cast<uint32_t>(l.conv.kernelW), static_cast<uint32_t>(l.conv.strideH),
                                            static_cast<uint32_t>(l.conv.strideW), static_cast<uint32_t>(l.conv.dilationH),
                                            static_cast<uint32_t>(l.conv.dilationW), 1, static_cast<size_t>(p.in.c),
                                            static_cast<size_t>(p.out.c), static_cast<size_t>(p.in.c),
                                            static_cast<size_t>(p.out.c), l.weights.data(), l.bias.data(), outMin, kInf,
                                            same, &op) != xnn_status_success ||
          xnn_setup_convolution2d_nhwc_f32(op, 1, static_cast<size_t>(p.in.h), static_cast<size_t>(p.in.w), in, out,
                                           nullptr) != xnn_status_success) {
        break;
      }
      return op;
    case LayerType::Depthwise:
      if (xnn_create_convolution2d_nhwc_f32(0, 0, 0, 0, static_cast<uint32_t>(l.conv.kernelH),
                                            static_cast<uint32_t>(l.conv.kernelW), static_cast<uint32_t>(l.conv.strideH),
                                            static_cast<uint32_t>(l.conv.strideW), static_cast<uint32_t>(l.conv.dilationH),
                                            static_cast<uint32_t>(l.conv.dilationW), static_cast<uint32_t>(p.in.c), 1,
                                            static_cast<size_t>(l.multiplier), static_cast<size_t>(p.in.c),
                                            static_cast<size_t>(p.out.c), l.weights.data(), l.bias.data(), outMin, kInf,
                                            same | XNN_FLAG_DEPTHWISE_CONVOLUTION, &op) != xnn_status_success ||
          xnn_setup_convolution2d_nhwc_f32(op, 1, static_cast<size_t>(p.in.h), static_cast<size_t>(p.in.w), in, out,
                                           nullptr) != xnn_status_success) {
        break;
      }
      return op;
    case LayerType::Add: {
      const size_t shape[4] = {1, static_cast<size_t>(p.in.h), static_cast<size_t>(p.in.w), static_cast<size_t>(p.in.c)};
      if (xnn_create_add_nd_f32(outMin, kInf, 0, &op) != xnn_status_success ||
          xnn_setup_add_nd_f32(op, 4, shape, 4, shape, in, plan.values[static_cast<size_t>(l.input2)], out, nullptr) !=
              xnn_status_success) {
        break;
      }
      return op;
    }
    case LayerType::Relu:
      if (xnn_create_clamp_nc_f32(static_cast<size_t>(p.in.c), static_cast<size_t>(p.in.c), static_cast<size_t>(p.in.c),
                                  0.0f, kInf, 0, &op) != xnn_status_success ||
          xnn_setup_clamp_nc_f32(op, static_cast<size_t>(p.in.h) * static_cast<size_t>(p.in.w), in, out, nullptr) !=
              xnn_status_success) {
        break;
      }
      return op;
    case LayerType::MaxPool:
      if (xnn_create_max_pooling2d_nhwc_f32(0, 0, 0, 0, static_cast<uint32_t>(l.conv.kernelH),
                                            static_cast<uint32_t>(l.conv.kernelW), static_cast<uint32_t>(l.conv.strideH),
                                            static_cast<uint32_t>(l.conv.strideW), 1, 1, static_cast<size_t>(p.in.c),
                                            static_cast<size_t>(p.in.c), static_cast<size_t>(p.in.c),
                                            l.relu ? 0.0f : -kInf, kInf, same, &op) != xnn_status_success ||
          xnn_setup_max_pooling2d_nhwc_f32(op, 1, static_cast<size_t>(p.in.h), static_cast<size_t>(p.in.w), in, out,
                                           nullptr) != xnn_status_success) {
        break;
      }
      return op;
    case LayerType::Pad: {
      const size_t shape[4] = {1, static_cast<size_t>(p.in.h), static_cast<size_t>(p.in.w), static_cast<size_t>(p.in.c)};
      const size_t pre[4] = {0, static_cast<size_t>(l.padBefore[0]), static_cast<size_t>(l.padBefore[1]),
                             static_cast<size_t>(l.padBefore[2])};
      const size_t post[4] = {0, static_cast<size_t>(l.padAfter[0]), static_cast<size_t>(l.padAfter[1]),
                              static_cast<size_t>(l.padAfter[2])};
      const float zero = 0.0f;
      if (xnn_create_constant_pad_nd_x32(&zero, 0, &op) != xnn_status_success ||
          xnn_setup_constant_pad_nd_x32(op, 4, shape, pre, post, in, out, nullptr) != xnn_status_success) {
        break;
      }
      return op;
    }
    case LayerType::Resize: {
      // Without flags XNNPACK samples at half-pixel centres.
      if (!l.halfPixelCenters && !l.alignCorners) break;
      const uint32_t flags = l.alignCorners ? XNN_FLAG_ALIGN_CORNERS : 0;
      if (xnn_create_resize_bilinear2d_nhwc_f32(static_cast<size_t>(p.in.c), static_cast<size_t>(p.in.c),
                                                static_cast<size_t>(p.in.c), flags, &op) != xnn_status_success ||
          xnn_setup_resize_bilinear2d_nhwc_f32(op, 1, static_cast<size_t>(p.in.h), static_cast<size_t>(p.in.w),
                                               static_cast<size_t>(p.out.h), static_cast<size_t>(p.out.w), in, out,
                                               nullptr) != xnn_status_success) {
        break;
      }
      return op;
    }
    case LayerType::Reshape:
      break;
  }
  if (op) xnn_delete_operator(op);
  return nullptr;
}

}  // namespace

bool XnnPlan::available() { return initialised(); }

bool XnnPlan::create(const Graph& graph, const Plan& plan) {
  release();
  if (!initialised()) return false;
  ops_.reserve(graph.layers.size());
  for (size_t i = 0; i < graph.layers.size(); ++i) {
    xnn_operator_t op = createLayer(graph.layers[i], plan.layers[i], plan);
    if (!op) {
      release();
      return false;
    }
    ops_.push_back(op);
  }
  return true;
}

bool XnnPlan::run() {
  for (void* op : ops_) {
    if (xnn_run_operator(static_cast<xnn_operator_t>(op), nullptr) != xnn_status_success) return false;
  }
  return !ops_.empty();
}

void XnnPlan::release() {
  for (void* op : ops_) xnn_delete_operator(static_cast<xnn_operator_t>(op));
  ops_.clear();
}

}  // namespace detector

#else  // no XNNPACK in this build: the reference kernels run instead

namespace detector {

bool XnnPlan::available() { return false; }
bool XnnPlan::create(const Graph&, const Plan&) { return false; }
bool XnnPlan::run() { return false; }
void XnnPlan::release() { ops_.clear(); }

}  // namespace detector

#endif
