#include "tool_cli.h"

#include "base/version.h"

#include <cstdio>
#include <ostream>

namespace cli {

void setUp(CLI::App& app, const char* tool) {
  app.name(tool);
  app.set_version_flag("--version", std::string(tool) + " " + SPYGLASS_VERSION, "Print the version and exit");
  app.set_help_flag("-h,--help", "Print this help and exit");
  app.footer("Options take their value as --opt VALUE or --opt=VALUE.");
  app.get_formatter()->column_width(30);
}

bool parse(CLI::App& app, int argc, const char* const* argv, std::ostream& out, std::ostream& err, int& exitCode) {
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
