// Adding a line of text to a font's HUD batch: the one text call of the HUD.
#pragma once

#include "hud/quad_list.h"
#include "hud/msdf_font.h"

#include <string>
#include <vector>

namespace hud {

enum TextAlign { kAlignLeft = 0, kAlignCenter = 1, kAlignRight = 2 };

/// Adds `text` with its baseline at y and its start (left), centre or end
/// (right) at x, output pixels; `size` is the cap height in pixels. The quads'
/// opacity is alpha x mix; each glyph carries its index and the size (aA.x,
/// aA.y). Draws nothing for an unloaded font, an empty text
/// or alpha <= 0.001. `scratch` holds the laid-out glyphs between calls.
void drawText(QuadList& batch, const MsdfFont& font, const std::u32string& text, float x, float y, float size,
              int align, const float colour[3], float alpha, float tracking, float mix,
              std::vector<GlyphQuad>& scratch);

}  // namespace hud
