// Where an ID card goes: the first place near its face that covers nothing
// else, or, among the places clear of every face, text and card, the one that
// covers least of the faces' label room and the layout.
#include "effect/hud_builder.h"
#include "hud/hud_vertex.h"

#include <algorithm>
#include <cmath>

namespace spyglass {

namespace {

float overlapArea(const Rect& a, const Rect& b) {
  const float w = std::min(a.right, b.right) - std::max(a.left, b.left);
  const float h = std::min(a.top, b.top) - std::max(a.bottom, b.bottom);
  return w > 0 && h > 0 ? w * h : 0.0f;
}

// Covering a face weighs more than covering the layout's pieces.
constexpr float kFaceWeight = 4, kReservedWeight = 1;
// After a card changes sides it stays there this long while it fits.
constexpr float kCardSettleSeconds = 0.5f;

}  // namespace

Rect faceBoxOf(const HudInput& in, const fx::FaceTrack& track) { return lockOnBoxOf(in, track, 1.0f); }

float cardDistance(const Rect& card, const Rect& face) {
  const float dx = std::max({0.0f, card.left - face.right, face.left - card.right});
  const float dy = std::max({0.0f, card.bottom - face.top, face.bottom - card.top});
  const float cardWidth = card.right - card.left;
  return cardWidth > 0 ? std::hypot(dx, dy) / cardWidth : 0.0f;
}

Rect connectorOf(const HudInput& in, CardSide side, const Rect& c, const Rect& face) {
  const float unit = in.unit, cx = (face.left + face.right) / 2, cy = (face.bottom + face.top) / 2;
  const float bh = face.top - face.bottom;
  if (side == CardSide::Right || side == CardSide::Left) {
    // Level with the upper part of the face, within the card's height.
    const float lo = std::max(c.bottom, face.bottom) + 3 * unit, hi = std::min(c.top, face.top) - 3 * unit;
    const float yL = lo <= hi ? std::clamp(cy + 0.15f * bh, lo, hi) : cy + 0.15f * bh;
    return side == CardSide::Right ? Rect{face.right, yL - 3 * unit, c.left, yL + 3 * unit}
                                   : Rect{c.right, yL - 3 * unit, face.left, yL + 3 * unit};
  }
  const float xL = std::clamp(cx, c.left + 6 * unit, std::max(c.left + 6 * unit, c.right - 6 * unit));
  return side == CardSide::Above ? Rect{xL - 3 * unit, face.top, xL + 3 * unit, c.bottom}
                                 : Rect{xL - 3 * unit, c.top, xL + 3 * unit, face.bottom};
}

Rect cardFootprint(const HudInput& in, const Rect& card) {
  const float unit = in.unit;
  return {card.left - 3 * unit, card.bottom - 3 * unit, card.right + 3 * unit,
          card.top + 22 * unit};  // shade; tag above
}

namespace {

// Whether the tag a card of `side` at `card` carries on its top edge (as
// drawIdCard puts it, 4 px kept round it) lies on the layout's frame line.
bool tagOnFrameLine(const HudInput& in, const HudOutput& out, CardSide side, const Rect& card) {
  const Rect& f = out.frameLine;
  if (f.left > f.right) return false;
  const float unit = in.unit, x = side == CardSide::Left ? card.right - 54 * unit : card.left;
  const Rect tag = {x - 4, card.top + 4 * unit - 4, x + 54 * unit + 4, card.top + 22 * unit + 4};
  const float band = std::max(2 * unit, 1.0f) / 2 + hud::haloWidth(unit);
  const auto across = [](float lo, float hi, float line, float b) { return lo < line + b && hi > line - b; };
  const bool inX = tag.right > f.left && tag.left < f.right, inY = tag.top > f.bottom && tag.bottom < f.top;
  return (inX && (across(tag.bottom, tag.top, f.top, band) || across(tag.bottom, tag.top, f.bottom, band))) ||
         (inY && (across(tag.left, tag.right, f.left, band) || across(tag.left, tag.right, f.right, band)));
}

// The places of a card of one size (see placeCard).
bool placeCardOfSize(const HudInput& in, const HudOutput& out, const Rect& face, float cardWidth, float cardHeight,
                     bool preferRight, const std::vector<Rect>& blocked, const CardMemory* previous, CardPlace& place,
                     const CardSide* onlySide = nullptr, float* placeScore = nullptr) {
  const float W = in.width, H = in.height, unit = in.unit, gap = 26 * unit;
  const float cx = (face.left + face.right) / 2, cy = (face.bottom + face.top) / 2;
  // The frame every card stays in; a card larger than it keeps its lower-left
  // corner in. Inside the layout's frame line its tag stays off the line.
  float frameLeft = 0.03f * W, frameRight = 0.97f * W, frameTop = 0.93f * H;
  const Rect& f = out.frameLine;
  if (f.left <= f.right) {
    const float band = std::max(2 * unit, 1.0f) / 2 + hud::haloWidth(unit) + 4;
    frameLeft = std::max(frameLeft, f.left + band);
    frameRight = std::min(frameRight, f.right - band);
    frameTop = std::min(frameTop, f.top - band - 22 * unit);
  }
  const float minX = frameLeft, maxX = std::max(minX, frameRight - cardWidth);
  const float minY = 0.06f * H, maxY = std::max(minY, frameTop - cardHeight);
  const float labelRoom = 24 * unit;  // the box's label may sit above it
  const float top = std::min(face.top, 0.93f * H) - cardHeight;  // beside the face: tops level
  const float rightX = face.right + gap, leftX = face.left - gap - cardWidth;
  const float aboveY = face.top + labelRoom + gap, belowY = face.bottom - gap - cardHeight;
  struct Candidate {
    CardSide side;
    float x0, y0;
  };
  // Each side level with the box's top, middle or bottom (left, centre, right).
  const Candidate sides[2][3] = {{{CardSide::Right, rightX, top}, {CardSide::Right, rightX, cy - cardHeight / 2},
                                  {CardSide::Right, rightX, face.bottom}},
                                 {{CardSide::Left, leftX, top}, {CardSide::Left, leftX, cy - cardHeight / 2},
                                  {CardSide::Left, leftX, face.bottom}}};
  const Candidate ends[6] = {{CardSide::Above, cx - cardWidth / 2, aboveY},
                             {CardSide::Above, face.left, aboveY},
                             {CardSide::Above, face.right - cardWidth, aboveY},
                             {CardSide::Below, cx - cardWidth / 2, belowY},
                             {CardSide::Below, face.left, belowY},
                             {CardSide::Below, face.right - cardWidth, belowY}};
  Candidate order[12];
  std::copy(std::begin(sides[preferRight ? 0 : 1]), std::end(sides[preferRight ? 0 : 1]), order);
  std::copy(std::begin(sides[preferRight ? 1 : 0]), std::end(sides[preferRight ? 1 : 0]), order + 3);
  std::copy(std::begin(ends), std::end(ends), order + 6);

  // Beside the face first; then the same places half a card and a card
  // further out (a face in a corner may have its room only there). The best
  // place is the first that covers nothing, else the one that covers least;
  // the best on the card's own side is kept too.
  bool found = false;
  float bestScore = 0;
  struct Own {
    Rect rect;
    float score;
  } own[36];
  int owns = 0;
  for (int k = 0; k < 36; ++k) {
    Candidate c = order[k % 12];
    if (onlySide && c.side != *onlySide) continue;
    const float away = 0.5f * static_cast<float>(k / 12);
    if (c.side == CardSide::Right) c.x0 += away * cardWidth;
    if (c.side == CardSide::Left) c.x0 -= away * cardWidth;
    if (c.side == CardSide::Above) c.y0 += away * cardHeight;
    if (c.side == CardSide::Below) c.y0 -= away * cardHeight;
    const float x0 = std::clamp(c.x0, minX, maxX), y0 = std::clamp(c.y0, minY, maxY);
    const Rect r = {x0, y0, x0 + cardWidth, y0 + cardHeight};
    // Far from its face a card is read as someone else's: it waits instead.
    if (cardDistance(r, face) > kMaxCardDistance) continue;
    const Rect covers = cardFootprint(in, r);
    bool clear = !tagOnFrameLine(in, out, c.side, r);
    for (const Rect& b : blocked) clear = clear && overlapArea(covers, b) <= 0;
    // Nor does its connector run across another face, tracked or only found.
    const Rect bar = connectorOf(in, c.side, r, face);
    const Rect leader = {std::min(bar.left, bar.right), std::min(bar.bottom, bar.top), std::max(bar.left, bar.right),
                         std::max(bar.bottom, bar.top)};
    for (size_t k = 0; k < out.faceBoxes.size() && clear; ++k) clear = overlapArea(leader, out.faceBoxes[k]) <= 0;
    if (!clear) continue;
    float score = 0;
    for (int t = 0; t < in.trackCount; ++t) {
      const fx::FaceTrack& track = in.tracks[t];
      if (track.alpha < 0.01f) continue;
      Rect f = faceBoxOf(in, track);
      f.top += labelRoom;
      score += kFaceWeight * overlapArea(r, f);
    }
    for (const Rect& piece : out.reserved) score += kReservedWeight * overlapArea(r, piece);
    if (previous && c.side == previous->side) own[owns++] = {r, score};
    if (!found || (bestScore > 0 && score < bestScore)) {
      place = {r, c.side};
      bestScore = score;
      found = true;
    }
    if (score == 0 && !previous) break;
  }
  if (placeScore) *placeScore = bestScore;
  if (owns == 0) return found;
  // Its own side while it still fits: not clearly worse (by a tenth of the
  // card over a face) than the best place, or within the settling time. On
  // that side, the place nearest to where it was among those as good.
  const float worse = 0.1f * cardWidth * cardHeight * kFaceWeight;
  float ownBest = own[0].score;
  for (int i = 1; i < owns; ++i) ownBest = std::min(ownBest, own[i].score);
  const bool settling = in.effectTime - previous->sideSince < kCardSettleSeconds &&
                        in.effectTime >= previous->sideSince;
  if (!settling && ownBest > bestScore + worse) return found;
  if (placeScore) *placeScore = ownBest;
  const Rect& was = previous->rect;
  float nearest = -1;
  for (int i = 0; i < owns; ++i) {
    if (own[i].score > ownBest + worse) continue;
    const float d = std::hypot(own[i].rect.left - was.left, own[i].rect.top - was.top);
    if (nearest < 0 || d < nearest) {
      place = {own[i].rect, previous->side};
      nearest = d;
    }
  }
  return found;
}

}  // namespace

bool placeCard(const HudInput& in, const HudOutput& out, const Rect& face, float cardWidth, bool preferRight,
               const std::vector<Rect>& blocked, const CardMemory* previous, CardPlace& place) {
  // A card that has shrunk stays at its size while it fits there; else the
  // sizes are tried from the full one down.
  const float scales[] = {previous ? previous->scale : 1.0f, 1.0f, kCardScales[1], kCardScales[2]};
  // A shown card keeps its side while it fits there, smaller if need be,
  // over nothing: it changes sides only where its own has no room.
  if (previous) {
    for (float k : scales) {
      const float s = std::max(cardWidth * k, std::min(cardWidth, kMinCardWidth));
      const CardMemory* same = previous->scale == k ? previous : nullptr;
      float score = 0;
      if (placeCardOfSize(in, out, face, s, kCardHeightPerWidth * s, preferRight, blocked, same, place,
                          &previous->side, &score) &&
          score == 0) {
        place.scale = k;
        return true;
      }
    }
  }
  float tried[4];
  int count = 0;
  for (float k : scales) {
    const float s = std::max(cardWidth * k, std::min(cardWidth, kMinCardWidth));
    if (std::find(tried, tried + count, s) != tried + count) continue;
    tried[count++] = s;
    const CardMemory* same = previous && previous->scale == k ? previous : nullptr;
    if (placeCardOfSize(in, out, face, s, kCardHeightPerWidth * s, preferRight, blocked, same, place)) {
      place.scale = k;
      return true;
    }
  }
  return false;
}

}  // namespace spyglass
