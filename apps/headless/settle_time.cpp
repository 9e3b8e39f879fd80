#include "headless/settle_time.h"

namespace headless {

namespace {

// Detection, the tracker's confirmation and the box's lock-on take about a
// second; after the reveal the three info lines type for about 1.2 s more.
constexpr double kAroundTheReveal = 2.5;
constexpr double kWithoutReveal = 4.0;

}  // namespace

double settleSeconds(const std::vector<ParamListing>& table, double revealTime) {
  for (const ParamListing& p : table) {
    if (p.name != "Reveal Time") continue;
    return kAroundTheReveal + (revealTime >= 0.0 ? revealTime : static_cast<double>(p.defaultValue));
  }
  return kWithoutReveal;
}

}  // namespace headless
