// Text layout, kerning and UTF-8 decoding on the embedded font tables (CPU only).
#include "hud/draw_text.h"
#include "hud/font_asset.h"
#include "hud/missing_glyphs.h"
#include "hud/msdf_font.h"
#include "hud/utf8.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using hud::MsdfFont;

TEST(FontAssets, TablesFollowTheAssetFormat) {
  const hud::FontAsset& stm = hud::shareTechMonoAsset();
  const hud::FontAsset& orb = hud::orbitronBoldAsset();
  EXPECT_STREQ(stm.name, "ShareTechMono");
  EXPECT_STREQ(orb.name, "OrbitronBold");
  EXPECT_EQ(stm.glyphCount, 717u);
  EXPECT_EQ(orb.glyphCount, 697u);
  EXPECT_FLOAT_EQ(stm.distanceRange, 8.0f);
  EXPECT_FLOAT_EQ(orb.distanceRange, 10.0f);
  EXPECT_EQ(stm.atlasWidth, 1024);
  EXPECT_EQ(stm.kerningCount, 0);
  EXPECT_GT(orb.kerningCount, 300);
  EXPECT_NEAR(orb.capHeight, 0.72f, 1e-6f);
  EXPECT_NEAR(stm.capHeight, 0.7f, 0.01f);
  // PNG signature.
  ASSERT_GT(stm.pngSize, 8u);
  EXPECT_EQ(stm.png[1], 'P');
  EXPECT_EQ(orb.png[3], 'G');
  // ASCII at index c - 32 in ShareTechMono (the full run), every advance 0.54.
  for (int c = 32; c <= 126; ++c) EXPECT_EQ(stm.glyphs[c - 32].codepoint, c);
  for (size_t i = 0; i < stm.glyphCount; ++i) EXPECT_FLOAT_EQ(stm.glyphs[i].advance, 0.54f) << i;
  // Sorted code points and the missing-glyph box (U+0000) last, pictures
  // inside the atlas, kerning sorted.
  for (const hud::FontAsset* a : {&stm, &orb}) {
    for (size_t i = 1; i + 1 < a->glyphCount; ++i) EXPECT_LT(a->glyphs[i - 1].codepoint, a->glyphs[i].codepoint);
    EXPECT_EQ(a->glyphs[a->glyphCount - 1].codepoint, 0);
    for (size_t i = 0; i < a->glyphCount; ++i) {
      const hud::Glyph& g = a->glyphs[i];
      EXPECT_LE(g.atlasRight, a->atlasWidth);
      EXPECT_LE(g.atlasTop, a->atlasHeight);
      if (g.atlasRight > g.atlasLeft) {
        // The plane rectangle maps one-to-one onto the atlas cell at the atlas scale.
        const float scale = a == &stm ? 48.0f : 56.0f;
        EXPECT_NEAR((g.planeRight - g.planeLeft) * scale, static_cast<float>(g.atlasRight - g.atlasLeft), 1e-3f);
        EXPECT_NEAR((g.planeTop - g.planeBottom) * scale, static_cast<float>(g.atlasTop - g.atlasBottom), 1e-3f);
      }
    }
    for (int k = 1; k < a->kerningCount; ++k) {
      const hud::KerningPair& p = a->kerning[k - 1];
      const hud::KerningPair& q = a->kerning[k];
      EXPECT_TRUE(p.first < q.first || (p.first == q.first && p.second < q.second));
    }
  }
  EXPECT_EQ(stm.glyphs[0].atlasRight, stm.glyphs[0].atlasLeft);  // the space has no picture
  EXPECT_EQ(hud::findGlyph(hud::fontTables(orb), 0x5E), nullptr);        // OrbitronBold has no '^'
}

TEST(TextLayout, WidthsKerningAndTracking) {
  const MsdfFont orb = hud::fontTables(hud::orbitronBoldAsset());
  const MsdfFont stm = hud::fontTables(hud::shareTechMonoAsset());
  EXPECT_EQ(hud::measureText(orb, U"", 0.1f), 0.0f);
  const hud::Glyph* h = hud::findGlyph(orb, 'H');
  ASSERT_NE(h, nullptr);
  EXPECT_FLOAT_EQ(h->advance, 0.851f);
  EXPECT_FLOAT_EQ(hud::measureText(orb, U"H", 0.2f), h->advance);  // trailing tracking not counted
  const float aw = hud::kerningBetween(orb, 'A', 'W');
  EXPECT_LT(aw, 0.0f);
  EXPECT_FLOAT_EQ(hud::measureText(orb, U"AW", 0.0f),
                  hud::findGlyph(orb, 'A')->advance + aw + hud::findGlyph(orb, 'W')->advance);
  EXPECT_EQ(hud::kerningBetween(stm, 'A', 'W'), 0.0f);
  EXPECT_NEAR(hud::measureText(stm, U"ABCD", 0.1f), 4 * 0.54f + 3 * 0.1f, 1e-6f);

  // Spaces only: a width but no quads.
  std::vector<hud::GlyphQuad> quads;
  const float spaces = hud::layoutText(stm, U"   ", quads, 0.0f, 0.0f, 0.0f, 0);
  EXPECT_TRUE(quads.empty());
  EXPECT_NEAR(spaces, 3 * 0.54f, 1e-6f);
  // No-break space lays out like a space in both fonts.
  EXPECT_FLOAT_EQ(hud::measureText(orb, U"A\u00A0B", 0), hud::measureText(orb, U"A B", 0));
  quads.clear();
  hud::layoutText(stm, U"A\u00A0B", quads, 0.0f, 2.0f, 1.0f, 10);
  ASSERT_EQ(quads.size(), 2u);
  EXPECT_EQ(quads[1].charIndex, 12);
  EXPECT_NEAR(quads[1].x0, 2.0f + 2 * 0.54f + hud::findGlyph(stm, 'B')->planeLeft, 1e-5f);
  EXPECT_NEAR(quads[1].y1, 1.0f + hud::findGlyph(stm, 'B')->planeTop, 1e-6f);
}

TEST(TextLayout, MissingCharactersDrawAsTheBoxAndAreReportedOnce) {
  const MsdfFont orb = hud::fontTables(hud::orbitronBoldAsset());
  const MsdfFont stm = hud::fontTables(hud::shareTechMonoAsset());
  for (const MsdfFont* f : {&orb, &stm}) {
    ASSERT_NE(f->fallbackGlyph, nullptr);
    EXPECT_EQ(f->fallbackGlyph->codepoint, 0) << f->name << ": the font's own missing-glyph box";
    EXPECT_GT(f->fallbackGlyph->atlasRight, f->fallbackGlyph->atlasLeft) << f->name << ": the box has a picture";
  }
  hud::resetMissingGlyphReports();
  std::vector<hud::GlyphQuad> quads;
  hud::layoutText(orb, U"^", quads, 0, 0, 0, 0);
  ASSERT_EQ(quads.size(), 1u);
  EXPECT_FLOAT_EQ(quads[0].s0, static_cast<float>(orb.fallbackGlyph->atlasLeft) / static_cast<float>(orb.atlasWidth));
  EXPECT_EQ(quads[0].codepoint, '^');
  quads.clear();
  hud::layoutText(stm, U"^", quads, 0, 0, 0, 0);
  ASSERT_EQ(quads.size(), 1u);
  const hud::Glyph* caret = hud::findGlyph(stm, '^');
  EXPECT_FLOAT_EQ(quads[0].s0, static_cast<float>(caret->atlasLeft) / static_cast<float>(stm.atlasWidth));
  // Said once a character, however often it is laid out or measured.
  for (int frame = 0; frame < 3; ++frame) {
    hud::measureText(orb, U"\u4E2D\u6587^", 0.06f);
    hud::layoutText(stm, U"\u4E2D", quads, 0, 0, 0, 0);
  }
  EXPECT_EQ(hud::resetMissingGlyphReports(), 3) << "U+005E, U+4E2D and U+6587";
  std::u32string many;
  for (int i = 0; i < 40; ++i) many += static_cast<char32_t>(0x4E00 + i);
  hud::measureText(stm, many, 0);
  hud::measureText(stm, many, 0);
  EXPECT_EQ(hud::resetMissingGlyphReports(), hud::kMaxReported + 1) << "the first few, then one line for the rest";
  // A character neither font has, and no fallback glyph: skipped entirely.
  MsdfFont bare = stm;
  bare.fallbackGlyph = nullptr;
  EXPECT_FLOAT_EQ(hud::measureText(bare, U"A\u4E00B", 0.1f), 2 * 0.54f + 0.1f);
  hud::resetMissingGlyphReports();
}

// Latin Extended, Greek and Cyrillic have glyphs of their own in both fonts.
TEST(TextLayout, CyrillicGreekAndLatinExtendedHaveTheirGlyphs) {
  const MsdfFont orb = hud::fontTables(hud::orbitronBoldAsset());
  const MsdfFont stm = hud::fontTables(hud::shareTechMonoAsset());
  const std::u32string texts[] = {U"\u0421\u0418\u0421\u0422\u0415\u041C\u0410 \u041E\u041D\u041B\u0410\u0419\u041D",
                                  U"\u0436\u0449\u044B\u0490\u0491\u0401\u0451",
                                  U"\u03A3\u03CD\u03C3\u03C4\u03B7\u03BC\u03B1",
                                  U"\u0141\u00F3d\u017A \u0158\u0165 \u0150\u0171 \u0219\u021B \u011F\u0131"};
  for (const MsdfFont* f : {&orb, &stm}) {
    for (const std::u32string& t : texts) {
      for (char32_t c : t) {
        const hud::Glyph* g = hud::findGlyph(*f, static_cast<int>(c));
        EXPECT_TRUE(g && g->codepoint == static_cast<int>(c)) << f->name << " U+" << std::hex << c;
      }
    }
  }
  // In the monospaced font every one keeps the fixed advance.
  EXPECT_FLOAT_EQ(hud::measureText(stm, texts[0], 0), 14 * 0.54f);
}

TEST(Utf8, DecodesComposesAndSurvivesBrokenBytes) {
  struct Case { std::string bytes; std::u32string expected; const char* what; } cases[] = {
      {"CAM 127", U"CAM 127", "ASCII"},
      {"\x65\xCC\x81", U"\u00E9", "e + combining acute composes"},
      {"\xCC\x81" "A", U"A", "a mark at the start is dropped"},
      {"x\xCC\x81", U"x", "a mark with no composite is dropped"},
      {"A\xCC\xA3\xCC\x82", U"\u1EAC", "dot below then circumflex"},
      {"\xC3\x82\xCC\xA3", U"\u1EAC", "circumflex letter then dot below"},
      {"AB\xC3", U"AB", "lone lead byte at the end is cut"},
      {"A\xE2\x82", U"A", "truncated three-byte sequence"},
      {"A\x80" "B", U"AB", "stray continuation byte"},
      {"A\xC3" "B", U"AB", "lead byte without continuation: dropped, resumed"},
      {"ABC\xE2" "D", U"ABCD", "three-byte lead near the end: only it is dropped"},
      {"AB\xF0" "CD", U"ABCD", "four-byte lead near the end: only it is dropped"},
      {"\xEF\xBB\xBFHi", U"Hi", "byte order mark"},
      {"\xF0\x9F\x98\x80", U"\U0001F600", "four bytes"},
      {"\xFF" "Z", U"Z", "invalid lead byte"},
      {"", U"", "empty"},
  };
  for (const auto& c : cases) EXPECT_EQ(hud::decodeUtf8(c.bytes), c.expected) << c.what;
  EXPECT_EQ(hud::composeTableSize(), 374);
  EXPECT_EQ(hud::composeMark('e', 0x301), U'\u00E9');
  EXPECT_EQ(hud::composeMark('q', 0x301), U'\0');
  // Decoding into a reused string.
  std::u32string out = U"old";
  hud::decodeUtf8("N\xC3\xA9", 3, out);
  EXPECT_EQ(out, U"N\u00E9");
  hud::decodeUtf8(nullptr, 5, out);
  EXPECT_TRUE(out.empty());
}

TEST(DrawText, AlignmentScaleAndOpacity) {
  MsdfFont orb = hud::fontTables(hud::orbitronBoldAsset());
  orb.atlasTexture = 1;  // pretend loaded: drawText only adds quads
  hud::QuadList batch;
  std::vector<hud::GlyphQuad> scratch;
  const float white[3] = {1, 1, 1};
  // Size 22 with OrbitronBold: 22 / 0.72 pixels per em.
  hud::drawText(batch, orb, U"H", 100, 50, 22, hud::kAlignLeft, white, 1, 0, 1, scratch);
  ASSERT_EQ(batch.vertexCount(), 6);
  const hud::Glyph* h = hud::findGlyph(orb, 'H');
  const float scale = 22.0f / 0.72f;
  EXPECT_NEAR(scale, 30.56f, 0.01f);
  EXPECT_NEAR(batch.vertices[0].posUV[0], 100 + h->planeLeft * scale, 1e-3f);
  EXPECT_NEAR(batch.vertices[0].posUV[1], 50 + h->planeBottom * scale, 1e-3f);
  EXPECT_NEAR(batch.vertices[2].posUV[1], 50 + h->planeTop * scale, 1e-3f);

  // Right alignment: the end of the last advance lands on x.
  batch.clear();
  hud::drawText(batch, orb, U"HH", 300, 50, 22, hud::kAlignRight, white, 1, 0.05f, 1, scratch);
  ASSERT_EQ(batch.vertexCount(), 12);
  const float lastPen = 300 - h->advance * scale;  // start of the second H's advance
  EXPECT_NEAR(batch.vertices[6].posUV[0], lastPen + h->planeLeft * scale, 1e-3f);
  // Centred: half the width on each side.
  batch.clear();
  hud::drawText(batch, orb, U"H", 300, 50, 22, hud::kAlignCenter, white, 1, 0, 1, scratch);
  EXPECT_NEAR(batch.vertices[0].posUV[0], 300 - 0.5f * h->advance * scale + h->planeLeft * scale, 1e-3f);
  // Spaces shift aligned text.
  batch.clear();
  hud::drawText(batch, orb, U"H   ", 300, 50, 22, hud::kAlignRight, white, 1, 0, 1, scratch);
  EXPECT_LT(batch.vertices[0].posUV[0], lastPen);

  // Opacity: alpha x mix; nothing at alpha 0.001; quads at opacity 0 with mix 0.
  batch.clear();
  hud::drawText(batch, orb, U"H", 0, 0, 10, 0, white, 0.001f, 0, 1, scratch);
  EXPECT_EQ(batch.vertexCount(), 0);
  hud::drawText(batch, orb, U"H", 0, 0, 10, 0, white, 0.5f, 0, 0.0f, scratch);
  ASSERT_EQ(batch.vertexCount(), 6);
  EXPECT_EQ(batch.vertices[0].b[3], 0.0f);
  batch.clear();
  hud::drawText(batch, orb, U"H", 0, 0, 10, 0, white, 0.5f, 0, 0.5f, scratch);
  EXPECT_FLOAT_EQ(batch.vertices[0].b[3], 0.25f);
  // An unloaded font draws nothing.
  orb.atlasTexture = 0;
  batch.clear();
  hud::drawText(batch, orb, U"H", 0, 0, 10, 0, white, 1, 0, 1, scratch);
  EXPECT_EQ(batch.vertexCount(), 0);
}

}  // namespace
