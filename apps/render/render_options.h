// spyglass-render's command line: the options a render takes, parsed and
// checked before anything is opened.
#pragma once

#include "frame_source.h"

#include <iosfwd>
#include <string>
#include <vector>

namespace render {

struct RenderOptions {
  std::string input, output, plugin, contactSheet;
  int width = 0, height = 0;  ///< 0: the input's size
  int fps = 0;                ///< 0: the video's rate, else 30
  double duration = 5.0;      ///< seconds of a clip made from a still
  double bpm = 0.0;           ///< 0: no beat information
  Motion motion = Motion::Pan;
  std::vector<std::string> sets, triggers;
  bool list = false, live = false, timing = false;
  bool overwrite = false;     ///< replace an existing output without asking
  bool quiet = false;         ///< no progress and no summary
  bool verbose = false;       ///< also which OpenGL renderer renders
};

/// Parses spyglass-render's arguments. True when a render (or --list) should
/// run; otherwise `exitCode` says how to end: 0 after --help or --version
/// (printed to `out`), 2 after an error (printed to `err`).
bool parseRenderOptions(int argc, const char* const* argv, RenderOptions& options, std::ostream& out,
                        std::ostream& err, int& exitCode);

}  // namespace render
