// An embedded MSDF font: atlas PNG, glyph table, kerning table and metrics.
#pragma once

#include <cstddef>
#include <cstdint>

namespace hud {

/// One glyph; 40 bytes. Plane bounds in em relative to the pen and the
/// baseline (y up); atlas bounds in pixels, rows counted from the atlas bottom.
struct Glyph {
  std::int32_t codepoint;
  float advance;
  float planeLeft, planeBottom, planeRight, planeTop;
  std::int32_t atlasLeft, atlasBottom, atlasRight, atlasTop;
};
static_assert(sizeof(Glyph) == 40, "Glyph records are 40 bytes");

/// Added to the pen between `first` and `second`, em. Tables are sorted by first, then second.
struct KerningPair {
  std::int32_t first;
  std::int32_t second;
  float adjust;
};
static_assert(sizeof(KerningPair) == 12, "KerningPair records are 12 bytes");

/// Metrics as the generator writes them.
struct FontMetricsData {
  std::int32_t atlasWidth, atlasHeight;
  float distanceRange;
  float ascender, descender, lineHeight, capHeight;
};

struct FontAsset {
  const char* name;
  const std::uint8_t* png;
  std::size_t pngSize;
  std::int32_t atlasWidth, atlasHeight;
  float distanceRange;
  const Glyph* glyphs;
  std::size_t glyphCount;
  const KerningPair* kerning;
  std::int32_t kerningCount;
  float ascender, descender, lineHeight, capHeight;
};

/// The two embedded fonts.
const FontAsset& shareTechMonoAsset();
const FontAsset& orbitronBoldAsset();

}  // namespace hud
