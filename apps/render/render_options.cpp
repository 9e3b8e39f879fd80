#include "render_options.h"

#include "tool_cli.h"

#include <ostream>

namespace render {

namespace {

const char* const kDescription =
    "Renders footage through an FFGL effect plugin (Spyglass by default) in a headless host.\n"
    "  INPUT   a video file, a still picture (.png .jpg .jpeg .bmp .tga), or a numbered\n"
    "          picture sequence (frames/img_%04d.png)\n"
    "  OUTPUT  a video file (.mp4 H.264 by default, .mov, .mkv) or a PNG sequence\n"
    "          (out/f_%04d.png)\n"
    "  spyglass-render --list [--plugin FILE] prints the plugin's parameters.";

}  // namespace

bool parseRenderOptions(int argc, const char* const* argv, RenderOptions& o, std::ostream& out, std::ostream& err,
                        int& exitCode) {
  CLI::App app(kDescription);
  cli::setUp(app, "spyglass-render");
  app.add_option("INPUT", o.input, "What to render")->type_name("");
  app.add_option("OUTPUT", o.output, "Where the render goes")->type_name("");
  std::string size;
  app.add_option("--size", size, "Output size (default: the input's, made even)")
      ->check(cli::sizeValidator(16))
      ->type_name("WxH");
  app.add_option("--fps", o.fps, "Frames per second, 1 to 240 (default: the video's, else 30)")
      ->check(CLI::Range(1, 240).description(""))
      ->type_name("N");
  app.add_option("--duration", o.duration, "Length in seconds of a clip made from a still (default 5)")
      ->check(CLI::Range(0.001, 3600.0).description(""))
      ->type_name("SECONDS");
  std::string motion = "pan";
  app.add_option("--motion", motion, "Camera move over a still: none, pan or zoom (default pan)")
      ->check(CLI::Validator(
          [](std::string& v) {
            return v == "none" || v == "pan" || v == "zoom" ? std::string()
                                                            : "is one of none, pan, zoom; not \"" + v + "\"";
          },
          ""))
      ->type_name("MOVE");
  app.add_option("--set", o.sets, "Set a parameter by the name the host shows, e.g. \"Camera Look=Thermal\" (repeatable)")
      ->type_name("\"NAME=VALUE\"")
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  app.add_option("--trigger", o.triggers, "Fire an event parameter at frame N, e.g. Rescan@30 (repeatable)")
      ->type_name("\"NAME@N\"")
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  app.add_option("--bpm", o.bpm, "Feed beat information at N beats per minute (1 to 999)")
      ->check(CLI::Range(1.0, 999.0).description(""))
      ->type_name("N");
  app.add_flag("--live", o.live, "Keep the asynchronous detection worker (renders may differ run to run)");
  app.add_option("--contact-sheet", o.contactSheet, "Also write a 4 x 3 grid of evenly spaced frames as PNG")
      ->type_name("FILE");
  app.add_option("--plugin", o.plugin, "The FFGL plugin file (default: the built spyglass.so)")->type_name("FILE");
  app.add_flag("--list", o.list, "Print the plugin's parameters and exit");
  app.add_flag("--timing", o.timing, "Also print where the time went (decode, plugin, read-back, encode)");
  app.add_flag("-y,--overwrite", o.overwrite, "Replace an existing OUTPUT without asking");
  app.add_flag("-q,--quiet", o.quiet, "Print errors only");
  app.add_flag("-v,--verbose", o.verbose, "Also print which OpenGL renderer renders (and warn about a software one)");

  if (!cli::parse(app, argc, argv, out, err, exitCode)) return false;
  auto fail = [&](const std::string& message) {
    err << "spyglass-render: " << message << "\n(spyglass-render --help lists every option)\n";
    exitCode = 2;
    return false;
  };
  if (!size.empty()) {
    std::string error;
    cli::parseSize(size, 16, o.width, o.height, error);
  }
  o.motion = motion == "none" ? Motion::None : (motion == "zoom" ? Motion::Zoom : Motion::Pan);
  if (o.list) return (o.input.empty() && o.output.empty()) || fail("--list takes no INPUT or OUTPUT");
  if (o.input.empty() || o.output.empty()) return fail("need INPUT and OUTPUT");
  return true;
}

}  // namespace render
