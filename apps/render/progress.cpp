/*
 * Turns a frame count and the seconds elapsed into one status line and decides when it is printed.
 * update() limits itself by the time of its last print and records that something was shown;
 * finish() relies on that record, so it comes after the updates and redraws only a bar that is
 * already on the terminal.
 */
#include "progress.h"

#include <cmath>

namespace render {

namespace {

// Rounds to the nearest second and treats zero or less as 0:00. Hours appear only from 3600 s on:
// 3725.4 gives 1:02:05, 65 gives 1:05.
std::string clock(double seconds) {
  const long s = seconds > 0 ? static_cast<long>(seconds + 0.5) : 0;
  char text[32];
  if (s >= 3600) {
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
  } else {
    std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
  }
  return text;
}

}  // namespace

std::string Progress::text(long done, double seconds) const {
  const double fps = seconds > 0 ? static_cast<double>(done) / seconds : 0.0;
  char line[160];
  if (total_ > 0) {
    // Capped, so a source that delivers more frames than announced cannot show over 100% or a
    // negative time left.
    const long shown = done < total_ ? done : total_;
    char bar[31];
    // Frame 50 of 120 fills 30 * 50 / 120 = 12 cells.
    const int filled = static_cast<int>(30 * shown / total_);
    for (int i = 0; i < 30; ++i) bar[i] = i < filled ? '#' : '-';
    bar[30] = 0;
    const double left = fps > 0 ? static_cast<double>(total_ - shown) / fps : 0.0;
    if (terminal_) {
      std::snprintf(line, sizeof line, "[%s] %ld/%ld frames  %.1f fps  %s left", bar, shown, total_, fps,
                    clock(left).c_str());
    } else {
      std::snprintf(line, sizeof line, "%ld/%ld frames (%d%%)  %.1f fps  %s left", shown, total_,
                    static_cast<int>(100 * shown / total_), fps, clock(left).c_str());
    }
  } else {
    std::snprintf(line, sizeof line, "%ld frames  %.1f fps  %s elapsed", done, fps, clock(seconds).c_str());
  }
  return line;
}

void Progress::update(long done, double seconds, std::FILE* out) {
  if (quiet_) return;
  const double every = terminal_ ? 0.1 : 5.0;
  // The constructor starts a terminal far in the past, so its bar appears at once, while a log
  // waits 5 s.
  if (seconds - lastShown_ < every) return;
  lastShown_ = seconds;
  shown_ = true;
  if (terminal_) {
    std::fprintf(out, "\r  %s ", text(done, seconds).c_str());
  } else {
    std::fprintf(out, "spyglass-render: %s\n", text(done, seconds).c_str());
  }
  std::fflush(out);
}

void Progress::finish(long done, double seconds, std::FILE* out) {
  if (quiet_ || !terminal_ || !shown_) return;
  std::fprintf(out, "\r  %s \n", text(done, seconds).c_str());
}

}  // namespace render
