// The host-side parameter table: what the host sees when it lists, queries and
// sets parameters (name, FFGL type, default, range, option elements, group).
// One per plugin instance; filled by the effect's registration calls.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ffgl {

struct ParamElement {
  std::string name;
  float value = 0.0f;
};

struct HostParam {
  std::string name;
  std::uint32_t type = 0;    ///< FFGL parameter type
  float defaultValue = 0.0f; ///< float default (not used by text types)
  std::string defaultText;   ///< default of text types
  float minValue = 0.0f;     ///< range reported to the host
  float maxValue = 1.0f;
  std::vector<ParamElement> elements;  ///< option elements, empty for other types
  std::string group;         ///< empty when the parameter has no group
};

class ParamTable {
 public:
  /// Appends a parameter at the end of the table and returns its index.
  std::uint32_t declare(const char* name, std::uint32_t type, float defaultValue);
  std::uint32_t declareText(const char* name, const char* defaultText);
  std::uint32_t declareOption(const char* name, std::uint32_t elementCount, float defaultValue);

  void setDefault(std::uint32_t index, float value);
  void setRange(std::uint32_t index, float minValue, float maxValue);
  void setElement(std::uint32_t index, std::uint32_t element, const char* name, float value);
  void setGroup(std::uint32_t index, const char* group);

  std::uint32_t count() const { return static_cast<std::uint32_t>(params_.size()); }
  /// Null for an index past the end.
  const HostParam* find(std::uint32_t index) const;
  HostParam* find(std::uint32_t index);

 private:
  std::vector<HostParam> params_;
};

}  // namespace ffgl
