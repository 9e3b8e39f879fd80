// Where an ID card goes: the first place beside its face that covers nothing
// else, or, among the places clear of every text and card, the one that
// covers least of the faces and the layout.
#include "effect/hud_builder.h"

#include <algorithm>

namespace spyglass {

namespace {

float overlapArea(const Rect& a, const Rect& b) {
  const float w = std::min(a.right, b.right) - std::max(a.left, b.left);
  const float h = std::min(a.top, b.top) - std::max(a.bottom, b.bottom);
  return w > 0 && h > 0 ? w * h : 0.0f;
}

// Covering a face weighs more than covering the layout's pieces.
constexpr float kFaceWeight = 4, kReservedWeight = 1;

}  // namespace

Rect faceBoxOf(const HudInput& in, const fx::FaceTrack& track) {
  const float cx = track.cx * in.width, cy = track.cy * in.height;
  const float bw = track.w * in.width * 1.08f, bh = track.h * in.height * 1.12f;
  return {cx - bw / 2, cy - bh / 2, cx + bw / 2, cy + bh / 2};
}

Rect cardFootprint(const HudInput& in, const Rect& card) {
  const float u = in.unit;
  return {card.left - 3 * u, card.bottom - 3 * u, card.right + 3 * u, card.top + 22 * u};  // shade; tag above
}

bool placeCard(const HudInput& in, const HudOutput& out, const Rect& face, float S, float CH, bool preferRight,
               const std::vector<Rect>& blocked, CardPlace& place) {
  const float W = in.width, H = in.height, u = in.unit, gap = 26 * u;
  const float cx = (face.left + face.right) / 2, cy = (face.bottom + face.top) / 2;
  // The frame every card stays in; a card larger than it keeps its lower-left corner in.
  const float minX = 0.03f * W, maxX = std::max(minX, 0.97f * W - S);
  const float minY = 0.06f * H, maxY = std::max(minY, 0.93f * H - CH);
  const float labelRoom = 24 * u;  // the box's label may sit above it
  const float top = std::min(face.top, 0.93f * H) - CH;  // beside the face: tops level
  const float rightX = face.right + gap, leftX = face.left - gap - S;
  const float aboveY = face.top + labelRoom + gap, belowY = face.bottom - gap - CH;
  struct Candidate {
    CardSide side;
    float x0, y0;
  };
  // Each side level with the box's top, middle or bottom (left, centre, right).
  const Candidate sides[2][3] = {{{CardSide::Right, rightX, top}, {CardSide::Right, rightX, cy - CH / 2},
                                  {CardSide::Right, rightX, face.bottom}},
                                 {{CardSide::Left, leftX, top}, {CardSide::Left, leftX, cy - CH / 2},
                                  {CardSide::Left, leftX, face.bottom}}};
  const Candidate ends[6] = {{CardSide::Above, cx - S / 2, aboveY}, {CardSide::Above, face.left, aboveY},
                             {CardSide::Above, face.right - S, aboveY}, {CardSide::Below, cx - S / 2, belowY},
                             {CardSide::Below, face.left, belowY}, {CardSide::Below, face.right - S, belowY}};
  Candidate order[12];
  std::copy(std::begin(sides[preferRight ? 0 : 1]), std::end(sides[preferRight ? 0 : 1]), order);
  std::copy(std::begin(sides[preferRight ? 1 : 0]), std::end(sides[preferRight ? 1 : 0]), order + 3);
  std::copy(std::begin(ends), std::end(ends), order + 6);

  // Beside the face first; then the same places half a card and a card
  // further out (a face in a corner may have its room only there).
  bool found = false;
  float bestScore = 0;
  for (int k = 0; k < 36; ++k) {
    Candidate c = order[k % 12];
    const float away = 0.5f * static_cast<float>(k / 12);
    if (c.side == CardSide::Right) c.x0 += away * S;
    if (c.side == CardSide::Left) c.x0 -= away * S;
    if (c.side == CardSide::Above) c.y0 += away * CH;
    if (c.side == CardSide::Below) c.y0 -= away * CH;
    const float x0 = std::clamp(c.x0, minX, maxX), y0 = std::clamp(c.y0, minY, maxY);
    const Rect r = {x0, y0, x0 + S, y0 + CH};
    const Rect covers = cardFootprint(in, r);
    bool clear = true;
    for (const Rect& b : blocked) clear = clear && overlapArea(covers, b) <= 0;
    if (!clear) continue;
    float score = 0;
    for (int k = 0; k < in.trackCount; ++k) {
      const fx::FaceTrack& t = in.tracks[k];
      if (t.alpha < 0.01f) continue;
      Rect f = faceBoxOf(in, t);
      f.top += labelRoom;
      score += kFaceWeight * overlapArea(r, f);
    }
    for (const Rect& piece : out.reserved) score += kReservedWeight * overlapArea(r, piece);
    if (!found || score < bestScore) {
      place = {r, c.side};
      bestScore = score;
      found = true;
    }
    if (score == 0) break;
  }
  return found;
}

}  // namespace spyglass
