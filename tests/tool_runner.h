// Running the command-line tools from tests: their exit code and what they
// printed, and fresh folders for their files.
#pragma once

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace tooltest {

struct Result {
  int code;
  std::string out;  // stdout and stderr together
};

inline Result runTool(const std::string& tool, const std::string& args) {
  const std::string command = tool + " " + args + " 2>&1 </dev/null";
  Result r{-1, ""};
  if (FILE* p = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) r.out.append(buffer, n);
    const int status = pclose(p);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  return r;
}

inline bool exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

/// An empty folder under the test artifacts, named for the test.
inline std::string tempDir(const std::string& name) {
  const std::string dir = std::string(SPYGLASS_ARTIFACTS_DIR) + "/render-" + name;
  std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str());
  return dir;
}

/// Whether `dir` holds no hidden (temporary) file.
inline bool noHiddenFiles(const std::string& dir) {
  return std::system(("test -z \"$(ls -A '" + dir + "' | grep '^\\.')\"").c_str()) == 0;
}

}  // namespace tooltest
