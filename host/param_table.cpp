#include "host/param_table.h"

namespace ffgl {

std::uint32_t ParamTable::declare(const char* name, std::uint32_t type, float defaultValue) {
  HostParam p;
  p.name = name ? name : "";
  p.type = type;
  p.defaultValue = defaultValue;
  params_.push_back(std::move(p));
  return count() - 1;
}

std::uint32_t ParamTable::declareText(const char* name, const char* defaultText) {
  const std::uint32_t index = declare(name, 100, 0.0f);
  params_[index].defaultText = defaultText ? defaultText : "";
  return index;
}

std::uint32_t ParamTable::declareOption(const char* name, std::uint32_t elementCount,
                                        float defaultValue) {
  const std::uint32_t index = declare(name, 11, defaultValue);
  params_[index].elements.resize(elementCount);
  return index;
}

void ParamTable::setDefault(std::uint32_t index, float value) {
  if (HostParam* p = find(index)) p->defaultValue = value;
}

void ParamTable::setRange(std::uint32_t index, float minValue, float maxValue) {
  if (HostParam* p = find(index)) {
    p->minValue = minValue;
    p->maxValue = maxValue;
  }
}

void ParamTable::setElement(std::uint32_t index, std::uint32_t element, const char* name,
                            float value) {
  HostParam* p = find(index);
  if (!p || element >= p->elements.size()) return;
  p->elements[element].name = name ? name : "";
  p->elements[element].value = value;
}

void ParamTable::setGroup(std::uint32_t index, const char* group) {
  if (HostParam* p = find(index)) p->group = group ? group : "";
}

const HostParam* ParamTable::find(std::uint32_t index) const {
  return index < params_.size() ? &params_[index] : nullptr;
}

HostParam* ParamTable::find(std::uint32_t index) {
  return index < params_.size() ? &params_[index] : nullptr;
}

}  // namespace ffgl
