#include "headless/file_commit.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#if defined(_WIN32)
#include <process.h>
#include <windows.h>
#define getpid _getpid
#else
#include <unistd.h>
#endif

namespace headless {

std::string uniqueTemporaryPath(const std::string& path) {
  static std::atomic<unsigned> counter{0};
  const size_t slash = path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  return (folder == "/" ? "" : folder) + "/." + base + "." + std::to_string(getpid()) + "-" +
         std::to_string(++counter) + ".partial";
}

bool sameExistingFile(const std::string& a, const std::string& b) {
  std::error_code ec;
  return std::filesystem::equivalent(a, b, ec) && !ec;
}

bool replaceFile(const std::string& from, const std::string& to, std::string& error) {
#if defined(_WIN32)
  if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
  error = "the system refused to move the file (error " + std::to_string(GetLastError()) + ")";
  return false;
#else
  if (std::rename(from.c_str(), to.c_str()) == 0) return true;
  error = std::strerror(errno);
  return false;
#endif
}

bool closeChecked(std::FILE* file, std::string& error) {
  errno = 0;
  const bool flushed = std::fflush(file) == 0 && std::ferror(file) == 0;
  const int flushErrno = errno;
  const bool closed = std::fclose(file) == 0;
  if (flushed && closed) return true;
  const int why = !flushed && flushErrno ? flushErrno : errno;
  error = why ? std::strerror(why) : "a write failed";
  return false;
}

bool writeFileWhole(const std::string& path, const void* data, size_t size, std::string& error) {
  const std::string temp = uniqueTemporaryPath(path);
  std::FILE* file = std::fopen(temp.c_str(), "wb");
  if (!file) {
    error = std::strerror(errno);
    return false;
  }
  errno = 0;
  const bool wrote = size == 0 || std::fwrite(data, 1, size, file) == size;
  const int writeErrno = errno;
  if (!closeChecked(file, error) || !wrote) {
    if (!wrote && writeErrno) error = std::strerror(writeErrno);
    std::remove(temp.c_str());
    return false;
  }
  if (!replaceFile(temp, path, error)) {
    std::remove(temp.c_str());
    return false;
  }
  return true;
}

}  // namespace headless
