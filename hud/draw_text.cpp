#include "hud/draw_text.h"

#include <algorithm>

namespace hud {

void drawText(QuadList& batch, const MsdfFont& font, const std::u32string& text, float x, float y, float size,
              int align, const float colour[3], float alpha, float tracking, float mix,
              std::vector<GlyphQuad>& scratch) {
  if (font.atlasTexture == 0 || text.empty() || alpha <= 0.001f) return;
  const float scale = size / std::max(font.capHeight, 0.1f);
  if (align != kAlignLeft) {
    const float w = measureText(font, text, tracking) * scale;
    x -= align == kAlignCenter ? 0.5f * w : w;
  }
  scratch.clear();
  layoutText(font, text, scratch, tracking, 0.0f, 0.0f, 0);
  const float b[4] = {colour[0], colour[1], colour[2], alpha * mix};
  for (const GlyphQuad& q : scratch) {
    const float p0[2] = {x + q.x0 * scale, y + q.y0 * scale};
    const float p1[2] = {x + q.x1 * scale, y + q.y0 * scale};
    const float p2[2] = {x + q.x1 * scale, y + q.y1 * scale};
    const float p3[2] = {x + q.x0 * scale, y + q.y1 * scale};
    const float a2[2] = {static_cast<float>(q.charIndex), size};
    batch.addCornerQuad(p0, p1, p2, p3, q.s0, q.t0, q.s1, q.t1, a2, b);
  }
}

}  // namespace hud
