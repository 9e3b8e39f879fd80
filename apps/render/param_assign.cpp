#include "param_assign.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <sstream>

namespace render {

namespace {

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string trim(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t");
  const size_t b = s.find_last_not_of(" \t");
  return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

bool parseNumber(const std::string& text, float& out) {
  const std::string t = trim(text);
  if (t.empty()) return false;
  char* end = nullptr;
  const double v = std::strtod(t.c_str(), &end);
  if (!end || *end != '\0' || !std::isfinite(v)) return false;
  out = static_cast<float>(v);
  return true;
}

// The parameter a name refers to: exact first, then ignoring case.
const headless::ParamListing* byName(const std::vector<headless::ParamListing>& table, const std::string& name) {
  for (const auto& p : table) {
    if (p.name == name) return &p;
  }
  for (const auto& p : table) {
    if (lower(p.name) == lower(name)) return &p;
  }
  return nullptr;
}

std::string settableNames(const std::vector<headless::ParamListing>& table) {
  std::ostringstream s;
  bool first = true;
  for (const auto& p : table) {
    if (p.type == 3 || p.type == 4) continue;  // colour components are set through the red one
    s << (first ? "" : ", ") << '"' << p.name << '"';
    first = false;
  }
  return s.str();
}

std::string range(const headless::ParamListing& p) {
  std::ostringstream s;
  s << p.minValue << " to " << p.maxValue;
  return s.str();
}

}  // namespace

bool parseSetting(const std::vector<headless::ParamListing>& table, const std::string& setting,
                  std::vector<Assignment>& out, std::string& error) {
  const size_t eq = setting.find('=');
  if (eq == std::string::npos) {
    error = "--set wants NAME=VALUE, got \"" + setting + "\"";
    return false;
  }
  const std::string name = trim(setting.substr(0, eq));
  const std::string value = setting.substr(eq + 1);
  const headless::ParamListing* p = byName(table, name);
  if (!p || p->type == 3 || p->type == 4) {
    error = "unknown parameter \"" + name + "\"; the parameters are " + settableNames(table);
    return false;
  }
  Assignment a;
  a.index = p->index;
  switch (p->type) {
    case ffgl::kTypeText:
    case ffgl::kTypeFile:
      a.isText = true;
      a.text = value;
      out.push_back(a);
      return true;
    case ffgl::kTypeEvent:
      error = "\"" + p->name + "\" is an event: use --trigger \"" + p->name + "@FRAME\"";
      return false;
    case ffgl::kTypeBoolean: {
      const std::string v = lower(trim(value));
      if (v == "on" || v == "true" || v == "yes" || v == "1") {
        a.value = 1;
      } else if (v == "off" || v == "false" || v == "no" || v == "0") {
        a.value = 0;
      } else {
        error = "\"" + p->name + "\" is on or off, not \"" + value + "\"";
        return false;
      }
      out.push_back(a);
      return true;
    }
    case ffgl::kTypeOption: {
      std::ostringstream choices;
      for (size_t k = 0; k < p->elements.size(); ++k) {
        if (lower(p->elements[k].first) == lower(trim(value))) {
          a.value = p->elements[k].second;
          out.push_back(a);
          return true;
        }
        choices << (k ? ", " : "") << '"' << p->elements[k].first << '"';
      }
      float number = 0;
      if (parseNumber(value, number) && number == std::floor(number) && number >= 0 &&
          number < static_cast<float>(p->elements.size())) {
        a.value = number;
        out.push_back(a);
        return true;
      }
      error = "\"" + p->name + "\" has no choice \"" + value + "\"; the choices are " + choices.str();
      return false;
    }
    case ffgl::kTypeRed: {
      float rgb[3];
      std::stringstream ss(value);
      std::string part;
      int n = 0;
      while (std::getline(ss, part, ',')) {
        if (n >= 3 || !parseNumber(part, rgb[n]) || rgb[n] < 0 || rgb[n] > 1) {
          n = -1;
          break;
        }
        ++n;
      }
      if (n != 3) {
        error = "\"" + p->name + "\" is a colour: three numbers from 0 to 1 as R,G,B, e.g. 0.2,0.9,1";
        return false;
      }
      for (int c = 0; c < 3; ++c) {
        Assignment component;
        component.index = p->index + static_cast<std::uint32_t>(c);
        component.value = rgb[c];
        out.push_back(component);
      }
      return true;
    }
    default: {
      float number = 0;
      if (!parseNumber(value, number) || number < p->minValue || number > p->maxValue) {
        error = "\"" + p->name + "\" takes a number from " + range(*p) + ", not \"" + value + "\"";
        return false;
      }
      a.value = number;
      out.push_back(a);
      return true;
    }
  }
}

bool parseTrigger(const std::vector<headless::ParamListing>& table, const std::string& trigger, Trigger& out,
                  std::string& error) {
  const size_t at = trigger.rfind('@');
  if (at == std::string::npos) {
    error = "--trigger wants NAME@FRAME, got \"" + trigger + "\"";
    return false;
  }
  const std::string name = trim(trigger.substr(0, at));
  const headless::ParamListing* p = byName(table, name);
  if (!p || p->type != ffgl::kTypeEvent) {
    std::ostringstream events;
    bool first = true;
    for (const auto& e : table) {
      if (e.type != ffgl::kTypeEvent) continue;
      events << (first ? "" : ", ") << '"' << e.name << '"';
      first = false;
    }
    error = "\"" + name + "\" is not an event; the events are " + events.str();
    return false;
  }
  char* end = nullptr;
  const std::string frame = trim(trigger.substr(at + 1));
  const long f = std::strtol(frame.c_str(), &end, 10);
  if (frame.empty() || !end || *end != '\0' || f < 0) {
    error = "--trigger wants a frame number from 0 after '@', got \"" + frame + "\"";
    return false;
  }
  out.index = p->index;
  out.frame = f;
  return true;
}

}  // namespace render
