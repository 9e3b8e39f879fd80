// The release's version: the one place it is written. CMake reads it for the
// packages, the DLL's version resource includes it, and every tool prints it.
// Plain defines, so that the resource compiler can read this file too.
#pragma once

#define SPYGLASS_VERSION_MAJOR 1
#define SPYGLASS_VERSION_MINOR 0
#define SPYGLASS_VERSION_PATCH 0
#define SPYGLASS_VERSION "1.0.0"

#if defined(__cplusplus)
#include <cstdio>
#include <cstring>

namespace base {

/// For every command-line tool: when the arguments hold "--version", prints
/// "TOOL VERSION" and returns true (the tool then exits with 0).
inline bool printedVersion(int argc, char** argv, const char* tool) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("%s %s\n", tool, SPYGLASS_VERSION);
      return true;
    }
  }
  return false;
}

}  // namespace base
#endif
