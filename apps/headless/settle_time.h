// How long a picture must run through an effect before it shows what the
// effect does once it has found the faces: Spyglass's boxes locked on and its
// ID cards revealed, their lines typed. Renders of one still picture run that
// long before they keep a frame.
#pragma once

#include "headless/plugin_library.h"

#include <vector>

namespace headless {

/// Seconds: 2.5 + the plugin's "Reveal Time" (its default from `table`, or
/// `revealTime` when that is 0 or more); 4 for a plugin without one.
double settleSeconds(const std::vector<ParamListing>& table, double revealTime = -1.0);

}  // namespace headless
