#include "headless/param_print.h"

#include <algorithm>
#include <string>

namespace headless {

void printParamTable(std::FILE* out, const std::vector<ParamListing>& rows) {
  std::fprintf(out, "%zu parameters\n", rows.size());
  std::fprintf(out, "%3s  %-18s %-9s %-46s %-14s %s\n", "#", "name", "type", "default", "range", "group");
  for (const auto& row : rows) {
    std::string def;
    char buffer[64];
    if (ffgl::isTextType(row.type)) {
      def = "\"" + row.defaultText + "\"";
    } else {
      std::snprintf(buffer, sizeof buffer, "%g", static_cast<double>(row.defaultValue));
      def = buffer;
    }
    // An option's range is that of its choices' values; a text has none.
    float low = row.minValue, high = row.maxValue;
    for (size_t i = 0; i < row.elements.size(); ++i) {
      low = i == 0 ? row.elements[i].second : std::min(low, row.elements[i].second);
      high = i == 0 ? row.elements[i].second : std::max(high, row.elements[i].second);
    }
    if (ffgl::isTextType(row.type)) {
      std::snprintf(buffer, sizeof buffer, "-");
    } else {
      std::snprintf(buffer, sizeof buffer, "[%g, %g]", static_cast<double>(low), static_cast<double>(high));
    }
    std::fprintf(out, "%3u  %-18s %-9s %-46s %-14s %s\n", row.index, row.name.c_str(), paramTypeName(row.type),
                 def.c_str(), buffer, row.group.c_str());
    for (const auto& element : row.elements) {
      std::fprintf(out, "%29s%g = %s\n", "", static_cast<double>(element.second), element.first.c_str());
    }
  }
}

}  // namespace headless
