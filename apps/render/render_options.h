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
  std::string exportTracks;   ///< where the faces as drawn go (.json or .csv), or empty
  int width = 0, height = 0;  ///< 0: the input's size
  media::Rational fps{0, 1};  ///< 0/1: the video's rate, else 30
  double start = 0.0;         ///< seconds into the input
  bool startGiven = false;    ///< --start was given (a still then shows that moment)
  double duration = 0.0;      ///< seconds to render; 0: to the end (a still: 5)
  double bpm = 0.0;           ///< 0: no beat information
  Motion motion = Motion::Pan;
  Fit fit = Fit::Fit;
  std::vector<std::string> sets, triggers;
  bool list = false, live = false, timing = false;
  std::string clock;          ///< the HUD's clock at the first frame: a date and time, "source", or empty (real time)
  bool noAudio = false;       ///< leave the input's sound out
  media::EncodeSettings encode;  ///< codec, CRF and preset of a video output (its sound is the job's)
  bool overwrite = false;     ///< replace an existing output without asking
  bool quiet = false;         ///< no progress and no summary
  bool verbose = false;       ///< also which OpenGL renderer renders
};

/// "30", "29.97" (= 30000/1001, as 23.976, 59.94 and 119.88), "30000/1001"
/// or another decimal, from 1 to 240 frames a second. False with the reason.
bool parseRate(const std::string& text, media::Rational& rate, std::string& error);

/// Seconds ("12.5") or [HH:]MM:SS[.xxx]; not negative. False with the reason.
bool parseSeconds(const std::string& text, double& seconds, std::string& error);

/// "YYYY-MM-DD HH:MM:SS" (or with a T) as seconds since 1970, taken as UTC. False with the reason.
bool parseClock(const std::string& text, double& seconds, std::string& error);

/// Parses spyglass-render's arguments. True when a render (or --list) should
/// run; otherwise `exitCode` says how to end: 0 after --help or --version
/// (printed to `out`), 2 after an error (printed to `err`).
bool parseRenderOptions(int argc, const char* const* argv, RenderOptions& options, std::ostream& out,
                        std::ostream& err, int& exitCode);

}  // namespace render
