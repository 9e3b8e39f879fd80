#include "hud/missing_glyphs.h"

#include <atomic>
#include <cstdio>
#include <mutex>

namespace hud {

namespace {

struct Reports {
  std::mutex mutex;
  int codepoints[kMaxReported] = {};
  int count = 0;
  int lines = 0;
  std::atomic<bool> full{false};  ///< every slot taken and said so: the fast way out
};

Reports& reports() {
  static Reports r;
  return r;
}

}  // namespace

void reportMissingGlyph(const char* font, int codepoint) {
  Reports& r = reports();
  if (r.full.load(std::memory_order_relaxed)) return;
  std::lock_guard<std::mutex> hold(r.mutex);
  for (int i = 0; i < r.count; ++i) {
    if (r.codepoints[i] == codepoint) return;
  }
  if (r.count == kMaxReported) {
    std::fputs("[spyglass] more characters without a glyph in the HUD fonts are not reported\n", stderr);
    ++r.lines;
    r.full.store(true);
    return;
  }
  r.codepoints[r.count++] = codepoint;
  std::fprintf(stderr, "[spyglass] %s has no glyph for U+%04X; it is drawn as a box\n", font ? font : "a font",
               static_cast<unsigned>(codepoint));
  ++r.lines;
}

int resetMissingGlyphReports() {
  Reports& r = reports();
  std::lock_guard<std::mutex> hold(r.mutex);
  const int lines = r.lines;
  r.count = 0;
  r.lines = 0;
  r.full.store(false);
  return lines;
}

}  // namespace hud
