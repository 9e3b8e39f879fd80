// Lock-on boxes, labels and ID cards of the faces.
#include "effect/hud_builder.h"
#include "hud/draw_text.h"
#include "hud/utf8.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace spyglass {

namespace {

const Rgb kWhite = {1, 1, 1};
const Rgb kInk = {0.08f, 0.08f, 0.08f};
const Rgb kPaper = {0.9f, 0.91f, 0.88f};
const Rgb kShade = {0.03f, 0.03f, 0.03f};
// A card shows this many of "Info Lines".
constexpr size_t kInfoLinesShown = 3;

// A card's reveal, from "Reveal Time" on, at the default "Reveal Time" and
// in proportion to it: the face dissolves in through the glitch blocks over
// kDissolveSeconds (a flash at its start), the header's code comes in half
// way, the info lines are typed once the face shows at kLettersPerSecond,
// ten letters apart, and the barcode and percentage follow the last letter.
constexpr float kDefaultRevealTime = 1.6f;
constexpr float kDissolveSeconds = 0.3f;
constexpr float kFlashSeconds = 0.12f;
constexpr float kLettersPerSecond = 28.0f;
struct RevealTimes {
  float scale;      ///< "Reveal Time" / its default
  float dissolve;   ///< seconds
  float letters;    ///< a second
  float all;        ///< seconds after "Reveal Time" to every piece shown
};
RevealTimes revealTimesOf(float revealTime) {
  RevealTimes r;
  r.scale = std::max(revealTime, 0.05f) / kDefaultRevealTime;
  r.dissolve = kDissolveSeconds * r.scale;
  r.letters = kLettersPerSecond / r.scale;
  r.all = r.dissolve + 80.0f / r.letters;  // three lines of at most 60 letters, and the barcode's fade
  return r;
}

float smooth01(float x) {
  const float t = std::clamp(x, 0.0f, 1.0f);
  return t * t * (3 - 2 * t);
}

// The connector from the face box to its card: a bar 6u thick that grows
// from the box toward the card (or the card toward the box) while the card opens.
void drawConnector(HudBuilder& builder, const CardPlace& place, float cx, float cy, float bw, float bh, float app,
                   float a) {
  const Rect face = {cx - bw / 2, cy - bh / 2, cx + bw / 2, cy + bh / 2};
  const Rect full = connectorOf(builder.in, place.side, place.rect, face);
  const Rgb& colour = builder.in.boxColor;
  if (place.side == CardSide::Right || place.side == CardSide::Left) {
    builder.quad(full.left, full.bottom, full.left + (full.right - full.left) * app, full.top, hud::kModeFilled, 0,
                 colour, a);
  } else {
    builder.quad(full.left, full.bottom, full.right, full.bottom + (full.top - full.bottom) * app, hud::kModeFilled, 0,
                 colour, a);
  }
}

void drawIdCard(HudBuilder& builder, const fx::FaceTrack& track, float t, float cx, float cy, float bw, float bh,
                const CardPlace& place, int percent, float cardAge) {
  const HudInput& in = builder.in;
  const float unit = in.unit;
  const float cardWidth = place.rect.right - place.rect.left, cardHeight = place.rect.top - place.rect.bottom;
  const float x0 = place.rect.left, y0 = place.rect.bottom, x1 = place.rect.right, y1 = place.rect.top;
  builder.out.cardRects.push_back(place.rect);  // claimed before it shows

  // ---- timeline ----
  // It unrolls with its face; wherever it opens anew (it moved where it
  // could not slide, or had no room for a while), and for a face back with
  // its number, it opens whole, fading in with what it shows: never a blank card.
  const float R = in.params.revealTime;
  // What the card shows follows `known`: its face's age, or, for a face back
  // with its number (revealed before; not replayed by "Rescan"), past the
  // whole reveal.
  const bool replayed = in.rescanTime >= 0.0 && !in.syntheticActive && in.effectTime - in.rescanTime < track.age;
  const RevealTimes times = revealTimesOf(R);
  const float known = track.returned && !replayed ? t + R + times.all : t;
  const float opened = std::min(t, cardAge);  // seconds since it opened where it is
  float a = track.alpha, app = 1.0f;
  if (cardAge < t || known - opened >= R + times.dissolve) {
    a *= smooth01(opened / kCardOpenSeconds);
    if (!(a > kMinVisibleOpacity)) return;
  } else {
    const float q = (opened - 0.05f) * 4;
    if (q <= 0) return;
    app = q < 1 ? q * q * (3 - 2 * q) : 1.0f;
  }
  const float since = known - R;  // seconds into the reveal
  const float rv = since <= 0 ? 0.0f : smooth01(since / times.dissolve);
  const float flash = kFlashSeconds * times.scale;
  const float fl = track.returned && !replayed ? 0.0f : std::max(0.0f, 1 - std::fabs(since) / flash);
  const float head = smooth01((since - 0.4f * times.dissolve) / (0.3f * times.dissolve));
  const float chars = since > times.dissolve ? times.letters * (since - times.dissolve) : 0.0f;

  // ---- connector and tag ----
  if (in.params.boxShown()) drawConnector(builder, place, cx, cy, bw, bh, app, a);  // no box: nothing to join
  // The tag sits on the card's top edge, outside it, on the face's side.
  const float tagX = place.side == CardSide::Left ? x1 - 54 * unit : x0;
  const float tagY = y1 + 4 * unit;
  char buffer[32];
  if (10 * unit >= kMinTextSize) {  // no tag without its text
    builder.quad(tagX, tagY, tagX + 54 * unit, tagY + 18 * unit, hud::kModeFilled, 0, in.boxColor, app * a);
    std::snprintf(buffer, sizeof buffer, "ID %03d", faceCode(track.id));
    builder.text(HudFont::ShareTech, buffer, tagX + 27 * unit, tagY + 4 * unit, 10 * unit, hud::kAlignCenter,
                 inkFor(in.boxColor), app * a);
  }

  // ---- card: unrolls downwards from its top edge ----
  // An opaque paper hides the shade below it, and an opaque header and photo
  // (glitch blocks or picture) the paper below them: each is drawn only
  // around what covers it.
  const float hv = cardHeight * app;
  const bool opaque = a * in.params.mix >= 1.0f && hv > 1.0f;  // the paper is drawn, covering
  const Rect paper = {x0, y1 - hv, x1, y1};
  HudFaceShown& shown = builder.out.faces.back();  // drawFace recorded the face before its card
  shown.card = true;
  shown.cardSide = place.side;
  shown.cardRect = paper;
  const Rect shade = {x0 - 3 * unit, y1 - hv - 3 * unit, x0 - 3 * unit + cardWidth + 6 * unit, y1 + 3 * unit};
  builder.fillAround(shade, opaque ? paper : Rect{0, 0, 0, 0}, kShade, 0.6f * a);
  const float px0 = x0 + 6 * unit, py0 = y0 + 0.5f * cardWidth, px1 = x1 - 6 * unit, py1 = y0 + 1.42f * cardWidth;
  if (app < 0.98f || !opaque) {
    builder.quad(paper.left, paper.bottom, paper.right, paper.top, hud::kModeFilled, 0, kPaper, a);
    if (app < 0.98f) return;
  } else {
    builder.fillAround({paper.left, paper.bottom, paper.right, y1 - 0.2f * cardWidth}, {px0, py0, px1, py1}, kPaper, a);
  }

  builder.quad(x0, y1 - 0.2f * cardWidth, x1, y1, hud::kModeFilled, 0, kShade, a);
  const float yH = y1 - 0.144f * cardWidth;
  if (rv < 0.5f) {
    const int dots = static_cast<int>(std::floor(3 * known)) % 4;
    std::snprintf(buffer, sizeof buffer, "Loading%.*s", dots, "...");
    builder.text(HudFont::ShareTech, buffer, x0 + 10 * unit, yH, 0.072f * cardWidth, hud::kAlignLeft, kWhite, a);
  } else if (head > 0) {
    std::snprintf(buffer, sizeof buffer, "%03d", faceCode(track.id));
    const float yN = yH - 0.04f * 0.2f * cardWidth;
    // The prefix as the frame's narrowest card cuts it (planFaces), so that
    // every card shows it the same way whatever its size and number; here
    // at this card's size, shrunk to fit where it must.
    const float size = builder.fitText(HudFont::Orbitron, builder.out.codePrefixShown, 0.06f * cardWidth,
                                       kMinTextSize, codePrefixRoom(builder, cardWidth), builder.out.fitScratch);
    if (size > 0)
      builder.text(HudFont::Orbitron, builder.out.fitScratch, x0 + 10 * unit, yH, size, hud::kAlignLeft, kWhite,
                   head * a);
    builder.text(HudFont::Orbitron, buffer, x1 - 10 * unit, yN, 0.1f * cardWidth, hud::kAlignRight, kWhite, head * a);
  }

  shown.portrait = true;
  shown.portraitRect = {px0, py0, px1, py1};
  if (rv < 1) builder.quad(px0, py0, px1, py1, hud::kModeGlitch, static_cast<float>(track.id), kWhite, a);
  if (rv > 0) {
    drawFacePicture(builder, {px0, py0, px1, py1}, track, {0, 0, 1, 1}, rv * a);
  }
  if (fl > 0) builder.quad(px0, py0, px1, py1, hud::kModeFilled, 0, kWhite, fl * a * 0.9f);

  HudOutput& out = builder.out;  // infoLines: split once per frame by assembleHud
  const float lh = 0.1f * cardWidth;
  // On a small card the lines keep the legible size while their rows hold it.
  const float lineSize = lh >= 1.15f * kMinTextSize ? std::max(0.52f * lh, kMinTextSize) : 0.52f * lh;
  // Three lines show; with more, the third ends with "..." to say so.
  const size_t lines = std::min<size_t>(out.infoLines.size(), kInfoLinesShown);
  const auto lineText = [&out, lines](size_t k) -> std::u32string_view {
    if (k + 1 < lines || out.infoLines.size() <= lines) return out.infoLines[k];
    out.lineScratch = out.infoLines[k];
    out.lineScratch += U"...";
    return out.lineScratch;
  };
  // One size for every line of the card: the least any whole line needs to fit.
  float common = lineSize;
  for (size_t k = 0; k < lines; ++k) {
    const std::u32string_view line = lineText(k);
    if (line.empty()) continue;
    const float size =
        builder.fitText(HudFont::ShareTech, line, lineSize, kMinTextSize, cardWidth - 16 * unit, out.fitScratch);
    if (size > 0) common = std::min(common, size);
  }
  for (size_t k = 0; k < lines; ++k) {
    const float m = chars - 10.0f * static_cast<float>(k);
    if (m <= 0) continue;
    const std::u32string_view line = lineText(k);
    const size_t c = static_cast<size_t>(std::min(m, static_cast<float>(line.size())));
    if (c == 0) continue;
    // Inside the card: at the card's one size, cut with "..." where it still does not fit.
    const float size =
        builder.fitText(HudFont::ShareTech, line.substr(0, c), common, common, cardWidth - 16 * unit, out.fitScratch);
    if (size > 0) {
      builder.text(HudFont::ShareTech, out.fitScratch, x0 + 8 * unit,
                   y0 + 0.5f * cardWidth - 1.05f * lh - static_cast<float>(k) * lh, size, hud::kAlignLeft, kInk, a);
    }
  }
  // The barcode and percentage after the last letter of the lines.
  float typed = 0;
  for (size_t k = 0; k < lines; ++k) {
    const size_t more = k + 1 == lines && out.infoLines.size() > lines ? 3 : 0;  // its "..."
    typed = std::max(typed, 10.0f * static_cast<float>(k) + static_cast<float>(out.infoLines[k].size() + more));
  }
  const float foot = smooth01((chars - typed) / (0.1f * times.letters));
  if (foot > 0) {
    const float fa = foot * a;
    std::snprintf(buffer, sizeof buffer, "%d%%", std::max(percent, 50));  // the card's floor, as cardPercent
    // The barcode ends 4u before the percentage (on a small card its letters
    // keep the legible size and reach further in).
    const float percentSize = std::max(0.065f * cardWidth, kMinTextSize);
    const Rect p =
        builder.textRect(HudFont::Orbitron, buffer, x1 - 8 * unit, y0 + 9 * unit, percentSize, hud::kAlignRight);
    const float barEnd =
        std::min(x0 + 8 * unit + 0.62f * cardWidth, (p.left <= p.right ? p.left : x1 - 8 * unit) - 4 * unit);
    builder.quad(x0 + 8 * unit, y0 + 6 * unit, barEnd, y0 + 6 * unit + lh, hud::kModeBarcode,
                 static_cast<float>(7 * track.id + 3), kInk, fa);
    builder.text(HudFont::Orbitron, buffer, x1 - 8 * unit, y0 + 9 * unit, percentSize, hud::kAlignRight, kInk, fa);
  }
  builder.quad(x0, y0, x1, y1, hud::kModeOutline, std::max(1.5f * unit, 1.0f), in.accent, 0.8f * a);
}

}  // namespace

int faceCode(int id) {
  long long v = (static_cast<long long>(id) * 37 + 15) % 990;
  if (v < 0) v += 990;
  return static_cast<int>(v) + 10;
}

int labelPercent(float confidence) {
  if (confidence >= 0.99f) return 99;
  return static_cast<int>(std::lround(confidence * 100.0f));
}

int cardPercent(float confidence) {
  if (confidence <= 0.5f) return 50;
  return labelPercent(confidence);
}

void splitInfoLines(const std::u32string& text, std::vector<std::u32string>& lines) {
  // Reuses the strings of earlier frames: only the first frame with longer lines allocates.
  size_t n = 0;
  auto next = [&]() -> std::u32string& {
    if (n == lines.size()) lines.emplace_back();
    std::u32string& s = lines[n++];
    s.clear();
    return s;
  };
  std::u32string* current = &next();
  for (char32_t c : text) {
    if (c == U'|' || c == U'\n') {
      current = &next();
    } else {
      current->push_back(c);
    }
  }
  lines.resize(n);
}

void drawFace(HudBuilder& builder, const fx::FaceTrack& track, float t, const FacePlan& plan) {
  const HudInput& in = builder.in;
  const float unit = in.unit;
  const Rect box = lockOnBoxOf(in, track, t);
  const float cx = (box.left + box.right) / 2, cy = (box.bottom + box.top) / 2;
  const float bw = box.right - box.left, bh = box.top - box.bottom;
  HudFaceShown shown;
  shown.id = track.id;
  shown.confidence = track.confidence;
  shown.opacity = track.alpha * in.params.mix;
  shown.box = box;
  builder.out.faces.push_back(shown);
  const float lw = std::max(2 * unit, 1.0f);
  const BoxStyleChoice& style = in.params.box();
  if (style.mode != kNoBox) {
    if (style.square) {
      const float D = std::max(bw, bh) * 1.05f;
      builder.quad(cx - D / 2, cy - D / 2, cx + D / 2, cy + D / 2, style.mode, lw, in.boxColor, track.alpha);
    } else {
      builder.quad(box.left, box.bottom, box.right, box.top, style.mode, lw, in.boxColor, track.alpha);
    }
    if (plan.label) {
      char label[32];
      faceLabel(track, plan.percent, label, sizeof label);
      builder.taggedText(HudFont::ShareTech, label, plan.labelX, plan.labelY, plan.labelSize, hud::kAlignLeft,
                         in.boxColor, track.alpha);
    }
  }
  if (in.params.idCard && plan.card)
    drawIdCard(builder, track, t, cx, cy, bw, bh, plan.place, plan.percent, plan.cardAge);
}

}  // namespace spyglass
