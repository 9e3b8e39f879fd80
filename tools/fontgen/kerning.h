// Pair kerning of a font as HarfBuzz applies it (GPOS pair adjustments and
// legacy kern tables alike), through HarfBuzz's FreeType bridge.
#pragma once

#include "font_import.h"

#include <vector>

namespace fontgen {

struct KernPair {
  int first, second;
  double adjust;  ///< em, added to the pen between the two characters
};

/// Every pair of `codepoints` whose advance HarfBuzz changes, sorted by first, then second.
std::vector<KernPair> pairKerning(const FontFile& font, const std::vector<int>& codepoints);

}  // namespace fontgen
