// fontgen: builds one HUD font asset: an MTSDF atlas PNG and the C++ tables
// (glyphs, kerning, metrics) that the plugin embeds.
//
//   fontgen --name ShareTechMono|OrbitronBold --font FILE [--fallback FILE ...]
//           --scale PX_PER_EM --range PX [--mono-advance EM]
//           --png OUT.png --inc OUT.inc [--verify]
//
// The glyphs are the named character set plus Latin Extended, Greek and
// Cyrillic where the font or a fallback has them; a character the font lacks
// comes from the first fallback that has it, fitted to the font. The font's
// missing-glyph box (.notdef) is stored under U+0000, which no text holds.
//
// --verify also renders every glyph with FreeType at the atlas scale and
// prints the intersection over union with the shape rebuilt from the field.
#include "atlas.h"
#include "charsets.h"
#include "edge_coloring.h"
#include "font_import.h"
#include "kerning.h"
#include "msdf_field.h"
#include "base/version.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_BITMAP_H
#define STB_IMAGE_WRITE_IMPLEMENTATION
#if defined(__GNUC__)
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#endif
#include <stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace fontgen;

namespace {

// [SECTION] options

struct Options {
  std::string name, font, png, inc;
  std::vector<std::string> fallbacks;
  int dump = 0;  // with --verify: print this glyph's rebuilt shape and FreeType's, as text
  double scale = 48, range = 8, monoAdvance = 0;
  bool verify = false;
};

bool parse(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    const char* v = nullptr;
    if (a == "--verify") {
      o.verify = true;
      continue;
    }
    if (!(v = value())) return false;
    if (a == "--name") o.name = v;
    else if (a == "--font") o.font = v;
    else if (a == "--fallback") o.fallbacks.push_back(v);
    else if (a == "--png") o.png = v;
    else if (a == "--inc") o.inc = v;
    else if (a == "--scale") o.scale = std::atof(v);
    else if (a == "--range") o.range = std::atof(v);
    else if (a == "--mono-advance") o.monoAdvance = std::atof(v);
    else if (a == "--dump") o.dump = static_cast<int>(std::strtol(v, nullptr, 16));
    else return false;
  }
  return !o.name.empty() && !o.font.empty() && !o.png.empty() && !o.inc.empty() && o.scale > 0 && o.range > 0;
}

// [SECTION] glyphs

/// The font and its fallbacks, opened.
struct Fonts {
  FontFile main;
  std::vector<std::unique_ptr<FontFile>> fallbacks;
  FontMetrics metrics;

  /// The first of the fonts that has `c`: the main font, a fallback, or null.
  const FontFile* source(int c) const {
    if (main.hasGlyph(c)) return &main;
    for (const auto& f : fallbacks) {
      if (f->hasGlyph(c)) return f.get();
    }
    return nullptr;
  }
};

struct GlyphOut {
  int codepoint = 0;
  const FontFile* source = nullptr;
  unsigned glyphIndex = 0;  ///< in `source`
  double advance = 0;
  double sx = 1, sy = 1, dx = 0;  // fit to the main font (a fallback's glyph, the monospaced advance)
  Shape shape;
  FieldGeometry geometry;
  std::vector<std::uint8_t> texels;  // RGBA bottom-up, geometry.width x height
  Cell cell;
};

/// The set's code points, and the extras that one of the fonts has, sorted.
std::vector<int> codepointsOf(const Options& o, const Fonts& fonts) {
  std::vector<int> out = charset(o.name);
  if (out.empty()) return out;
  for (int c : coveredExtras()) {
    if (fonts.source(c)) out.push_back(c);
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

// Loads a glyph's outline, fitted to the main font: a fallback's glyph to the
// same cap height; in a monospaced font every glyph is centred in the fixed
// advance and narrowed when it would not fit.
void loadFitted(const Options& o, const Fonts& fonts, GlyphOut& g) {
  double adv = 0;
  g.source->loadGlyphIndex(g.glyphIndex, g.shape, adv);
  if (g.source != &fonts.main) {
    g.sy = fonts.metrics.capHeight / g.source->metrics().capHeight;
    g.sx = g.sy;
  }
  if (o.monoAdvance > 0) {
    if (adv * g.sx > o.monoAdvance) g.sx = o.monoAdvance / adv;
    g.dx = (o.monoAdvance - adv * g.sx) / 2;
    g.advance = o.monoAdvance;
  } else {
    g.advance = adv * g.sx;
  }
  transformShape(g.shape, g.sx, g.sy, g.dx);
}

// The glyph's distance field and its cell's size.
void makeField(const Options& o, GlyphOut& g) {
  if (g.shape.empty()) return;
  const int pad = static_cast<int>(std::ceil(o.range / 2)) + 1;
  double l, b, r, t;
  g.shape.bounds(l, b, r, t);
  g.geometry.left = static_cast<int>(std::floor(l * o.scale)) - pad;
  g.geometry.bottom = static_cast<int>(std::floor(b * o.scale)) - pad;
  g.geometry.width = static_cast<int>(std::ceil(r * o.scale)) + pad - g.geometry.left;
  g.geometry.height = static_cast<int>(std::ceil(t * o.scale)) + pad - g.geometry.bottom;
  g.geometry.scale = o.scale;
  g.geometry.range = o.range;
  colorEdges(g.shape);
  Field field;
  generateField(g.shape, g.geometry, field);
  correctErrors(field, g.geometry);
  encodeField(field, o.range, g.texels);
  g.cell.width = g.geometry.width;
  g.cell.height = g.geometry.height;
}

/// Every glyph of the asset with its field; the code points none of the fonts has go to `missing`.
std::vector<GlyphOut> buildGlyphs(const Options& o, const Fonts& fonts, const std::vector<int>& codepoints,
                                  std::vector<int>& missing) {
  std::vector<GlyphOut> glyphs;
  for (int c : codepoints) {
    GlyphOut g;
    g.codepoint = c;
    g.source = fonts.source(c);
    if (!g.source) {
      missing.push_back(c);
      continue;
    }
    g.glyphIndex = FT_Get_Char_Index(g.source->face(), static_cast<FT_ULong>(c));
    glyphs.push_back(std::move(g));
  }
  GlyphOut box;  // the missing-glyph box, last
  box.source = &fonts.main;
  glyphs.push_back(std::move(box));
  for (GlyphOut& g : glyphs) {
    loadFitted(o, fonts, g);
    makeField(o, g);
  }
  return glyphs;
}

// [SECTION] atlas

constexpr int kAtlasWidth = 1024;

/// Packs the cells and writes the atlas PNG (top row first); its height, 0 on failure.
int writeAtlas(const Options& o, std::vector<GlyphOut>& glyphs) {
  std::vector<Cell> cells;
  for (const GlyphOut& g : glyphs) cells.push_back(g.cell);
  const int height = packCells(cells, kAtlasWidth, 2);
  std::vector<std::uint8_t> atlas(static_cast<size_t>(kAtlasWidth) * height * 4, 0);
  for (size_t i = 0; i < glyphs.size(); ++i) {
    GlyphOut& g = glyphs[i];
    g.cell = cells[i];
    for (int y = 0; y < g.cell.height; ++y) {
      std::memcpy(&atlas[(static_cast<size_t>(g.cell.y + y) * kAtlasWidth + g.cell.x) * 4],
                  &g.texels[static_cast<size_t>(y) * g.cell.width * 4], static_cast<size_t>(g.cell.width) * 4);
    }
  }
  // The PNG runs top-down; the glyph table counts atlas rows from the bottom.
  std::vector<std::uint8_t> topDown(atlas.size());
  for (int y = 0; y < height; ++y) {
    std::memcpy(&topDown[static_cast<size_t>(height - 1 - y) * kAtlasWidth * 4],
                &atlas[static_cast<size_t>(y) * kAtlasWidth * 4], static_cast<size_t>(kAtlasWidth) * 4);
  }
  stbi_write_png_compression_level = 9;
  return stbi_write_png(o.png.c_str(), kAtlasWidth, height, 4, topDown.data(), kAtlasWidth * 4) ? height : 0;
}

// [SECTION] tables

std::string num(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%.9g", static_cast<double>(static_cast<float>(v)));
  std::string s = b;
  if (s.find_first_of(".eEn") == std::string::npos) s += ".0";
  return s + "f";
}

const char* fileName(const std::string& path) {
  const char* slash = std::strrchr(path.c_str(), '/');
  return slash ? slash + 1 : path.c_str();
}

bool writeTables(const Options& o, const Fonts& fonts, const std::vector<GlyphOut>& glyphs,
                 const std::vector<KernPair>& kerning, int atlasHeight, std::size_t borrowed) {
  FILE* inc = std::fopen(o.inc.c_str(), "w");
  if (!inc) return false;
  std::fprintf(inc, "// Generated by tools/fontgen from %s", fileName(o.font));
  for (size_t i = 0; i < o.fallbacks.size(); ++i) {
    std::fprintf(inc, "%s%s", i == 0 ? " with " : ", then ", fileName(o.fallbacks[i]));
  }
  if (!o.fallbacks.empty()) std::fprintf(inc, " for the characters it lacks");
  std::fprintf(inc, "; do not edit.\n// %zu glyphs (%zu borrowed; U+0000 is the missing-glyph box), %zu kerning pairs, "
               "%d x %d atlas, %g px per em, range %g.\n",
               glyphs.size(), borrowed, kerning.size(), kAtlasWidth, atlasHeight, o.scale, o.range);
  const FontMetrics& m = fonts.metrics;
  std::fprintf(inc, "static const hud::FontMetricsData k%sMetrics = {%d, %d, %s, %s, %s, %s, %s};\n", o.name.c_str(),
               kAtlasWidth, atlasHeight, num(o.range).c_str(), num(m.ascender).c_str(), num(m.descender).c_str(),
               num(m.lineHeight).c_str(), num(m.capHeight).c_str());
  std::fprintf(inc, "static const hud::Glyph k%sGlyphs[] = {\n", o.name.c_str());
  for (const GlyphOut& g : glyphs) {
    const bool picture = g.cell.width > 0;
    const double l = picture ? g.geometry.left / o.scale : 0, b = picture ? g.geometry.bottom / o.scale : 0;
    const double r = picture ? (g.geometry.left + g.geometry.width) / o.scale : 0;
    const double t = picture ? (g.geometry.bottom + g.geometry.height) / o.scale : 0;
    std::fprintf(inc, "    {0x%04X, %s, %s, %s, %s, %s, %d, %d, %d, %d},\n", g.codepoint, num(g.advance).c_str(),
                 num(l).c_str(), num(b).c_str(), num(r).c_str(), num(t).c_str(), picture ? g.cell.x : 0,
                 picture ? g.cell.y : 0, picture ? g.cell.x + g.cell.width : 0, picture ? g.cell.y + g.cell.height : 0);
  }
  std::fprintf(inc, "};\n");
  std::fprintf(inc, "static const hud::KerningPair k%sKerning[] = {\n", o.name.c_str());
  for (const KernPair& k : kerning) {
    std::fprintf(inc, "    {0x%04X, 0x%04X, %s},\n", k.first, k.second, num(k.adjust).c_str());
  }
  if (kerning.empty()) std::fprintf(inc, "    {0, 0, 0.0f},  // none: the count below is 0\n");
  std::fprintf(inc, "};\nstatic const int k%sKerningCount = %zu;\n", o.name.c_str(), kerning.size());
  return std::fclose(inc) == 0;
}

// [SECTION] verify

// FreeType's own rendering of a glyph at the atlas scale, placed like its cell.
std::vector<std::uint8_t> renderWithFreeType(const GlyphOut& g, double scale) {
  std::vector<std::uint8_t> bitmap(static_cast<size_t>(g.geometry.width) * g.geometry.height, 0);
  FT_Face face = g.source->face();
  if (FT_Load_Glyph(face, g.glyphIndex, FT_LOAD_NO_SCALE)) return bitmap;
  FT_Outline outline = face->glyph->outline;
  const double k = scale / face->units_per_EM * 64.0;  // font units to 26.6 pixels
  FT_Matrix m;
  m.xx = static_cast<FT_Fixed>(std::lround(g.sx * k * 65536.0));
  m.xy = 0;
  m.yx = 0;
  m.yy = static_cast<FT_Fixed>(std::lround(g.sy * k * 65536.0));
  FT_Outline_Transform(&outline, &m);
  FT_Outline_Translate(&outline, static_cast<FT_Pos>(std::lround((g.dx * scale - g.geometry.left) * 64.0)),
                       static_cast<FT_Pos>(std::lround(-g.geometry.bottom * 64.0)));
  FT_Bitmap bm;
  FT_Bitmap_Init(&bm);
  bm.rows = static_cast<unsigned>(g.geometry.height);
  bm.width = static_cast<unsigned>(g.geometry.width);
  bm.pitch = -g.geometry.width;  // negative pitch: row 0 of the buffer is the bottom, like the field
  bm.pixel_mode = FT_PIXEL_MODE_GRAY;
  bm.num_grays = 256;
  bm.buffer = bitmap.data();
  FT_Outline_Get_Bitmap(face->glyph->library, &outline, &bm);
  return bitmap;
}

int medianOf(const std::uint8_t* t) { return std::max(std::min(t[0], t[1]), std::min(std::max(t[0], t[1]), t[2])); }

// The rebuilt shape ('+'), FreeType's ('-'), both ('#'), and the texels of the middle row.
void dumpGlyph(const GlyphOut& g, const std::vector<std::uint8_t>& ft) {
  for (int y = g.geometry.height - 1; y >= 0; --y) {
    for (int x = 0; x < g.geometry.width; ++x) {
      const bool a = medianOf(&g.texels[(static_cast<size_t>(y) * g.geometry.width + x) * 4]) >= 128;
      const bool b = ft[static_cast<size_t>(y) * g.geometry.width + x] >= 128;
      std::putchar(a && b ? '#' : (a ? '+' : (b ? '-' : '.')));
    }
    std::putchar('\n');
  }
  const int y = g.geometry.height / 2;
  for (int x = 0; x < g.geometry.width; ++x) {
    const std::uint8_t* t = &g.texels[(static_cast<size_t>(y) * g.geometry.width + x) * 4];
    std::printf("x%d: %d %d %d %d ft %d\n", x, t[0], t[1], t[2], t[3],
                ft[static_cast<size_t>(y) * g.geometry.width + x]);
  }
}

// Every glyph as the text shader draws it at 1:1 (coverage = distance in
// pixels + 0.5, clamped) against FreeType's area coverage: soft IoU.
void verify(const Options& o, const std::vector<GlyphOut>& glyphs) {
  double worst = 1.0, sum = 0.0;
  int counted = 0, below = 0;
  for (const GlyphOut& g : glyphs) {
    if (g.cell.width == 0) continue;
    const std::vector<std::uint8_t> ft = renderWithFreeType(g, o.scale);
    double inter = 0, uni = 0;
    for (int y = 0; y < g.geometry.height; ++y) {
      for (int x = 0; x < g.geometry.width; ++x) {
        const int med = medianOf(&g.texels[(static_cast<size_t>(y) * g.geometry.width + x) * 4]);
        const double a = std::clamp((med / 255.0 - 0.5) * o.range + 0.5, 0.0, 1.0);
        const double b = ft[static_cast<size_t>(y) * g.geometry.width + x] / 255.0;
        inter += std::min(a, b);
        uni += std::max(a, b);
      }
    }
    if (o.dump != 0 && g.codepoint == o.dump) dumpGlyph(g, ft);
    const double iou = uni ? inter / uni : 1.0;
    worst = std::min(worst, iou);
    sum += iou;
    ++counted;
    if (iou < 0.97) {
      ++below;
      std::printf("  U+%04X iou %.4f\n", g.codepoint, iou);
    }
  }
  std::printf("verify: %d glyphs, mean iou %.4f, worst %.4f, %d below 0.97\n", counted, sum / counted, worst, below);
}

void printList(const char* what, const std::vector<int>& codepoints) {
  if (codepoints.empty()) return;
  std::printf("  %s:", what);
  for (int c : codepoints) std::printf(" U+%04X", c);
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (base::printedVersion(argc, argv, "fontgen")) return 0;
  Options o;
  if (!parse(argc, argv, o)) {
    std::fprintf(stderr,
                 "usage: fontgen --name NAME --font FILE [--fallback FILE ...] --scale PX --range PX "
                 "[--mono-advance EM] --png OUT --inc OUT [--verify]\n");
    return 2;
  }
  Fonts fonts;
  if (!fonts.main.open(o.font)) {
    std::fprintf(stderr, "fontgen: cannot open %s\n", o.font.c_str());
    return 1;
  }
  for (const std::string& path : o.fallbacks) {
    fonts.fallbacks.push_back(std::make_unique<FontFile>());
    if (!fonts.fallbacks.back()->open(path)) {
      std::fprintf(stderr, "fontgen: cannot open %s\n", path.c_str());
      return 1;
    }
  }
  fonts.metrics = fonts.main.metrics();
  const std::vector<int> codepoints = codepointsOf(o, fonts);
  if (codepoints.empty()) {
    std::fprintf(stderr, "fontgen: unknown character set %s\n", o.name.c_str());
    return 2;
  }

  std::vector<int> missing, borrowed;
  std::vector<GlyphOut> glyphs = buildGlyphs(o, fonts, codepoints, missing);
  std::vector<int> own;
  for (const GlyphOut& g : glyphs) {
    if (g.codepoint == 0) continue;
    (g.source == &fonts.main ? own : borrowed).push_back(g.codepoint);
  }
  const int atlasHeight = writeAtlas(o, glyphs);
  if (atlasHeight == 0) {
    std::fprintf(stderr, "fontgen: cannot write %s\n", o.png.c_str());
    return 1;
  }
  const std::vector<KernPair> kerning = pairKerning(fonts.main, own);
  if (!writeTables(o, fonts, glyphs, kerning, atlasHeight, borrowed.size())) {
    std::fprintf(stderr, "fontgen: cannot write %s\n", o.inc.c_str());
    return 1;
  }

  std::printf("%s: %zu glyphs, %zu kerning pairs, atlas %d x %d\n", o.name.c_str(), glyphs.size(), kerning.size(),
              kAtlasWidth, atlasHeight);
  printList("from the fallback fonts", borrowed);
  printList("missing (drawn as the missing-glyph box)", missing);
  if (o.verify) verify(o, glyphs);
  return 0;
}
