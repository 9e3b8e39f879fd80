// Where each face's label and card go, decided for the whole frame before any
// face is drawn: first the labels (off the layout's texts and each other),
// then the cards (off every text and each other), none over a face's box. A
// label or card without room is left out of the frame rather than drawn over
// another text or a face. Cards remember their side and place from frame to
// frame (HudOutput::cards).
#include "effect/hud_builder.h"
#include "hud/draw_text.h"
#include "hud/utf8.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>

namespace spyglass {

namespace {

// A card moves at most this part of its width in one frame.
constexpr float kCardStep = 0.1f;
// A card that lost its room stays away at least this long (no blinking in a
// crowd that moves a little).
constexpr double kCardWaitSeconds = 0.5;
// A label as wide as its box: "#04  73%" is about 6.8 times its cap height.
constexpr float kLabelWidthPerSize = 7.0f;
// Pixels a label keeps from other texts, tags and the layout's lines, so
// that two never read as one.
constexpr float kApart = 4.0f;

Rect grown(const Rect& r, float by) { return {r.left - by, r.bottom - by, r.right + by, r.top + by}; }

// `from` moved toward `to` by at most `step` pixels, its top-left corner (the
// tag's, which stays put while the card unrolls) leading; its size that of `to`.
Rect slideToward(const Rect& from, const Rect& to, float step) {
  const float dx = to.left - from.left, dy = to.top - from.top, d = std::hypot(dx, dy);
  if (!(d > step)) return to;
  const float k = step / d;
  const float x = from.left + dx * k, y = from.top + dy * k;
  return {x, y - (to.top - to.bottom), x + (to.right - to.left), y};
}

bool meetsAny(const Rect& r, const std::vector<Rect>& list) {
  for (const Rect& b : list) {
    if (meets(r, b)) return true;
  }
  return false;
}

}  // namespace

Rect lockOnBoxOf(const HudInput& in, const fx::FaceTrack& track, float t) {
  const float cx = track.cx * in.width, cy = track.cy * in.height;
  float bw = track.w * in.width * 1.08f, bh = track.h * in.height * 1.12f;
  const float q = 4 * t;
  if (q < 1) {
    const float k = q > 0 ? 1.25f - 0.25f * q * q * (3 - 2 * q) : 1.25f;
    bw *= k;
    bh *= k;
  }
  // A face half out of the picture: its box ends at the picture's edge.
  const float left = std::clamp(cx - bw / 2, 0.0f, in.width), right = std::clamp(cx + bw / 2, left, in.width);
  const float bottom = std::clamp(cy - bh / 2, 0.0f, in.height), top = std::clamp(cy + bh / 2, bottom, in.height);
  return {left, bottom, right, top};
}

float codePrefixRoom(HudBuilder& builder, float cardWidth) {
  // It ends 4u before the widest number ("000") would begin.
  const float unit = builder.in.unit;
  const Rect number = builder.textRect(HudFont::Orbitron, "000", cardWidth - 10 * unit, 0, 0.1f * cardWidth,
                                       hud::kAlignRight);
  return (number.left <= number.right ? number.left : cardWidth - 10 * unit) - 4 * unit - 10 * unit;
}

float cardWidthOf(const HudInput& in, const fx::FaceTrack& track) {
  const float unit = in.unit;
  const float cardWidth = std::min(0.95f * in.height * track.h, 330 * unit);
  // Never so narrow that its code prefix and percentage (0.06 and 0.065 of
  // its width high) fall under the legible size.
  return std::max({cardWidth, 120 * unit, kMinCardWidth}) * in.params.cardSize;
}

float labelSizeOf(const HudInput& in, const Rect& box) {
  return std::max(kMinTextSize, std::min(15 * in.unit, (box.right - box.left) / kLabelWidthPerSize));
}

void faceLabel(const fx::FaceTrack& track, int percent, char* buffer, int size) {
  std::snprintf(buffer, static_cast<size_t>(size), "#%02d  %d%%", track.id % 100, percent);
}

namespace {

constexpr double kReadoutFollow = 1.0;  ///< seconds: the score's time constant
constexpr int kPercentStep = 5;         ///< the least change shown
constexpr double kPercentHold = 1.0;    ///< seconds between two changes at least

// The face's readouts this frame, from what they were.
void updateReadout(const HudInput& in, const fx::FaceTrack& track, HudOutput& out, FacePlan& plan) {
  FaceReadout* r = nullptr;
  for (FaceReadout& m : out.readouts) r = m.id == track.id ? &m : r;
  const float width = cardWidthOf(in, track);
  const bool fresh = !r || !(in.effectTime >= r->updated);  // new, or the clock went back
  if (!r) {
    out.readouts.push_back({});
    r = &out.readouts.back();
  }
  if (fresh) {
    *r = FaceReadout{track.id, track.confidence, labelPercent(track.confidence), in.effectTime, in.effectTime,
                     width, std::round(width), true};
  } else {
    const double k = std::min(1.0, (in.effectTime - r->updated) / kReadoutFollow);
    r->confidence += static_cast<float>(k) * (track.confidence - r->confidence);
    r->updated = in.effectTime;
    const int p = labelPercent(r->confidence);
    if (std::abs(p - r->percent) >= kPercentStep && in.effectTime - r->percentSince >= kPercentHold) {
      r->percent = p;
      r->percentSince = in.effectTime;
    }
    r->width += static_cast<float>(k) * (width - r->width);
    if (std::fabs(r->width - r->cardWidth) >= 4 * in.unit) r->cardWidth = std::round(r->width);
    r->seen = true;
  }
  plan.percent = r->percent;
  plan.cardWidth = r->cardWidth;
}

}  // namespace

void planFaces(HudBuilder& builder) {
  const HudInput& in = builder.in;
  HudOutput& out = builder.out;
  const float W = in.width, H = in.height;
  std::vector<Rect>& blocked = out.blockedScratch;
  blocked.clear();
  // The layout's texts with their plates, kApart round them.
  for (const HudText& t : out.texts) blocked.push_back(grown(plateAround(t.rect, t.size), kApart));
  // A label keeps off the layout's frame line, its rim and kApart either side
  // of it (a card lies over it, whole).
  Rect lines[4];
  int lineCount = 0;
  const Rect& f = out.frameLine;
  if (f.left <= f.right) {
    const float band = std::max(2 * in.unit, 1.0f) / 2 + hud::haloWidth(in.unit) + kApart;
    lines[lineCount++] = {f.left - band, f.bottom - band, f.right + band, f.bottom + band};
    lines[lineCount++] = {f.left - band, f.top - band, f.right + band, f.top + band};
    lines[lineCount++] = {f.left - band, f.bottom - band, f.left + band, f.top + band};
    lines[lineCount++] = {f.right - band, f.bottom - band, f.right + band, f.top + band};
  }
  // Every face shown, and every face found that no shown track holds (a
  // crowd beyond "Max Faces"): no label, tag, card or connector covers a face.
  out.faceBoxes.clear();
  for (int k = 0; k < in.trackCount; ++k) {
    if (in.tracks[k].alpha >= 0.01f) out.faceBoxes.push_back(faceBoxOf(in, in.tracks[k]));
  }
  const size_t shownFaces = out.faceBoxes.size();
  for (int k = 0; k < in.foundCount; ++k) {
    const Rect& f = in.foundFaces[k];
    const float x = (f.left + f.right) / 2, y = (f.bottom + f.top) / 2;
    bool held = false;
    for (size_t i = 0; i < shownFaces && !held; ++i) {
      const Rect& b = out.faceBoxes[i];
      held = x > b.left && x < b.right && y > b.bottom && y < b.top;
    }
    if (!held) out.faceBoxes.push_back(f);
  }
  blocked.insert(blocked.end(), out.faceBoxes.begin(), out.faceBoxes.end());

  // Labels: above the box, else below it.
  const bool boxes = in.params.boxShown();
  char label[32];
  for (FaceReadout& r : out.readouts) r.seen = false;
  for (int k = 0; k < in.trackCount; ++k) {
    const fx::FaceTrack& track = in.tracks[k];
    if (track.alpha < 0.01f) continue;
    FacePlan plan;
    updateReadout(in, track, out, plan);
    if (boxes) {
      const Rect box = lockOnBoxOf(in, track, effectiveAge(track, in.effectTime, in.rescanTime, in.syntheticActive));
      faceLabel(track, plan.percent, label, sizeof label);
      const float size = labelSizeOf(in, box), gap = 0.4f * size;
      const float ys[2] = {box.top + gap, box.bottom - gap - size};
      for (float y : ys) {
        Rect r = builder.textRect(HudFont::ShareTech, label, box.left, y, size, hud::kAlignLeft);
        if (r.left > r.right) break;  // not drawn at all
        // Kept within the picture's width; a row that leaves its height is no place.
        const float dx = std::max(0.0f, -r.left) - std::max(0.0f, r.right - W);
        r.left += dx;
        r.right += dx;
        const Rect tag = plateAround(r, size);
        if (r.bottom < 0 || r.top > H || meetsAny(tag, blocked) ||
            std::any_of(lines, lines + lineCount, [&tag](const Rect& l) { return meets(tag, l); })) {
          continue;
        }
        plan.label = true;
        plan.labelX = box.left + dx;
        plan.labelY = y;
        plan.labelSize = size;
        plan.labelRect = r;
        blocked.push_back(grown(tag, kApart));
        break;
      }
    }
    out.plans.push_back(plan);
  }
  out.readouts.erase(std::remove_if(out.readouts.begin(), out.readouts.end(), [](const FaceReadout& r) { return !r.seen; }),
                     out.readouts.end());

  // Cards, in face order: a card takes the first place near its face clear
  // of every face, text and card, keeps its side while it fits, and slides
  // to a new place while its way there is clear (else it is there at once).
  // Without room it waits, and once it lost its room it stays away a while.
  for (CardMemory& m : out.cards) m.seen = false;
  if (in.params.idCard) {
    size_t i = 0;
    for (int k = 0; k < in.trackCount; ++k) {
      const fx::FaceTrack& track = in.tracks[k];
      if (track.alpha < 0.01f) continue;
      FacePlan& plan = out.plans[i++];
      const float cardWidth = plan.cardWidth;
      CardMemory* memory = nullptr;
      for (CardMemory& m : out.cards) memory = m.id == track.id ? &m : memory;
      if (memory) memory->seen = true;
      const bool waiting = memory && !memory->shown && in.effectTime - memory->hiddenSince < kCardWaitSeconds &&
                           in.effectTime >= memory->hiddenSince;
      const CardMemory* previous = memory && memory->shown ? memory : nullptr;
      // Placed from the box without the lock-on zoom, so that the card stays put while the box settles.
      const Rect box = faceBoxOf(in, track);
      const struct { float x, y; } face = {(box.left + box.right) / 2, (box.bottom + box.top) / 2};
      plan.card = !waiting && placeCard(in, out, box, cardWidth, track.cx >= 0.42f, blocked, previous, plan.place);
      if (!plan.card) {
        if (memory && memory->shown) {
          memory->shown = false;
          memory->hiddenSince = in.effectTime;
        }
        continue;
      }
      if (!previous) {
        // A card back from waiting opens again where it is; a new one opens with its face.
        const double openedAt = memory ? in.effectTime : -1e9;
        if (!memory) {
          out.cards.push_back({});
          memory = &out.cards.back();
        }
        *memory = CardMemory{track.id, plan.place.side, plan.place.rect, in.effectTime, plan.place.scale, true, 0.0,
                             openedAt, face.x, face.y, true};
      } else {
        const float age = std::min(effectiveAge(track, in.effectTime, in.rescanTime, in.syntheticActive),
                                   static_cast<float>(std::min(in.effectTime - memory->openedAt, 1e9)));
        if (age >= kCardOpenSeconds) {
          // Carried with its face, and slid toward its place; each frame of
          // the way clear and near the face, else it closes where it was and
          // opens at its new place. While it unrolls it is at its place.
          const Rect carried = {memory->rect.left + face.x - memory->faceX,
                                memory->rect.bottom + face.y - memory->faceY,
                                memory->rect.right + face.x - memory->faceX, memory->rect.top + face.y - memory->faceY};
          const Rect step = slideToward(carried, plan.place.rect, kCardStep * cardWidth);
          if (!meetsAny(cardFootprint(in, step), blocked) && cardDistance(step, box) <= kMaxCardDistance) {
            plan.place.rect = step;
          } else {
            memory->openedAt = in.effectTime;
          }
        }
        if (memory->side != plan.place.side) memory->sideSince = in.effectTime;
      }
      plan.cardAge = static_cast<float>(std::min(in.effectTime - memory->openedAt, 1e9));
      memory->faceX = face.x;
      memory->faceY = face.y;
      memory->side = plan.place.side;
      memory->scale = plan.place.scale;
      memory->rect = plan.place.rect;
      blocked.push_back(cardFootprint(in, plan.place.rect));
    }
  }
  // The code prefix every card shows: as the narrowest card of the frame cuts it.
  float narrowest = 0;
  for (const FacePlan& plan : out.plans) {
    const float w = plan.place.rect.right - plan.place.rect.left;
    if (plan.card && (narrowest == 0 || w < narrowest)) narrowest = w;
  }
  const float room = narrowest > 0 ? codePrefixRoom(builder, narrowest) : 0.0f;  // measures through utf32Scratch
  hud::decodeUtf8(in.params.codePrefix.data(), in.params.codePrefix.size(), out.codePrefixShown);
  if (narrowest > 0 &&
      builder.fitText(HudFont::Orbitron, out.codePrefixShown, 0.06f * narrowest, kMinTextSize, room, out.fitScratch) > 0) {
    out.codePrefixShown = out.fitScratch;
  }
  // The cards of faces gone are forgotten.
  out.cards.erase(std::remove_if(out.cards.begin(), out.cards.end(), [](const CardMemory& m) { return !m.seen; }),
                  out.cards.end());
}

}  // namespace spyglass
