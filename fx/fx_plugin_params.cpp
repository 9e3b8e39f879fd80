// FxPlugin: parameter registration, storage and the host's parameter calls.
#include "fx/fx_plugin.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace fx {

namespace {

// paramText returns a reference, so its fallback needs a string that outlives the call.
const std::string kEmptyText;

}  // namespace

FxPlugin::FxPlugin() {
  minInputs = 1;
  maxInputs = 1;
  supportsSetTime = true;
  supportsTopLeft = true;
}

FxPlugin::~FxPlugin() = default;

// ---- registration ----

int FxPlugin::appendParam(ParamKind kind, const char* name, float minValue, float maxValue,
                          float value, const char* group, std::uint32_t hostType) {
  // The size before the push is the new parameter's index. Definitions, values and texts each grow
  // by one entry per parameter, whatever its kind, so that one index fits all three.
  const int index = static_cast<int>(paramDefs.size());
  ParamDef def;
  def.kind = kind;
  def.name = name ? name : "";
  def.minValue = minValue;
  def.maxValue = maxValue;
  paramDefs.push_back(std::move(def));
  paramValues.push_back(value);
  paramTexts.emplace_back();
  const std::uint32_t hostIndex = hostParams.declare(name, hostType, value);
  if (group) hostParams.setGroup(hostIndex, group);
  return index;
}

int FxPlugin::addFloatParam(const char* name, float def, float minValue, float maxValue,
                            const char* group) {
  // The host's default is the unclamped value in the parameter's own units.
  const int index = appendParam(ParamKind::Float, name, minValue, maxValue, def, group,
                                ffgl::kTypeStandard);
  // Passes this class's own index as the host's, which is right only while hostParams receives
  // every parameter in the same order as paramDefs.
  hostParams.setRange(static_cast<std::uint32_t>(index), minValue, maxValue);
  return index;
}

int FxPlugin::addColorParam(const char* name, float r, float g, float b, const char* group) {
  // A null name becomes an empty string here, so the suffixes below can be joined to it.
  const std::string base = name ? name : "";
  const int first = appendParam(ParamKind::ColorRed, base.c_str(), 0.0f, 1.0f, r, group,
                                ffgl::kTypeRed);
  appendParam(ParamKind::ColorGreen, (base + "_green").c_str(), 0.0f, 1.0f, g, group,
              ffgl::kTypeGreen);
  appendParam(ParamKind::ColorBlue, (base + "_blue").c_str(), 0.0f, 1.0f, b, group,
              ffgl::kTypeBlue);
  return first;
}

int FxPlugin::addBoolParam(const char* name, bool on, const char* group) {
  return appendParam(ParamKind::Bool, name, 0.0f, 1.0f, on ? 1.0f : 0.0f, group,
                     ffgl::kTypeBoolean);
}

int FxPlugin::addEventParam(const char* name, const char* group) {
  return appendParam(ParamKind::Event, name, 0.0f, 1.0f, 0.0f, group, ffgl::kTypeEvent);
}

int FxPlugin::addTextParam(const char* name, const char* text, const char* group) {
  // Does by hand what appendParam does, since the host takes a text default through a call of its
  // own.
  const int index = static_cast<int>(paramDefs.size());
  ParamDef def;
  def.kind = ParamKind::Text;
  def.name = name ? name : "";
  paramDefs.push_back(std::move(def));
  // A text has no number; the entry keeps paramValues in step with paramDefs.
  paramValues.push_back(0.0f);
  paramTexts.emplace_back(text ? text : "");
  const std::uint32_t hostIndex = hostParams.declareText(name, text);
  if (group) hostParams.setGroup(hostIndex, group);
  return index;
}

int FxPlugin::addOptionParam(const char* name, const std::vector<const char*>& names, int def,
                             const char* group) {
  const int index = static_cast<int>(paramDefs.size());
  const auto n = static_cast<std::uint32_t>(names.size());
  ParamDef d;
  d.kind = ParamKind::Option;
  d.name = name ? name : "";
  d.minValue = 0.0f;
  // The last valid index: four names give a range of 0 to 3.
  d.maxValue = static_cast<float>(n) - 1.0f;
  for (const char* option : names) d.options.emplace_back(option ? option : "");
  paramDefs.push_back(std::move(d));
  paramValues.push_back(static_cast<float>(def));
  paramTexts.emplace_back();
  const std::uint32_t hostIndex = hostParams.declareOption(name, n, static_cast<float>(def));
  // Each element's value is its position, so the number the host sends back for an option is its
  // index.
  for (std::uint32_t k = 0; k < n; ++k) {
    hostParams.setElement(hostIndex, k, names[k], static_cast<float>(k));
  }
  if (group) hostParams.setGroup(hostIndex, group);
  return index;
}

// Sizes the per-parameter arrays that registration leaves alone. Equal counts mean that no event
// is pending. A parameter added afterwards would have no entry here: consumeEvent would report
// false for it and GetParameterDisplay null.
void FxPlugin::finishParams() {
  eventCounts.assign(paramDefs.size(), 0);
  eventSeen.assign(paramDefs.size(), 0);
  displayTexts.assign(paramDefs.size(), std::string());
}

// ---- reads ----

float FxPlugin::paramValue(int index) const {
  if (index < 0 || static_cast<size_t>(index) >= paramValues.size()) return 0.0f;
  return paramValues[static_cast<size_t>(index)];
}

const std::string& FxPlugin::paramText(int index) const {
  if (index < 0 || static_cast<size_t>(index) >= paramTexts.size()) return kEmptyText;
  return paramTexts[static_cast<size_t>(index)];
}

bool FxPlugin::consumeEvent(int index) {
  if (index < 0 || static_cast<size_t>(index) >= eventCounts.size()) return false;
  const auto i = static_cast<size_t>(index);
  // Comparing counts instead of a flag leaves the host's side untouched. Two presses between calls
  // give counts of 2 and 0: this call returns true and catches up, the next returns false.
  if (eventCounts[i] == eventSeen[i]) return false;
  eventSeen[i] = eventCounts[i];
  return true;
}

// ---- host-facing operations ----

std::uint32_t FxPlugin::SetFloatParameter(std::uint32_t index, float x) {
  // NaN has to be refused here: it fails the lower comparisons below, and fmin would then return
  // the maximum, making the value jump to the top of its range.
  if (index >= paramDefs.size() || !std::isfinite(x)) return ffgl::kFail;
  const ParamDef& def = paramDefs[index];
  float& value = paramValues[index];
  switch (def.kind) {
    case ParamKind::Bool:
    case ParamKind::Event:
      // Must look at the old value before it is overwritten, as only a change from off to on
      // counts. The sequence 1, 1, 0, 1 from rest counts two presses.
      if (def.kind == ParamKind::Event && !(value > 0.5f) && x > 0.5f) {
        // eventCounts is sized by finishParams; an effect that forgot it counts nothing.
        if (index < eventCounts.size()) ++eventCounts[index];
      }
      value = x > 0.5f ? 1.0f : 0.0f;
      break;
    case ParamKind::Option:
      // Only the range is enforced. A fraction such as 1.6 is stored as it is, and readers round
      // it to an index.
      value = x < 0.0f ? 0.0f : std::fmin(x, def.maxValue);
      break;
    case ParamKind::Float:
      // Limits to the registered range, in the parameter's own units: with 0.5 to 2, a 3 is stored
      // as 2 and a 0.1 as 0.5.
      value = x < def.minValue ? def.minValue : std::fmin(x, def.maxValue);
      break;
    default:
      // Colour components land here, and so does the unused number of a Text.
      value = x < 0.0f ? 0.0f : std::fmin(x, 1.0f);
      break;
  }
  return ffgl::kSuccess;
}

std::uint32_t FxPlugin::SetTextParameter(std::uint32_t index, const char* text) {
  if (index >= paramDefs.size() || paramDefs[index].kind != ParamKind::Text) return ffgl::kFail;
  // strnlen never reads past the limit, so an unterminated host buffer is cut, not overrun.
  const size_t length = text ? strnlen(text, kMaxParamTextBytes) : 0;
  // Copies by length because the buffer may have no terminator within the limit. A null text
  // clears the parameter.
  paramTexts[index].assign(text ? text : "", length);
  return ffgl::kSuccess;
}

float FxPlugin::GetFloatParameter(std::uint32_t index) {
  return index < paramValues.size() ? paramValues[index] : 0.0f;
}

// The pointer leads into the stored string, so it holds only until that text is set again.
// Parameters of other kinds give an empty string, an index out of range gives null.
const char* FxPlugin::GetTextParameter(std::uint32_t index) {
  return index < paramTexts.size() ? paramTexts[index].c_str() : nullptr;
}

const char* FxPlugin::GetParameterDisplay(std::uint32_t index) {
  if (index >= paramDefs.size() || index >= displayTexts.size()) return nullptr;
  const ParamDef& def = paramDefs[index];
  const float value = paramValues[index];
  // The text is kept per parameter so that the returned pointer survives the call, and asking for
  // another parameter does not disturb it. The next request for the same index rewrites it.
  std::string& out = displayTexts[index];
  switch (def.kind) {
    case ParamKind::Option: {
      // Rounds as optionIndex does: 1.6 shows the third name. An index without a name shows as
      // empty text.
      const auto k = static_cast<long long>(value + 0.5f);
      out = (k >= 0 && static_cast<size_t>(k) < def.options.size())
                ? def.options[static_cast<size_t>(k)]
                : std::string();
      break;
    }
    case ParamKind::Bool:
    case ParamKind::Event:
      out = value > 0.5f ? "On" : "Off";
      break;
    case ParamKind::Text:
      out = paramTexts[index];
      break;
    default: {
      // Even the largest float, with 39 digits before the point, fits with its sign and two
      // decimals.
      char buffer[64];
      std::snprintf(buffer, sizeof buffer, "%.2f", static_cast<double>(value));
      out = buffer;
      break;
    }
  }
  return out.c_str();
}

}  // namespace fx
