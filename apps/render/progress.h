// The render's progress on stderr: on a terminal a bar redrawn in place
// (frames, fps and time left; elapsed time and fps when the length is
// unknown); elsewhere (a log, a pipe) a plain line every few seconds.
#pragma once

#include <cstdio>
#include <string>

namespace render {

class Progress {
 public:
  /// `total` frames (0 when unknown); `terminal` chooses the bar or lines.
  Progress(long total, bool terminal, bool quiet)
      : total_(total), terminal_(terminal), quiet_(quiet), lastShown_(terminal ? -1e9 : 0.0) {}
  /// After frame `done` at `seconds` since the start: prints when it is time to.
  void update(long done, double seconds, std::FILE* out);
  /// The last state, ending the bar's line.
  void finish(long done, double seconds, std::FILE* out);
  /// The text shown for `done` frames after `seconds` (without \r or \n).
  std::string text(long done, double seconds) const;

 private:
  long total_;
  bool terminal_, quiet_;
  double lastShown_;
  bool shown_ = false;
};

}  // namespace render
