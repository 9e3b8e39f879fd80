// The character sets of the two HUD fonts.
#pragma once

#include <string>
#include <vector>

namespace fontgen {

/// Sorted code points of the named set ("ShareTechMono" or "OrbitronBold"); empty for an unknown name.
std::vector<int> charset(const std::string& name);

}  // namespace fontgen
