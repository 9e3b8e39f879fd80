// Where an ID card goes: the first place beside its face that covers nothing
// else, or the place that covers least.
#include "effect/hud_builder.h"

#include <algorithm>

namespace spyglass {

namespace {

float overlapArea(const Rect& a, const Rect& b) {
  const float w = std::min(a.right, b.right) - std::max(a.left, b.left);
  const float h = std::min(a.top, b.top) - std::max(a.bottom, b.bottom);
  return w > 0 && h > 0 ? w * h : 0.0f;
}

// Covering a face weighs most, then another card, then the layout's pieces.
constexpr float kFaceWeight = 4, kCardWeight = 2, kReservedWeight = 1;

}  // namespace

Rect faceBoxOf(const HudInput& in, const fx::FaceTrack& track) {
  const float cx = track.cx * in.width, cy = track.cy * in.height;
  const float bw = track.w * in.width * 1.08f, bh = track.h * in.height * 1.12f;
  return {cx - bw / 2, cy - bh / 2, cx + bw / 2, cy + bh / 2};
}

CardPlace placeCard(const HudInput& in, const HudOutput& out, float cx, float cy, float bw, float bh, float S,
                    float CH, bool preferRight) {
  const float W = in.width, H = in.height, u = in.unit, gap = 26 * u;
  const float boxTop = cy + bh / 2, boxBottom = cy - bh / 2;
  // The frame every card stays in; a card larger than it keeps its lower-left corner in.
  const float minX = 0.03f * W, maxX = std::max(minX, 0.97f * W - S);
  const float minY = 0.06f * H, maxY = std::max(minY, 0.93f * H - CH);
  const float sideY0 = std::min(boxTop, 0.93f * H) - CH;  // beside the face: tops level
  const float labelRoom = 24 * u;                           // the box's label sits above it
  struct Candidate {
    CardSide side;
    float x0, y0;
  };
  const Candidate right = {CardSide::Right, cx + bw / 2 + gap, sideY0};
  const Candidate left = {CardSide::Left, cx - bw / 2 - gap - S, sideY0};
  const Candidate candidates[4] = {preferRight ? right : left, preferRight ? left : right,
                                   {CardSide::Above, cx - S / 2, boxTop + labelRoom + gap},
                                   {CardSide::Below, cx - S / 2, boxBottom - gap - CH}};
  CardPlace best{};
  float bestScore = -1;
  for (const Candidate& c : candidates) {
    const float x0 = std::clamp(c.x0, minX, maxX), y0 = std::clamp(c.y0, minY, maxY);
    const Rect r = {x0, y0, x0 + S, y0 + CH};
    float score = 0;
    for (int k = 0; k < in.trackCount; ++k) {
      const fx::FaceTrack& t = in.tracks[k];
      if (t.alpha < 0.01f) continue;
      Rect face = faceBoxOf(in, t);
      face.top += labelRoom;
      score += kFaceWeight * overlapArea(r, face);
    }
    for (const Rect& card : out.cardRects) score += kCardWeight * overlapArea(r, card);
    for (const Rect& piece : out.reserved) score += kReservedWeight * overlapArea(r, piece);
    if (bestScore < 0 || score < bestScore) {
      best = {r, c.side};
      bestScore = score;
    }
    if (score == 0) break;
  }
  return best;
}

}  // namespace spyglass
