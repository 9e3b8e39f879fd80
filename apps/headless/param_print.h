// The parameter table of a plugin as text, the way a host lists it.
#pragma once

#include "headless/plugin_library.h"

#include <cstdio>
#include <vector>

namespace headless {

/// One line per parameter (index, name, type, default, range, group), then
/// one indented line per option element.
void printParamTable(std::FILE* out, const std::vector<ParamListing>& rows);

}  // namespace headless
