/*
 * Expands a numbered picture pattern through FFmpeg, and tests whether a path is a pattern by
 * expanding it for frame 1.
 */
#include "frame_names.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <vector>

namespace media {

std::string frameFileName(const std::string& pattern, long number) {
  // Larger numbers would not survive the narrowing to int.
  if (number < 0 || number > 0x7fffffff) return {};
  std::vector<char> name(pattern.size() + 32);
  if (av_get_frame_filename2(name.data(), static_cast<int>(name.size()), pattern.c_str(), static_cast<int>(number),
                             0) < 0) {
    return {};
  }
  return name.data();
}

bool isSequencePattern(const std::string& path) { return !frameFileName(path, 1).empty(); }

}  // namespace media
