#include "hud/missing_glyphs.h"

#include <atomic>
#include <cstdio>

namespace hud {

namespace {

// Without a lock: a text the fonts lack is laid out every frame, on every
// instance's render thread; only the first time of a code point writes.
struct Reports {
  std::atomic<int> codepoints[kMaxReported];  ///< 0: a free slot (U+0000 is never reported)
  std::atomic<bool> full{false};              ///< the line for the rest is written
  std::atomic<int> lines{0};
};

Reports& reports() {
  static Reports r{};
  return r;
}

}  // namespace

void reportMissingGlyph(const char* font, int codepoint) {
  Reports& r = reports();
  if (codepoint == 0 || r.full.load(std::memory_order_relaxed)) return;
  for (std::atomic<int>& slot : r.codepoints) {
    int seen = slot.load(std::memory_order_relaxed);
    if (seen == codepoint) return;
    // A free slot: claim it, unless another thread took it first (then it
    // may have taken it for this very code point).
    while (seen == 0) {
      if (slot.compare_exchange_weak(seen, codepoint)) {
        std::fprintf(stderr, "[spyglass] %s has no glyph for U+%04X; it is drawn as a box\n", font ? font : "a font",
                     static_cast<unsigned>(codepoint));
        r.lines.fetch_add(1);
        return;
      }
    }
    if (seen == codepoint) return;
  }
  if (!r.full.exchange(true)) {
    std::fputs("[spyglass] more characters without a glyph in the HUD fonts are not reported\n", stderr);
    r.lines.fetch_add(1);
  }
}

int resetMissingGlyphReports() {
  Reports& r = reports();
  for (std::atomic<int>& slot : r.codepoints) slot.store(0);
  r.full.store(false);
  return r.lines.exchange(0);
}

}  // namespace hud
