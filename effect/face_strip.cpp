// The face strip: a row of up to ten small face crops with their codes,
// placed by the layouts in their lower-left corner, within the frame's width.
#include "effect/hud_builder.h"
#include "hud/draw_text.h"

#include <algorithm>
#include <cstdio>

namespace spyglass {

namespace {

// The square cell's part of the card's portrait window: the face from its
// chin up, 1.25 of its height high.
const Rect kStripPart = {0.074f, 0.0f, 0.926f, 0.926f};

}  // namespace

void drawFaceStrip(HudBuilder& builder, float x, float y) {
  const HudInput& in = builder.in;
  const float unit = in.unit, s = 88 * unit;
  const float R = in.params.revealTime;
  // As many cells as fit in the frame's width (a portrait output holds fewer).
  const float room = in.hudRect.right - 26 * unit - x + 10 * unit;
  const int cells = std::min(10, static_cast<int>(room / (s + 10 * unit)));
  int i = 0;
  for (int k = 0; k < in.trackCount && i < cells; ++k) {
    const fx::FaceTrack& track = in.tracks[k];
    if (track.alpha < 0.01f) continue;
    const float cellX = x + static_cast<float>(i) * (10 * unit + s);
    // The track's own age: "Rescan" does not replay the strip.
    const float g = (track.age - 0.6f * R) / 0.1f;
    const float G = g <= 0 ? 0.0f : (g >= 1 ? 1.0f : g * g * (3 - 2 * g));
    if (G < 1)
      builder.quad(cellX, y, cellX + s, y + s, hud::kModeGlitch, static_cast<float>(track.id), in.accent, track.alpha);
    if (G > 0) {
      drawFacePicture(builder, {cellX, y, cellX + s, y + s}, track, kStripPart, G * track.alpha);
    }
    builder.quad(cellX, y, cellX + s, y + s, hud::kModeOutline, std::max(1.5f * unit, 1.0f), in.accent, track.alpha);
    char caption[16];
    std::snprintf(caption, sizeof caption, "%03d", faceCode(track.id));
    builder.platedText(HudFont::ShareTech, caption, cellX + s / 2, y - 16 * unit, 11 * unit, hud::kAlignCenter,
                       in.accent, 0.95f * track.alpha);
    ++i;
  }
}

}  // namespace spyglass
