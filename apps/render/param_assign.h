// Parameter settings from the command line, checked against the plugin's own
// parameter table: "Name=Value" for every kind, "Name@frame" for events.
#pragma once

#include "headless/plugin_library.h"

#include <string>
#include <vector>

namespace render {

struct Assignment {
  std::uint32_t index = 0;
  bool isText = false;
  float value = 0.0f;
  std::string text;
};

struct Trigger {
  std::uint32_t index = 0;
  long frame = 0;
};

/// Parses "Name=Value" against the table: numbers within the range, option
/// names (or their numbers), on/off for booleans, "r,g,b" for colours (set on
/// the red component's name), any text for text parameters. Appends the host
/// values to `out`; false with a message naming the valid choices.
bool parseSetting(const std::vector<headless::ParamListing>& table, const std::string& setting,
                  std::vector<Assignment>& out, std::string& error);

/// Parses "Name@frame" for an event parameter.
bool parseTrigger(const std::vector<headless::ParamListing>& table, const std::string& trigger, Trigger& out,
                  std::string& error);

}  // namespace render
