#include "trigger_schedule.h"

namespace render {

void TriggerSchedule::changesAt(long index, std::vector<std::pair<std::uint32_t, float>>& out) {
  out.clear();
  // Presses first: a parameter fired on this frame by one trigger is not
  // released by another that fired on the frame before.
  for (const Trigger& t : triggers_) {
    if (t.index >= state_.size() || t.frame != index || state_[t.index] > 0.0f) continue;
    state_[t.index] = 1.0f;
    out.emplace_back(t.index, 1.0f);
  }
  for (const Trigger& t : triggers_) {
    if (t.index >= state_.size() || t.frame != index - 1 || !(state_[t.index] > 0.0f)) continue;
    bool pressedNow = false;
    for (const Trigger& u : triggers_) pressedNow = pressedNow || (u.index == t.index && u.frame == index);
    if (pressedNow) continue;
    state_[t.index] = 0.0f;
    out.emplace_back(t.index, 0.0f);
  }
}

}  // namespace render
