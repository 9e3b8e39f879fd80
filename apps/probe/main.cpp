// spyglass-probe: loads an FFGL plugin file the way a host does and prints its
// information and parameter table; optionally renders one frame to a PNG.
//
//   spyglass-probe PLUGIN [--render OUT.png] [--input PICTURE] [--size WxH]
#include "base/version.h"
#include "gl/gl_loader.h"
#include "headless/egl_context.h"
#include "headless/host_surfaces.h"
#include "headless/image_io.h"
#include "headless/param_print.h"
#include "headless/plugin_library.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

void usage() {
  std::fprintf(stderr,
               "usage: spyglass-probe PLUGIN [--render OUT.png] [--input PICTURE] [--size WxH]\n");
}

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

int renderFrame(const headless::PluginLibrary& plugin, const std::string& out,
                const std::string& inputPath, int width, int height) {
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
  } else if (!headless::loadImage(inputPath, picture)) {
    std::fprintf(stderr, "spyglass-probe: cannot read %s\n", inputPath.c_str());
    return 1;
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
  const bool ok = plugin.process(instance, input.record(), output.framebuffer());
  plugin.destroyInstance(instance);
  if (!ok) {
    std::fprintf(stderr, "spyglass-probe: the plugin failed to process the frame\n");
    return 1;
  }
  if (!headless::savePng(out, output.read())) {
    std::fprintf(stderr, "spyglass-probe: cannot write %s\n", out.c_str());
    return 1;
  }
  std::printf("rendered %dx%d on %s into %s\n", width, height, context.description().c_str(),
              out.c_str());
  input.release();
  output.release();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (base::printedVersion(argc, argv, "spyglass-probe")) return 0;
  std::string pluginPath, renderPath, inputPath;
  int width = 1280, height = 720;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--render" && hasValue) {
      renderPath = argv[++i];
    } else if (arg == "--input" && hasValue) {
      inputPath = argv[++i];
    } else if (arg == "--size" && hasValue) {
      if (std::sscanf(argv[++i], "%dx%d", &width, &height) != 2 || width <= 0 || height <= 0 ||
          width > 16384 || height > 16384) {
        std::fprintf(stderr, "spyglass-probe: --size wants WxH, e.g. 1280x720\n");
        return 2;
      }
    } else if (arg == "-h" || arg == "--help") {
      usage();
      return 0;
    } else if (!arg.empty() && arg[0] != '-' && pluginPath.empty()) {
      pluginPath = arg;
    } else {
      usage();
      return 2;
    }
  }
  if (pluginPath.empty()) {
    usage();
    return 2;
  }

  headless::PluginLibrary plugin;
  if (!plugin.load(pluginPath)) {
    std::fprintf(stderr, "spyglass-probe: %s\n", plugin.error().c_str());
    return 1;
  }
  if (!plugin.initialise()) {
    std::fprintf(stderr, "spyglass-probe: the plugin failed to initialise\n");
    return 1;
  }
  printTable(plugin);
  if (renderPath.empty()) return 0;
  return renderFrame(plugin, renderPath, inputPath, width, height);
}
