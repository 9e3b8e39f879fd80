// The face network ready to run: the graph built from the model once, and a
// small cache of plans, one per input size, each with its XNNPACK operators
// when XNNPACK is there. Not thread-safe: callers serialise (the detector lock).
#pragma once

#include "detector/graph.h"
#include "detector/plan.h"
#include "detector/xnn_backend.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace detector {

enum class Backend {
  Fastest,    ///< XNNPACK where it is available, the reference kernels otherwise
  Reference,  ///< the scalar reference kernels only
};

class Network {
 public:
  /// Reads the model (which must outlive the network) and builds the graph.
  bool init(const std::uint8_t* model, std::size_t size, std::string* error);
  bool ready() const { return ready_; }
  const Graph& graph() const { return graph_; }

  void setBackend(Backend backend);
  /// Finds or builds the plan for an input of height x width (each a multiple
  /// of 32) and returns its input buffer, height x width x 3 floats; null when
  /// the size cannot be planned.
  float* prepare(int height, int width);
  /// Runs the prepared plan; false when nothing was prepared or a kernel failed.
  bool run();
  /// True when the prepared plan runs on XNNPACK.
  bool usesXnnpack() const;

  /// The head outputs of the last run: one logit per cell, and 16 regressors per cell.
  const float* scores(Shape& shape) const;
  const float* boxes(Shape& shape) const;

  /// Plans kept at most; the least recently used one goes first.
  static constexpr int kMaxPlans = 4;

 private:
  struct Entry {
    std::unique_ptr<Plan> plan;
    std::unique_ptr<XnnPlan> xnn;
    std::uint64_t lastUsed = 0;
  };
  void runReference(const Plan& plan) const;

  TfliteModel model_;
  Graph graph_;
  bool ready_ = false;
  Backend backend_ = Backend::Fastest;
  std::vector<Entry> plans_;
  Entry* current_ = nullptr;
  std::uint64_t clock_ = 0;
};

}  // namespace detector
