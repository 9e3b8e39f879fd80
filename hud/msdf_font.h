// A loaded MSDF font and single-line text layout: glyph lookup, kerning,
// tracking, characters the font lacks, widths. Layout is CPU only; loading
// creates the atlas texture (render thread, context current).
#pragma once

#include "hud/font_asset.h"

#include <string>
#include <vector>

namespace hud {

/// One laid-out glyph in em relative to the layout's start, with its atlas rectangle (0..1).
struct GlyphQuad {
  float x0, y0, x1, y1;
  float s0, t0, s1, t1;
  int charIndex;  ///< position in the text plus the index base
  int codepoint;
};

struct MsdfFont {
  unsigned atlasTexture = 0;  ///< 0 until loaded
  int atlasWidth = 0, atlasHeight = 0;
  float distanceRange = 8.0f;
  float ascender = 0.8f, descender = -0.2f, capHeight = 0.7f, lineHeight = 1.2f;
  const Glyph* glyphs = nullptr;  ///< the asset's table, not copied
  int glyphCount = 0;
  int sortedCount = 0;  ///< entries from the first on in rising code point order: found by binary search
  const KerningPair* kerning = nullptr;
  int kerningCount = 0;
  /// Drawn for characters the font lacks: its missing-glyph box (the
  /// asset's U+0000 entry), or '?' in an asset without one.
  const Glyph* fallbackGlyph = nullptr;
  const char* name = "";  ///< the asset's, for diagnostics

  /// Deletes the atlas texture (render thread); the tables stay.
  void releaseTexture();
};

/// The asset's metrics and tables without the atlas texture: enough for
/// layout and measuring, on any thread.
MsdfFont fontTables(const FontAsset& asset);

/// Loads the asset into the font: atlas texture (decoded PNGs are cached for
/// the whole process), metrics and tables. False when the PNG does not decode
/// or the texture cannot be made.
bool loadFont(MsdfFont& font, const FontAsset& asset);

/// The glyph of a code point, or null.
const Glyph* findGlyph(const MsdfFont& font, int codepoint);

/// Kerning between two code points in em, 0 when the pair is absent.
float kerningBetween(const MsdfFont& font, int first, int second);

/// Appends one quad per visible glyph and returns the text's width in em
/// (trailing tracking not counted). tracking, startX, startY in em. A
/// character the font lacks is drawn as fallbackGlyph and reported once
/// (reportMissingGlyph); so is one measured.
float layoutText(const MsdfFont& font, const std::u32string& text, std::vector<GlyphQuad>& quads, float tracking,
                 float startX, float startY, int indexBase);

/// The width layoutText returns, without keeping quads.
float measureText(const MsdfFont& font, const std::u32string& text, float tracking);

}  // namespace hud
