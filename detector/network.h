// The face network ready to run: the graph built from the model once, the
// weights packed once for the chosen kernel set, and a small cache of plans,
// one per input size. Not thread-safe: callers serialise (the detector lock).
#pragma once

#include "detector/graph.h"
#include "detector/kernel_path.h"
#include "detector/plan.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace detector {

struct KernelSet;

class Network {
 public:
  /// Reads the model (which must outlive the network), builds the graph and
  /// packs the weights for the best kernel path of this processor.
  bool init(const std::uint8_t* model, std::size_t size, std::string* error);
  bool ready() const { return ready_; }
  const Graph& graph() const { return graph_; }

  /// Runs later detections on `path`; false (and nothing changed) when this
  /// processor cannot run it. Repacks the weights and drops the plans.
  bool setKernelPath(KernelPath path);
  KernelPath kernelPath() const { return path_; }

  /// Finds or builds the plan for an input of height x width (each a multiple
  /// of 32) and returns its input buffer, height x width x 3 floats; null when
  /// the size cannot be planned.
  float* prepare(int height, int width);
  /// Runs the prepared plan; false when nothing was prepared, or when
  /// `cancel` read true before one of its layers (the outputs are then
  /// unfinished).
  bool run(const std::atomic<bool>* cancel = nullptr);

  /// The head outputs of the last run: one logit per cell, and 16 regressors per cell.
  const float* scores(Shape& shape) const;
  const float* boxes(Shape& shape) const;

  /// Plans kept at most; the least recently used one goes first.
  static constexpr int kMaxPlans = 4;

 private:
  struct Entry {
    std::unique_ptr<Plan> plan;
    std::uint64_t lastUsed = 0;
  };
  static bool cancelled(const std::atomic<bool>* cancel) {
    return cancel && cancel->load(std::memory_order_relaxed);
  }
  void packWeights();
  bool runReference(Plan& plan, const std::atomic<bool>* cancel) const;
  bool runVector(Plan& plan, const std::atomic<bool>* cancel) const;
  void runConvStep(Plan& plan, const Step& step) const;

  TfliteModel model_;
  Graph graph_;
  bool ready_ = false;
  KernelPath path_ = KernelPath::Reference;
  const KernelSet* kernels_ = nullptr;  ///< null on the reference path
  std::vector<std::vector<float>> packed_;  ///< per layer: its weights in kernels_' layout
  std::vector<int> channelStride_;          ///< per depthwise layer: channels of its packed rows
  std::vector<Entry> plans_;
  Entry* current_ = nullptr;
  std::uint64_t clock_ = 0;
};

}  // namespace detector
