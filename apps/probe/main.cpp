// spyglass-probe: loads an FFGL plugin file the way a host does and prints its
// information and parameter table; optionally renders a picture through it
// into a PNG, by default for as long as the effect needs to settle (faces
// found, boxes locked, cards revealed).
//
//   spyglass-probe PLUGIN [--render OUT.png] [--input PICTURE] [--size WxH] [--frames N]
#include "gl/gl_loader.h"
#include "headless/egl_context.h"
#include "headless/file_commit.h"
#include "headless/host_surfaces.h"
#include "headless/image_io.h"
#include "headless/param_print.h"
#include "headless/plugin_library.h"
#include "headless/settle_time.h"
#include "tool_cli.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

namespace {

// Frames rendered by default: a second at 30 fps, by which a face tracker
// has detected, confirmed and locked on to the faces in a still picture.

std::string fixedText(const char* chars, size_t size) {
  return std::string(chars, strnlen(chars, size));
}

void printTable(const headless::PluginLibrary& plugin) {
  const ffgl::PluginInfoStruct* info = plugin.info();
  const ffgl::PluginExtendedInfoStruct* ext = plugin.extendedInfo();
  if (info) {
    std::printf("%s [%s]  type %u, FFGL API %u.%u", fixedText(info->PluginName, 16).c_str(),
                fixedText(info->PluginUniqueID, 4).c_str(), info->PluginType,
                info->APIMajorVersion, info->APIMinorVersion);
  }
  if (ext) {
    std::printf(", version %u.%u\n%s\n%s\n", ext->PluginMajorVersion, ext->PluginMinorVersion,
                ext->Description ? ext->Description : "", ext->About ? ext->About : "");
  } else {
    std::printf("\n");
  }
  std::printf("inputs %u..%u, set time %s, top-left textures %s\n",
              plugin.capability(ffgl::kCapMinimumInputFrames),
              plugin.capability(ffgl::kCapMaximumInputFrames),
              plugin.capability(ffgl::kCapSetTime) ? "yes" : "no",
              plugin.capability(ffgl::kCapTopLeftTextureOrientation) ? "yes" : "no");

  headless::printParamTable(stdout, plugin.listParams());
}

int renderFrames(const headless::PluginLibrary& plugin, const std::string& out, const std::string& inputPath,
                 int width, int height, int frames) {
  headless::EglContext context;
  if (!context.create()) {
    std::fprintf(stderr, "spyglass-probe: no GL context: %s\n", context.error().c_str());
    return 1;
  }
  if (gl::loadGLFunctions() != 0) {
    std::fprintf(stderr, "spyglass-probe: GL functions missing\n");
    return 1;
  }
  headless::Image picture;
  if (inputPath.empty()) {
    picture = headless::testPattern(width, height);
  } else {
    std::string error;
    if (!headless::loadImage(inputPath, picture, &error)) {
      std::fprintf(stderr, "spyglass-probe: %s\n", error.c_str());
      return 1;
    }
  }

  headless::InputTexture input;
  headless::OutputSurface output;
  if (!input.create(picture, picture.width + 64, picture.height + 32) ||
      !output.create(width, height)) {
    std::fprintf(stderr, "spyglass-probe: cannot create host textures\n");
    return 1;
  }
  void* instance = plugin.createInstance(static_cast<std::uint32_t>(width),
                                         static_cast<std::uint32_t>(height));
  if (!instance) {
    std::fprintf(stderr, "spyglass-probe: the plugin refused the GL instance\n");
    return 1;
  }
  bool ok = true;
  for (int f = 0; f < frames && ok; ++f) ok = plugin.process(instance, input.record(), output.framebuffer());
  plugin.destroyInstance(instance);
  if (!ok) {
    std::fprintf(stderr, "spyglass-probe: the plugin failed to process a frame\n");
    return 1;
  }
  std::string why;
  if (!headless::savePng(out, output.read(), &why)) {
    std::fprintf(stderr, "spyglass-probe: cannot write %s: %s\n", out.c_str(), why.c_str());
    return 1;
  }
  std::printf("rendered %d frame%s %dx%d on %s into %s\n", frames, frames == 1 ? "" : "s", width, height,
              context.description().c_str(), out.c_str());
  input.release();
  output.release();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string pluginPath, renderPath, inputPath, size = "1280x720";
  int frames = 0;  // until the effect has settled
  CLI::App app("Loads an FFGL plugin file the way a host does and prints its information and parameter table;\n"
               "with --render, renders a picture through it into a PNG.");
  cli::setUp(app, "spyglass-probe");
  app.add_option("PLUGIN", pluginPath, "The plugin file (.so)")->required()->type_name("");
  app.add_option("--render", renderPath, "Render into this PNG file")->type_name("OUT.png");
  app.add_option("--input", inputPath, "The picture to render (default: a test card)")->type_name("PICTURE");
  app.add_option("--size", size, "Size of the render (default 1280x720)")->check(cli::sizeValidator(16))->type_name("WxH");
  app.add_option("--frames", frames, "Frames to render at 30 a second, the same picture each time; the last is "
                                     "saved (default: 2.5 s plus the plugin's \"Reveal Time\", so that the faces are "
                                     "found and their cards revealed; 4 s for other plugins)")
      ->check(cli::rangeValidator(1, 3600))
      ->type_name("N");
  int exitCode = 0;
  if (!cli::parse(app, argc, argv, std::cout, std::cerr, exitCode)) return exitCode;
  int width = 0, height = 0;
  std::string sizeError;
  cli::parseSize(size, 16, width, height, sizeError);
  // A steady clock of 30 frames a second and detection on the render thread:
  // the same picture every time the same command runs.
  setenv("FXQOR_FIXED_DT", "0.0333333333", 1);
  setenv("FXQOR_FACE_SYNC", "1", 1);

  headless::PluginLibrary plugin;
  if (!plugin.load(pluginPath)) {
    std::fprintf(stderr, "spyglass-probe: %s\n", plugin.error().c_str());
    return 1;
  }
  if (!plugin.initialise()) {
    std::fprintf(stderr, "spyglass-probe: the plugin failed to initialise\n");
    return 1;
  }
  if (!renderPath.empty() && (renderPath == inputPath || headless::sameExistingFile(renderPath, inputPath))) {
    std::fprintf(stderr, "spyglass-probe: --render %s is the --input picture: choose another name\n", renderPath.c_str());
    return 2;
  }
  printTable(plugin);
  if (renderPath.empty()) return 0;
  if (frames == 0) frames = static_cast<int>(std::ceil(headless::settleSeconds(plugin.listParams()) * 30.0));
  return renderFrames(plugin, renderPath, inputPath, width, height, frames);
}
