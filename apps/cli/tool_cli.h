// The command line of every Spyglass tool, through CLI11: one way to write
// options (--opt value, --opt=value, -y), --help with every option explained,
// --version, and the same error form ("TOOL: what is wrong", exit code 2).
#pragma once

#include "headless/image_io.h"

#include <CLI/CLI.hpp>

#include <iosfwd>
#include <string>
#include <vector>

namespace cli {

/// The largest width or height any tool renders or reads: 8192 pixels.
constexpr int kMaxSide = headless::kMaxPictureSide;

/// A CLI11 app named after the tool, with --version and a footer.
void setUp(CLI::App& app, const char* tool);

/// Parses argv into the options bound to `app`. True when the tool should run;
/// otherwise `exitCode` is 0 (after --help or --version, printed to `out`) or
/// 2 (the error printed to `err` as "TOOL: message"; an option the tool does
/// not have is named, with the nearest one it has).
bool parse(CLI::App& app, int argc, const char* const* argv, std::ostream& out, std::ostream& err, int& exitCode);

/// Prints an error of `tool`'s command line in the one form all tools use.
void printError(std::ostream& err, const std::string& tool, const std::string& message);

/// "WIDTHxHEIGHT", each side from `minSide` to kMaxSide. False with the reason.
bool parseSize(const std::string& text, int minSide, int& width, int& height, std::string& error);

/// A CLI11 check that the value is one of `choices` ("is one of a, b; not \"x\"").
CLI::Validator choiceValidator(std::vector<std::string> choices);

/// A CLI11 check that a number lies in [low, high] ("--crf 99: must be 0 to 51").
CLI::Validator rangeValidator(double low, double high);

/// A CLI11 check for parseSize, for `--size`.
CLI::Validator sizeValidator(int minSide);

}  // namespace cli
