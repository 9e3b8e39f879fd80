// Numbered picture sequences ("frames/img_%04d.png"), named the way FFmpeg
// names them: a pattern is a name with exactly one %d (%04d, ...) and %% for
// a literal percent sign. Names are never used as printf formats.
#pragma once

#include <string>

namespace media {

/// True when `path` is a sequence pattern (FFmpeg's av_get_frame_filename accepts it).
bool isSequencePattern(const std::string& path);

/// The file name of frame `number` of `pattern`; empty when it is no pattern.
std::string frameFileName(const std::string& pattern, long number);

}  // namespace media
