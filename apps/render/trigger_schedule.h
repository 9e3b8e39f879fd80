// When the render fires event parameters: each "NAME@N" trigger sets its
// parameter to 1 on frame N and back to 0 on the frame after, as a host's
// button press would.
#pragma once

#include "param_assign.h"

#include <utility>
#include <vector>

namespace render {

class TriggerSchedule {
 public:
  TriggerSchedule(std::vector<Trigger> triggers, size_t parameterCount)
      : triggers_(std::move(triggers)), state_(parameterCount, 0.0f) {}
  /// The (parameter, value) changes to send before frame `index`, in order.
  void changesAt(long index, std::vector<std::pair<std::uint32_t, float>>& out);

 private:
  std::vector<Trigger> triggers_;
  std::vector<float> state_;  ///< the value each parameter was last sent
};

}  // namespace render
