// spyglass-render: renders footage through an FFGL effect plugin (Spyglass
// by default) in our headless host, from the command line. The options are in
// render_options.cpp (spyglass-render --help), the render in render_job.cpp.
#include "render_job.h"
#include "render_options.h"
#include "video_io.h"

#include <sys/stat.h>

#include <exception>
#include <iostream>
#include <string>

namespace {

bool fileExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// The built plugin, else a spyglass.so beside this program or one folder up.
std::string defaultPlugin(const char* argv0) {
  if (fileExists(SPYGLASS_DEFAULT_PLUGIN)) return SPYGLASS_DEFAULT_PLUGIN;
  std::string dir = argv0;
  const size_t slash = dir.find_last_of('/');
  dir = slash == std::string::npos ? "." : dir.substr(0, slash);
  for (const char* rel : {"/spyglass.so", "/../spyglass.so"}) {
    if (fileExists(dir + rel)) return dir + rel;
  }
  return "spyglass.so";
}

}  // namespace

int main(int argc, char** argv) {
  render::RenderOptions options;
  int exitCode = 0;
  if (!render::parseRenderOptions(argc, argv, options, std::cout, std::cerr, exitCode)) return exitCode;
  media::setLibraryLog(options.verbose ? media::LibraryLog::Shown : media::LibraryLog::Hidden, "spyglass-render");
  try {
    return render::runRender(options, defaultPlugin(argv[0]));
  } catch (const std::exception& e) {
    // The render's files were removed as its stack unwound.
    std::cerr << "spyglass-render: " << e.what() << "\n";
    return 1;
  }
}
