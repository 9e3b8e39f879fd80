#include "hud/utf8.h"

namespace hud {

namespace {

struct ComposeEntry {
  char32_t base, mark, composite;
};

#include "hud/generated/compose_table.inc"

constexpr int kComposeCount = static_cast<int>(sizeof(kComposeTable) / sizeof(kComposeTable[0]));

}  // namespace

int composeTableSize() { return kComposeCount; }

char32_t composeMark(char32_t base, char32_t mark) {
  int lo = 0, hi = kComposeCount - 1;
  while (lo <= hi) {
    const int mid = lo + (hi - lo) / 2;
    const ComposeEntry& e = kComposeTable[mid];
    if (e.base == base && e.mark == mark) return e.composite;
    if (e.base < base || (e.base == base && e.mark < mark)) {
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
  }
  return 0;
}

void decodeUtf8(const char* text, std::size_t length, std::u32string& out) {
  out.clear();
  if (!text) return;
  if (length > 3) out.reserve(length);
  const auto* s = reinterpret_cast<const unsigned char*>(text);
  std::size_t i = 0;
  while (i < length) {
    const unsigned char lead = s[i];
    char32_t cp;
    std::size_t extra;
    if (lead < 0x80) {
      cp = lead;
      extra = 0;
    } else if ((lead & 0xE0) == 0xC0) {
      cp = lead & 0x1F;
      extra = 1;
    } else if ((lead & 0xF0) == 0xE0) {
      cp = lead & 0x0F;
      extra = 2;
    } else if ((lead & 0xF8) == 0xF0) {
      cp = lead & 0x07;
      extra = 3;
    } else {
      ++i;  // stray continuation byte or 11111xxx
      continue;
    }
    // A sequence cut short, by the end of the text or by a byte that is no
    // continuation, loses only its lead byte: what follows is read as usual.
    bool ok = true;
    for (std::size_t k = 1; k <= extra; ++k) {
      const unsigned char b = i + k < length ? s[i + k] : 0;
      if ((b & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      cp = (cp << 6) | (b & 0x3F);
    }
    if (!ok) {
      ++i;  // drop the lead byte, resume after it
      continue;
    }
    i += extra + 1;
    if (cp == 0xFEFF) continue;
    if (cp >= 0x300 && cp <= 0x36F) {
      if (!out.empty()) {
        const char32_t composite = composeMark(out.back(), cp);
        if (composite) out.back() = composite;
      }
      continue;
    }
    out.push_back(cp);
  }
}

std::u32string decodeUtf8(const char* text, std::size_t length) {
  std::u32string out;
  decodeUtf8(text, length, out);
  return out;
}

}  // namespace hud
