#include "hud/msdf_font.h"

#include "gl/gl_api.h"
#include "gl/texture.h"
#include "hud/missing_glyphs.h"

#include <stb_image.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>

namespace hud {

namespace {

struct CachedAtlas {
  const std::uint8_t* key;  ///< the asset's PNG address
  std::shared_ptr<const std::vector<std::uint8_t>> pixels;  ///< RGBA, bottom row first
  int width, height;
};

std::mutex& cacheMutex() {
  static std::mutex m;
  return m;
}

std::vector<CachedAtlas>& atlasCache() {
  static std::vector<CachedAtlas> cache;  // kept until the process ends
  return cache;
}

const Glyph* firstWith(const MsdfFont& font, int codepoint) {
  for (int i = 0; i < font.glyphCount; ++i) {
    if (font.glyphs[i].codepoint == codepoint) return &font.glyphs[i];
  }
  return nullptr;
}

bool hasPicture(const Glyph& g) { return g.atlasRight > g.atlasLeft; }

}  // namespace

void MsdfFont::releaseTexture() {
  if (atlasTexture) glDeleteTextures(1, &atlasTexture);
  atlasTexture = 0;
}

bool loadFont(MsdfFont& font, const FontAsset& asset) {
  font.releaseTexture();
  std::shared_ptr<const std::vector<std::uint8_t>> pixels;
  int width = 0, height = 0;
  {
    std::lock_guard<std::mutex> hold(cacheMutex());
    for (const CachedAtlas& e : atlasCache()) {
      if (e.key == asset.png) {
        pixels = e.pixels;
        width = e.width;
        height = e.height;
      }
    }
    if (!pixels) {
      int channels = 0;
      unsigned char* decoded = asset.png && asset.pngSize
                                   ? stbi_load_from_memory(asset.png, static_cast<int>(asset.pngSize), &width,
                                                           &height, &channels, 4)
                                   : nullptr;
      if (!decoded) return false;
      auto flipped = std::make_shared<std::vector<std::uint8_t>>(static_cast<size_t>(width) * height * 4);
      const size_t stride = static_cast<size_t>(width) * 4;
      for (int y = 0; y < height; ++y) {
        std::memcpy(flipped->data() + static_cast<size_t>(y) * stride,
                    decoded + static_cast<size_t>(height - 1 - y) * stride, stride);
      }
      stbi_image_free(decoded);
      pixels = flipped;
      atlasCache().push_back({asset.png, pixels, width, height});
    }
  }

  gl::Texture texture;
  if (!texture.create(width, height, GL_RGBA8, GL_LINEAR, GL_CLAMP_TO_EDGE, pixels->data(), GL_RGBA,
                      GL_UNSIGNED_BYTE, true)) {
    texture.release();
    return false;
  }
  font = fontTables(asset);
  font.atlasTexture = texture.id;
  font.atlasWidth = width;
  font.atlasHeight = height;
  return true;
}

MsdfFont fontTables(const FontAsset& asset) {
  MsdfFont font;
  font.atlasWidth = asset.atlasWidth;
  font.atlasHeight = asset.atlasHeight;
  font.distanceRange = asset.distanceRange;
  font.ascender = asset.ascender;
  font.descender = asset.descender;
  font.capHeight = asset.capHeight;
  font.lineHeight = asset.lineHeight;
  font.glyphs = asset.glyphs;
  font.glyphCount = static_cast<int>(asset.glyphCount);
  font.sortedCount = font.glyphCount > 0 ? 1 : 0;
  while (font.sortedCount < font.glyphCount &&
         font.glyphs[font.sortedCount].codepoint > font.glyphs[font.sortedCount - 1].codepoint) {
    ++font.sortedCount;
  }
  font.kerning = asset.kerning;
  font.kerningCount = asset.kerningCount;
  font.name = asset.name ? asset.name : "";
  const Glyph* box = firstWith(font, 0);
  font.fallbackGlyph = box ? box : findGlyph(font, '?');
  return font;
}

const Glyph* findGlyph(const MsdfFont& font, int c) {
  if (!font.glyphs) return nullptr;
  if (c >= 32 && c <= 126 && c - 32 < font.glyphCount && font.glyphs[c - 32].codepoint == c) {
    return &font.glyphs[c - 32];
  }
  // The sorted run by halves (every glyph of our assets but the box at the
  // end), the rest one by one: several hundred glyphs beyond ASCII.
  const Glyph* end = font.glyphs + font.sortedCount;
  const Glyph* g = std::lower_bound(font.glyphs, end, c, [](const Glyph& a, int v) { return a.codepoint < v; });
  if (g != end && g->codepoint == c) return g;
  for (int i = font.sortedCount; i < font.glyphCount; ++i) {
    if (font.glyphs[i].codepoint == c) return &font.glyphs[i];
  }
  return nullptr;
}

float kerningBetween(const MsdfFont& font, int first, int second) {
  int lo = 0, hi = font.kerning ? font.kerningCount - 1 : -1;
  while (lo <= hi) {
    const int mid = lo + (hi - lo) / 2;
    const KerningPair& k = font.kerning[mid];
    if (k.first == first && k.second == second) return k.adjust;
    if (k.first < first || (k.first == first && k.second < second)) {
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
  }
  return 0.0f;
}

namespace {

// Lays the text out; `quads` may be null to measure only.
float layout(const MsdfFont& font, const std::u32string& text, std::vector<GlyphQuad>* quads, float tracking,
             float startX, float startY, int indexBase) {
  if (text.empty()) return 0.0f;
  float pen = startX;
  int prev = 0;
  const float aw = static_cast<float>(font.atlasWidth), ah = static_cast<float>(font.atlasHeight);
  for (size_t i = 0; i < text.size(); ++i) {
    const int c = static_cast<int>(text[i]);
    const Glyph* g = findGlyph(font, c);
    if (!g) {
      const bool space = c == 0x20 || c == 0xA0;
      g = space ? firstWith(font, 0x20) : font.fallbackGlyph;
      if (!space && c != 0) reportMissingGlyph(font.name, c);
    }
    if (!g) continue;  // nothing to draw it with: no quad, no advance
    if (prev != 0) pen += kerningBetween(font, prev, c);
    if (quads && hasPicture(*g)) {
      GlyphQuad q;
      q.x0 = pen + g->planeLeft;
      q.y0 = startY + g->planeBottom;
      q.x1 = pen + g->planeRight;
      q.y1 = startY + g->planeTop;
      q.s0 = static_cast<float>(g->atlasLeft) / aw;
      q.t0 = static_cast<float>(g->atlasBottom) / ah;
      q.s1 = static_cast<float>(g->atlasRight) / aw;
      q.t1 = static_cast<float>(g->atlasTop) / ah;
      q.charIndex = indexBase + static_cast<int>(i);
      q.codepoint = c;
      quads->push_back(q);
    }
    pen += g->advance + tracking;
    prev = c;
  }
  return pen - startX - tracking;
}

}  // namespace

float layoutText(const MsdfFont& font, const std::u32string& text, std::vector<GlyphQuad>& quads, float tracking,
                 float startX, float startY, int indexBase) {
  return layout(font, text, &quads, tracking, startX, startY, indexBase);
}

float measureText(const MsdfFont& font, const std::u32string& text, float tracking) {
  return layout(font, text, nullptr, tracking, 0.0f, 0.0f, 0);
}

}  // namespace hud
