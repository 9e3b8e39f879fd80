#include "tool_cli.h"

#include "base/version.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ostream>

namespace cli {

void setUp(CLI::App& app, const char* tool) {
  app.name(tool);
  app.set_version_flag("--version", std::string(tool) + " " + SPYGLASS_VERSION, "Print the version and exit");
  app.set_help_flag("-h,--help", "Print this help and exit");
  app.footer("Options take their value as --opt VALUE or --opt=VALUE.");
  app.get_formatter()->column_width(30);
}

namespace {

std::size_t editDistance(const std::string& a, const std::string& b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// The first argument that looks like an option the tool does not have, said
// by name with the nearest option it has: CLI11 alone would call it (and the
// arguments around it) "not expected". Empty when every option is known.
std::string unknownOption(const CLI::App& app, int argc, const char* const* argv) {
  std::vector<std::pair<std::string, const CLI::Option*>> known;
  for (const CLI::Option* option : app.get_options()) {
    for (const std::string& name : option->get_lnames()) known.emplace_back("--" + name, option);
    for (const std::string& name : option->get_snames()) known.emplace_back("-" + name, option);
  }
  auto find = [&known](const std::string& name) -> const CLI::Option* {
    for (const auto& k : known) {
      if (k.first == name) return k.second;
    }
    return nullptr;
  };
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--") break;  // all that follows is positional
    if (arg.size() < 2 || arg[0] != '-' || (arg[1] >= '0' && arg[1] <= '9') || arg[1] == '.') continue;
    const std::string name = arg.substr(0, arg.find('='));
    const CLI::Option* option = find(name);
    if (!option && name[1] != '-' && name.size() > 2) {  // -qy: short flags together
      bool all = true;
      for (std::size_t k = 1; k < name.size() && all; ++k) all = find(std::string("-") + name[k]) != nullptr;
      if (all) continue;
    }
    if (option) {
      if (option->get_type_size() > 0 && name.size() == arg.size()) ++i;  // its value follows
      continue;
    }
    std::string best;
    std::size_t bestDistance = 3;
    for (const auto& k : known) {
      const std::size_t d = editDistance(name, k.first);
      if (d < bestDistance && d <= std::max<std::size_t>(1, k.first.size() / 3)) {
        best = k.first;
        bestDistance = d;
      }
    }
    return "unknown option " + name + (best.empty() ? "" : "; did you mean " + best + "?");
  }
  return std::string();
}

// CLI11 says "--crf: 99: must be 0 to 51" for a check whose message begins
// with the value; the tools say "--crf 99: must be 0 to 51".
std::string validationMessage(std::string message) {
  const std::size_t colon = message.find(": ");
  if (colon == std::string::npos || message[0] != '-') return message;
  const std::size_t next = message.find(": ", colon + 2);
  if (next == std::string::npos || message.compare(next + 2, 7, "must be") != 0) return message;
  return message.substr(0, colon) + " " + message.substr(colon + 2);
}

}  // namespace

bool parse(CLI::App& app, int argc, const char* const* argv, std::ostream& out, std::ostream& err, int& exitCode) {
  const std::string unknown = unknownOption(app, argc, argv);
  bool wantsHelp = false;
  for (int i = 1; i < argc; ++i) wantsHelp = wantsHelp || std::string(argv[i]) == "--help" || std::string(argv[i]) == "-h";
  if (!unknown.empty() && !wantsHelp) {
    printError(err, app.get_name(), unknown);
    exitCode = 2;
    return false;
  }
  try {
    app.parse(argc, argv);
    exitCode = 0;
    return true;
  } catch (const CLI::CallForHelp&) {
    out << app.help();
    exitCode = 0;
  } catch (const CLI::CallForVersion& e) {
    out << e.what() << "\n";
    exitCode = 0;
  } catch (const CLI::ValidationError& e) {
    printError(err, app.get_name(), validationMessage(e.what()));
    exitCode = 2;
  } catch (const CLI::ArgumentMismatch& e) {
    // CLI11's "--frames: 1 required N missing": the option was given no value.
    const std::string message = e.what();
    const std::size_t colon = message.find(": ");
    const bool missing = colon != std::string::npos && message.size() > 8 &&
                         message.compare(message.size() - 8, 8, " missing") == 0;
    printError(err, app.get_name(), missing ? message.substr(0, colon) + " needs a value" : message);
    exitCode = 2;
  } catch (const CLI::ParseError& e) {
    printError(err, app.get_name(), e.what());
    exitCode = 2;
  }
  return false;
}

void printError(std::ostream& err, const std::string& tool, const std::string& message) {
  err << tool << ": " << message << "\n(" << tool << " --help lists every option)\n";
}

bool parseSize(const std::string& text, int minSide, int& width, int& height, std::string& error) {
  int w = 0, h = 0;
  char tail = 0;
  if (std::sscanf(text.c_str(), "%dx%d%c", &w, &h, &tail) != 2 || w < minSide || h < minSide || w > kMaxSide ||
      h > kMaxSide) {
    error = "wants WIDTHxHEIGHT from " + std::to_string(minSide) + "x" + std::to_string(minSide) + " to " +
            std::to_string(kMaxSide) + "x" + std::to_string(kMaxSide) + ", e.g. 1280x720; not \"" + text + "\"";
    return false;
  }
  width = w;
  height = h;
  return true;
}

CLI::Validator choiceValidator(std::vector<std::string> choices) {
  return CLI::Validator(
      [choices](std::string& v) {
        std::string list;
        for (const std::string& c : choices) {
          if (c == v) return std::string();
          list += (list.empty() ? "" : ", ") + c;
        }
        return "is one of " + list + "; not \"" + v + "\"";
      },
      "");
}

CLI::Validator rangeValidator(double low, double high) {
  return CLI::Validator(
      [low, high](std::string& v) {
        char* end = nullptr;
        const double x = std::strtod(v.c_str(), &end);
        if (!v.empty() && end && !*end && x >= low && x <= high) return std::string();
        char range[64];
        std::snprintf(range, sizeof range, "%g to %g", low, high);
        return v + ": must be " + range;
      },
      "");
}

CLI::Validator sizeValidator(int minSide) {
  return CLI::Validator(
      [minSide](std::string& text) {
        int w, h;
        std::string error;
        return parseSize(text, minSide, w, h, error) ? std::string() : error;
      },
      "");
}

}  // namespace cli
