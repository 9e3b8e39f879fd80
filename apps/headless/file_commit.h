// Files the tools write, never seen half-made: bytes go to a hidden name of
// this process's own beside the target, every write and the close are
// checked, and only a whole file is renamed over the target. A full disk or
// a second tool writing the same name leaves the target as it was.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

namespace headless {

/// A hidden name beside `path` that no other process uses:
/// "out/clip.mp4" gives "out/.clip.mp4.PID-N.partial" (N counts in this process).
std::string uniqueTemporaryPath(const std::string& path);

/// Whether two paths name the same existing file (links and other spellings included).
bool sameExistingFile(const std::string& a, const std::string& b);

/// Writes `size` bytes to `path` through a unique temporary name. False with
/// the system's reason in `error` ("No space left on device"); then `path`
/// is as it was and no temporary file is left.
bool writeFileWhole(const std::string& path, const void* data, size_t size, std::string& error);

/// Moves `from` over `to` in one step (replacing `to` on every platform).
/// False with the system's reason.
bool replaceFile(const std::string& from, const std::string& to, std::string& error);

/// Closes `file`, reporting any write that failed before (the stream's error
/// flag) or at the close. False with the system's reason.
bool closeChecked(std::FILE* file, std::string& error);

}  // namespace headless
