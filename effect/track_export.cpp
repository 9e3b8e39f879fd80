/*
 * Builds the JSON line of a drawn frame by appending to one string that the caller owns and
 * reuses. The faces are walked twice, once for the tracks and once for the cards, and the texts
 * follow. Rectangles arrive with the origin bottom-left, so the output height travels along to
 * appendRect, which flips them. trackExportLine does not look at the environment switch itself;
 * asking trackExportWanted is left to its caller.
 */
#include "effect/track_export.h"

#include "base/fixed_number.h"

#include <cstdio>
#include <cstdlib>

namespace spyglass {

namespace {

// Pixels to a tenth, with '.' whatever locale the host set.
void appendNumber(std::string& s, float v) { base::appendFixed(s, static_cast<double>(v), 1); }

// [x, y, width, height] of a rectangle given with the origin bottom-left, in
// an output `height` pixels tall: the origin goes to the top-left.
void appendRect(std::string& s, const Rect& r, float height) {
  s += '[';
  appendNumber(s, r.left);
  s += ", ";
  // The top edge becomes y: in a 720 pixel tall output a top of 700 gives 20. Width and height are
  // differences and need no flip.
  appendNumber(s, height - r.top);
  s += ", ";
  appendNumber(s, r.right - r.left);
  s += ", ";
  appendNumber(s, r.top - r.bottom);
  s += ']';
}

// A JSON string of UTF-32 text: UTF-8, with quotes, backslashes and control
// characters escaped.
void appendText(std::string& s, std::u32string_view text) {
  s += '"';
  for (char32_t c : text) {
    if (c == U'"' || c == U'\\') {
      s += '\\';
      s += static_cast<char>(c);
    } else if (c < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
      s += escaped;
    } else if (c < 0x80) {
      s += static_cast<char>(c);
    } else if (c < 0x800) {
      // Two bytes carry 5 and 6 bits: U+00E9 gives 0xC3 0xA9. The longer forms below add a
      // continuation byte of 6 bits each.
      s += static_cast<char>(0xC0 | (c >> 6));
      s += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      s += static_cast<char>(0xE0 | (c >> 12));
      s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      s += static_cast<char>(0xF0 | (c >> 18));
      s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      s += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  s += '"';
}

}  // namespace

bool trackExportWanted() {
  // The static's initializer runs once, so changing the variable later in the process has no
  // effect.
  static const bool wanted = [] {
    const char* v = std::getenv("FXQOR_TRACK_EXPORT");
    return v && v[0] == '1';
  }();
  return wanted;
}

void trackExportLine(const HudInput& in, const HudOutput& out, std::uint32_t frameIndex, std::string& line) {
  const float H = in.height;
  // With 32-bit numbers the text needs at most 78 characters plus the terminator.
  char head[96];
  std::snprintf(head, sizeof head, "{\"frame\": %u, \"width\": %d, \"height\": %d, \"tracks\": [", frameIndex,
                static_cast<int>(in.width), static_cast<int>(in.height));
  // Assigning, not appending, drops the previous frame's line.
  line = kTrackExportPrefix;
  line += head;
  for (size_t i = 0; i < out.faces.size(); ++i) {
    const HudFaceShown& f = out.faces[i];
    char id[48];
    std::snprintf(id, sizeof id, "%s{\"id\": %d, \"box\": ", i ? ", " : "", f.id);
    line += id;
    appendRect(line, f.box, H);
    line += ", \"confidence\": ";
    base::appendFixed(line, static_cast<double>(f.confidence), 3);
    line += ", \"opacity\": ";
    base::appendFixed(line, static_cast<double>(f.opacity), 3);
    line += '}';
  }
  line += "], \"cards\": [";
  // Faces without a card are skipped, so the loop position cannot decide the comma: if only the
  // second face has a card, it must still start the list without one.
  bool first = true;
  for (const HudFaceShown& f : out.faces) {
    if (!f.card) continue;
    char id[48];
    std::snprintf(id, sizeof id, "%s{\"id\": %d, \"rect\": ", first ? "" : ", ", f.id);
    line += id;
    appendRect(line, f.cardRect, H);
    line += ", \"portrait\": ";
    // The key is written either way, so a reader finds "portrait" in every card.
    if (f.portrait) {
      appendRect(line, f.portraitRect, H);
    } else {
      line += "null";
    }
    line += '}';
    first = false;
  }
  line += "], \"texts\": [";
  for (size_t i = 0; i < out.texts.size(); ++i) {
    const HudText& t = out.texts[i];
    line += i ? ", {\"text\": " : "{\"text\": ";
    appendText(line, out.textOf(t));
    line += ", \"rect\": ";
    appendRect(line, t.rect, H);
    line += '}';
  }
  line += "]}";
}

}  // namespace spyglass
