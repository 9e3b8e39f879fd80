// The character sets of the two HUD fonts.
#pragma once

#include <string>
#include <vector>

namespace fontgen {

/// Sorted code points of the named set ("ShareTechMono" or "OrbitronBold"); empty for an unknown name.
std::vector<int> charset(const std::string& name);

/// Sorted code points a HUD font takes beyond its set where it or one of its
/// fallback fonts has them: Latin Extended-A and most of -B, Greek, Cyrillic.
std::vector<int> coveredExtras();

}  // namespace fontgen
