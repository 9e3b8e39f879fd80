#include "render_options.h"

#include "containers.h"
#include "tool_cli.h"

extern "C" {
#include <libavutil/parseutils.h>
#include <libavutil/rational.h>
}

#include <cmath>
#include <cstdio>
#include <ostream>

namespace render {

namespace {

// The containers by their codec and sound, from the table: ".mp4, .mov, .mkv, .ts: H.264 by
// default; .mxf: MPEG-2 with 16-bit 48 kHz sound".
std::string containersByCodec() {
  std::string h264, mpeg2;
  for (int i = 0; i < media::kContainerCount; ++i) {
    const media::Container& c = media::kContainers[i];
    std::string& list = c.video == media::VideoCodec::H264 ? h264 : mpeg2;
    list += (list.empty() ? "." : ", .") + std::string(c.extension);
  }
  return h264 + ": H.264 by default; " + mpeg2 + ": MPEG-2 with 16-bit\n          48 kHz sound";
}

std::string description() {
  return "Renders footage through an FFGL effect plugin (Spyglass by default) in a headless host.\n"
         "  INPUT   a video file, a still picture (.png .jpg .jpeg .bmp .tga), or a numbered\n"
         "          picture sequence (frames/img_%04d.png)\n"
         "  OUTPUT  a video file (" +
         containersByCodec() +
         "), a PNG sequence (out/f_%04d.png, with the plugin's alpha), or one\n"
         "          still (.png, .jpg); other names are refused\n"
         "  A still OUTPUT shows the effect settled: the input runs through the plugin for 2.5 s\n"
         "  plus its \"Reveal Time\" (Spyglass: faces found, boxes locked, cards revealed; 4 s for\n"
         "  other plugins) and the last frame is kept; --start picks another moment.\n"
         "  spyglass-render --list [--plugin FILE] prints the plugin's parameters.";
}

// A CLI11 check from one of the parse functions.
template <typename T>
CLI::Validator checkWith(bool (*parse)(const std::string&, T&, std::string&)) {
  return CLI::Validator(
      [parse](std::string& text) {
        T value;
        std::string error;
        return parse(text, value, error) ? std::string() : error;
      },
      "");
}

}  // namespace

bool parseRate(const std::string& text, media::Rational& rate, std::string& error) {
  error = "wants frames a second from 1 to 240 (30, 29.97, 30000/1001); not \"" + text + "\"";
  int num = 0, den = 0;
  char tail = 0;
  if (std::sscanf(text.c_str(), "%d/%d%c", &num, &den, &tail) == 2) {
    if (num <= 0 || den <= 0) return false;
  } else {
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (text.empty() || !end || *end || !(v > 0) || v > 1000) return false;
    num = 0;
    for (int ntsc : {24, 30, 48, 60, 120}) {  // the NTSC rates, written as decimals
      if (std::fabs(v - ntsc * 1000.0 / 1001.0) < 0.006 && std::fabs(v - ntsc) > 0.006) {
        num = ntsc * 1000;
        den = 1001;
      }
    }
    if (num == 0) {
      const AVRational q = av_d2q(v, 1000000);
      num = q.num;
      den = q.den;
    }
  }
  const double v = static_cast<double>(num) / den;
  if (v < 1.0 || v > 240.0) return false;
  const AVRational reduced = av_make_q(num, den);
  int rn = 0, rd = 0;
  av_reduce(&rn, &rd, reduced.num, reduced.den, 1 << 30);
  rate = {rn, rd};
  error.clear();
  return true;
}

bool parseSeconds(const std::string& text, double& seconds, std::string& error) {
  std::int64_t us = 0;
  if (text.empty() || av_parse_time(&us, text.c_str(), 1) < 0 || us < 0) {
    error = "wants a time: seconds (12.5) or [HH:]MM:SS[.xxx]; not \"" + text + "\"";
    return false;
  }
  seconds = static_cast<double>(us) / 1e6;
  return true;
}

bool parseClock(const std::string& text, double& seconds, std::string& error) {
  int y, mo, d, h, mi, se;
  char sep = 0, tail = 0;
  if (std::sscanf(text.c_str(), "%4d-%2d-%2d%c%2d:%2d:%2d%c", &y, &mo, &d, &sep, &h, &mi, &se, &tail) != 7 ||
      (sep != ' ' && sep != 'T') || mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || se > 60 || y < 1970 ||
      y > 9999) {
    error = "wants \"YYYY-MM-DD HH:MM:SS\" or source; not \"" + text + "\"";
    return false;
  }
  // Days since 1970-01-01 of a proleptic Gregorian date (no time zone involved).
  const int a = mo <= 2 ? 1 : 0;
  const long yy = y - a, mm = mo + 12 * a - 3;
  const long days = 365 * yy + yy / 4 - yy / 100 + yy / 400 + (153 * mm + 2) / 5 + d - 1 - 719468;
  seconds = static_cast<double>(days) * 86400.0 + h * 3600.0 + mi * 60.0 + se;
  return true;
}

bool parseRenderOptions(int argc, const char* const* argv, RenderOptions& o, std::ostream& out, std::ostream& err,
                        int& exitCode) {
  CLI::App app(description());
  cli::setUp(app, "spyglass-render");
  app.add_option("INPUT", o.input, "What to render")->type_name("");
  app.add_option("OUTPUT", o.output, "Where the render goes")->type_name("");
  std::string size;
  app.add_option("--size", size, "Output size (default: the input's, made even)")
      ->check(cli::sizeValidator(16))
      ->type_name("WxH");
  std::string fps, start, duration, to;
  app.add_option("--fps", fps, "Output frames per second: 30, 29.97, 30000/1001 ... (default: the video's own rate, "
                               "else 30); another rate than the video's drops or repeats frames, the speed stays")
      ->check(checkWith(parseRate))
      ->type_name("RATE");
  app.add_option("--start", start, "Start this far into the input (default 0)")
      ->check(checkWith(parseSeconds))
      ->type_name("TIME");
  app.add_option("--duration", duration, "Render this long (default: to the end; a still makes 5 seconds)")
      ->check(checkWith(parseSeconds))
      ->type_name("TIME");
  app.add_option("--to", to, "Render up to this time of the input (instead of --duration)")
      ->check(checkWith(parseSeconds))
      ->type_name("TIME");
  std::string motion = "pan";
  app.add_option("--motion", motion, "Camera move over a still picture made into a clip: pan (the default: a slow "
                                     "drift that keeps the whole picture in view, at most 4 % closer), zoom (in to 70 "
                                     "%) or none")
      ->check(cli::choiceValidator({"none", "pan", "zoom"}))
      ->type_name("MOVE");
  std::string fit = "fit";
  app.add_option("--fit", fit, "A picture of another aspect than --size: fit (whole, black bars; the default), fill "
                               "(cut to fill) or stretch")
      ->check(cli::choiceValidator({"fit", "fill", "stretch"}))
      ->type_name("HOW");
  app.add_option("--set", o.sets, "Set a parameter by the name the host shows, e.g. \"Camera Look=Thermal\" (repeatable)")
      ->type_name("\"NAME=VALUE\"")
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  app.add_option("--trigger", o.triggers, "Fire an event parameter at frame N, e.g. Rescan@30 (repeatable)")
      ->type_name("\"NAME@N\"")
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  app.add_option("--bpm", o.bpm, "Feed beat information at N beats per minute (1 to 999)")
      ->check(cli::rangeValidator(1.0, 999.0))
      ->type_name("N");
  app.add_flag("--live", o.live, "Keep the asynchronous detection worker (renders may differ run to run)");
  app.add_option("--contact-sheet", o.contactSheet, "Also write a 4 x 3 grid of evenly spaced frames as PNG")
      ->type_name("FILE");
  app.add_option("--export-tracks", o.exportTracks,
                 "Also write what the plugin drew, frame by frame, in output pixels (origin top-left): FILE.json "
                 "holds each face's box, its card and photo area, and every HUD text with its rectangle; FILE.csv "
                 "the boxes alone")
      ->type_name("FILE");
  app.add_option("--plugin", o.plugin, "The FFGL plugin file (default: the built spyglass.so)")->type_name("FILE");
  app.add_flag("--list", o.list, "Print the plugin's parameters and exit");
  app.add_flag("--timing", o.timing, "Also print where the time went (decode, plugin, read-back, encode)");
  std::string codec = "h264";
  app.add_option("--clock", o.clock, "The HUD's date and time at the first frame, \"YYYY-MM-DD HH:MM:SS\", or source "
                                   "(the clip's creation time, UTC); it then runs with the render's timestamps, so "
                                   "the same command renders the same pictures (default: the time of the render)")
      ->check(CLI::Validator(
          [](std::string& v) {
            double seconds;
            std::string error;
            return v == "source" || parseClock(v, seconds, error) ? std::string() : error;
          },
          ""))
      ->type_name("TIME");
  app.add_option("--codec", codec, "Video codec: h264 (the default) or prores (ProRes 4444 with the plugin's alpha, "
                                   "in " + media::containerList(true) + ")")
      ->check(cli::choiceValidator({"h264", "prores"}))
      ->type_name("NAME");
  app.add_option("--crf", o.encode.crf, "H.264 quality, 0 (lossless) to 51 (default 18; lower is better)")
      ->check(cli::rangeValidator(0, 51))
      ->type_name("N");
  app.add_option("--preset", o.encode.preset, "H.264 speed against size: ultrafast, superfast, veryfast (the "
                                              "default), faster, fast, medium, slow, slower, veryslow")
      ->check(cli::choiceValidator({"ultrafast", "superfast", "veryfast", "faster", "fast", "medium", "slow", "slower",
                                    "veryslow"}))
      ->type_name("NAME");
  app.add_flag("--no-audio", o.noAudio, "Leave the input's sound out (by default a video's sound is kept: copied "
                                        "when the output takes it, else encoded to AAC)");
  app.add_flag("-y,--overwrite", o.overwrite, "Replace an existing OUTPUT without asking");
  app.add_flag("-q,--quiet", o.quiet, "Print errors only");
  app.add_flag("-v,--verbose", o.verbose, "Also print which OpenGL renderer renders (and warn about a software one), "
                                          "and FFmpeg's own warnings and errors");

  if (!cli::parse(app, argc, argv, out, err, exitCode)) return false;
  auto fail = [&](const std::string& message) {
    cli::printError(err, "spyglass-render", message);
    exitCode = 2;
    return false;
  };
  std::string error;  // every value passed its check already
  if (!size.empty()) cli::parseSize(size, 16, o.width, o.height, error);
  if (!fps.empty()) parseRate(fps, o.fps, error);
  if (!start.empty()) parseSeconds(start, o.start, error);
  o.startGiven = !start.empty();
  if (!duration.empty()) parseSeconds(duration, o.duration, error);
  if (!duration.empty() && !to.empty()) return fail("--duration and --to: give one of them");
  if (!to.empty()) {
    double end = 0;
    parseSeconds(to, end, error);
    if (!(end > o.start)) return fail("--to must lie after --start");
    o.duration = end - o.start;
  }
  if (!duration.empty() && !(o.duration > 0)) return fail("--duration must be more than 0");
  o.encode.codec = codec == "prores" ? media::EncodeSettings::Codec::ProRes : media::EncodeSettings::Codec::H264;
  o.fit = fit == "fill" ? Fit::Fill : (fit == "stretch" ? Fit::Stretch : Fit::Fit);
  o.motion = motion == "none" ? Motion::None : (motion == "zoom" ? Motion::Zoom : Motion::Pan);
  if (o.list) return (o.input.empty() && o.output.empty()) || fail("--list takes no INPUT or OUTPUT");
  if (o.input.empty() || o.output.empty()) return fail("need INPUT and OUTPUT");
  return true;
}

}  // namespace render
