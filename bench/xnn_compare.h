// XNNPACK as a yardstick for our kernels (the benchmark only; the plugin
// never links it): one XNNPACK operator per layer, created and bound to an
// unfused plan's buffers once per input size, then run with no further set-up.
#pragma once

#include "detector/graph.h"
#include "detector/plan.h"

#include <vector>

namespace detector {

class XnnPlan {
 public:
  XnnPlan() = default;
  XnnPlan(const XnnPlan&) = delete;
  XnnPlan& operator=(const XnnPlan&) = delete;
  ~XnnPlan() { release(); }

  /// True when this build has XNNPACK and it initialises on this processor.
  static bool available();

  /// Creates and sets up every operator for `plan`; false (and nothing kept)
  /// when XNNPACK is absent or refuses any layer. The plan's buffers must not move afterwards.
  bool create(const Graph& graph, const Plan& plan);
  /// Runs all operators in order on the calling thread.
  bool run();
  void release();
  bool ready() const { return !ops_.empty(); }

 private:
  std::vector<void*> ops_;  ///< xnn_operator_t per layer
};

}  // namespace detector
