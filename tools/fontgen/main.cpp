// fontgen: builds one HUD font asset: an MTSDF atlas PNG and the C++ tables
// (glyphs, kerning, metrics) that the plugin embeds.
//
//   fontgen --name ShareTechMono|OrbitronBold --font FILE [--fallback FILE]
//           --scale PX_PER_EM --range PX [--mono-advance EM]
//           --png OUT.png --inc OUT.inc [--verify]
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
#include <string>
#include <vector>

using namespace fontgen;

namespace {

struct Options {
  std::string name, font, fallback, png, inc;
  int dump = 0;  // with --verify: print this glyph's rebuilt shape and FreeType's, as text
  double scale = 48, range = 8, monoAdvance = 0;
  bool verify = false;
};

struct GlyphOut {
  int codepoint = 0;
  double advance = 0;
  bool fromFallback = false;
  double sx = 1, sy = 1, dx = 0;  // fit of a fallback glyph
  Shape shape;
  FieldGeometry geometry;
  std::vector<std::uint8_t> texels;  // RGBA bottom-up, geometry.width x height
  Cell cell;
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
    else if (a == "--fallback") o.fallback = v;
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

std::string num(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%.9g", static_cast<double>(static_cast<float>(v)));
  std::string s = b;
  if (s.find_first_of(".eEn") == std::string::npos) s += ".0";
  return s + "f";
}

// FreeType's own rendering of a glyph at the atlas scale, placed like its cell.
std::vector<std::uint8_t> renderWithFreeType(const FontFile& font, const GlyphOut& g, double scale) {
  std::vector<std::uint8_t> bitmap(static_cast<size_t>(g.geometry.width) * g.geometry.height, 0);
  FT_Face face = font.face();
  if (FT_Load_Glyph(face, FT_Get_Char_Index(face, static_cast<FT_ULong>(g.codepoint)), FT_LOAD_NO_SCALE)) return bitmap;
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
  FT_Outline_Get_Bitmap(font.face()->glyph->library, &outline, &bm);
  return bitmap;
}

}  // namespace

int main(int argc, char** argv) {
  if (base::printedVersion(argc, argv, "fontgen")) return 0;
  Options o;
  if (!parse(argc, argv, o)) {
    std::fprintf(stderr,
                 "usage: fontgen --name NAME --font FILE [--fallback FILE] --scale PX --range PX "
                 "[--mono-advance EM] --png OUT --inc OUT [--verify]\n");
    return 2;
  }
  FontFile font, fallback;
  if (!font.open(o.font)) {
    std::fprintf(stderr, "fontgen: cannot open %s\n", o.font.c_str());
    return 1;
  }
  const bool haveFallback = !o.fallback.empty();
  if (haveFallback && !fallback.open(o.fallback)) {
    std::fprintf(stderr, "fontgen: cannot open %s\n", o.fallback.c_str());
    return 1;
  }
  const std::vector<int> codepoints = charset(o.name);
  if (codepoints.empty()) {
    std::fprintf(stderr, "fontgen: unknown character set %s\n", o.name.c_str());
    return 2;
  }
  const FontMetrics metrics = font.metrics();
  const FontMetrics fallbackMetrics = haveFallback ? fallback.metrics() : FontMetrics();
  const int pad = static_cast<int>(std::ceil(o.range / 2)) + 1;

  std::vector<GlyphOut> glyphs;
  std::vector<int> missing, borrowed;
  for (int c : codepoints) {
    GlyphOut g;
    g.codepoint = c;
    if (font.hasGlyph(c)) {
      font.loadGlyph(c, g.shape, g.advance);
      if (o.monoAdvance > 0) {
        g.dx = (o.monoAdvance - g.advance) / 2;
        transformShape(g.shape, 1, 1, g.dx);
        g.advance = o.monoAdvance;
      }
    } else if (haveFallback && fallback.hasGlyph(c)) {
      // Fitted to the font: same cap height; in a monospaced font the glyph is
      // centred in the fixed advance and narrowed when it would not fit.
      double adv = 0;
      fallback.loadGlyph(c, g.shape, adv);
      g.fromFallback = true;
      g.sy = metrics.capHeight / fallbackMetrics.capHeight;
      g.sx = g.sy;
      if (o.monoAdvance > 0) {
        if (adv * g.sx > o.monoAdvance) g.sx = o.monoAdvance / adv;
        g.dx = (o.monoAdvance - adv * g.sx) / 2;
        g.advance = o.monoAdvance;
      } else {
        g.advance = adv * g.sx;
      }
      transformShape(g.shape, g.sx, g.sy, g.dx);
      borrowed.push_back(c);
    } else {
      missing.push_back(c);
      continue;
    }
    if (!g.shape.empty()) {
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
    glyphs.push_back(std::move(g));
  }

  // Atlas.
  std::vector<Cell> cells;
  for (const GlyphOut& g : glyphs) cells.push_back(g.cell);
  const int atlasWidth = 1024;
  const int atlasHeight = packCells(cells, atlasWidth, 2);
  std::vector<std::uint8_t> atlas(static_cast<size_t>(atlasWidth) * atlasHeight * 4, 0);
  for (size_t i = 0; i < glyphs.size(); ++i) {
    GlyphOut& g = glyphs[i];
    g.cell = cells[i];
    for (int y = 0; y < g.cell.height; ++y) {
      std::memcpy(&atlas[(static_cast<size_t>(g.cell.y + y) * atlasWidth + g.cell.x) * 4],
                  &g.texels[static_cast<size_t>(y) * g.cell.width * 4], static_cast<size_t>(g.cell.width) * 4);
    }
  }
  // The PNG runs top-down; the glyph table counts atlas rows from the bottom.
  std::vector<std::uint8_t> topDown(atlas.size());
  for (int y = 0; y < atlasHeight; ++y) {
    std::memcpy(&topDown[static_cast<size_t>(atlasHeight - 1 - y) * atlasWidth * 4],
                &atlas[static_cast<size_t>(y) * atlasWidth * 4], static_cast<size_t>(atlasWidth) * 4);
  }
  stbi_write_png_compression_level = 9;
  if (!stbi_write_png(o.png.c_str(), atlasWidth, atlasHeight, 4, topDown.data(), atlasWidth * 4)) {
    std::fprintf(stderr, "fontgen: cannot write %s\n", o.png.c_str());
    return 1;
  }

  // Tables.
  std::vector<int> present;
  for (const GlyphOut& g : glyphs) present.push_back(g.codepoint);
  const std::vector<KernPair> kerning = pairKerning(font, present);
  FILE* inc = std::fopen(o.inc.c_str(), "w");
  if (!inc) {
    std::fprintf(stderr, "fontgen: cannot write %s\n", o.inc.c_str());
    return 1;
  }
  const char* fontName = std::strrchr(o.font.c_str(), '/');
  const char* fallbackName = haveFallback ? std::strrchr(o.fallback.c_str(), '/') : nullptr;
  std::fprintf(inc, "// Generated by tools/fontgen from %s", fontName ? fontName + 1 : o.font.c_str());
  if (fallbackName) std::fprintf(inc, " with %s for the characters it lacks", fallbackName + 1);
  std::fprintf(inc, "; do not edit.\n// %zu glyphs (%zu borrowed), %zu kerning pairs, %d x %d atlas, %g px per em, range %g.\n",
               glyphs.size(), borrowed.size(), kerning.size(), atlasWidth, atlasHeight, o.scale, o.range);
  std::fprintf(inc, "static const hud::FontMetricsData k%sMetrics = {%d, %d, %s, %s, %s, %s, %s};\n", o.name.c_str(),
               atlasWidth, atlasHeight, num(o.range).c_str(), num(metrics.ascender).c_str(),
               num(metrics.descender).c_str(), num(metrics.lineHeight).c_str(), num(metrics.capHeight).c_str());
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
  std::fclose(inc);

  std::printf("%s: %zu glyphs, %zu kerning pairs, atlas %d x %d\n", o.name.c_str(), glyphs.size(), kerning.size(),
              atlasWidth, atlasHeight);
  if (!borrowed.empty()) {
    std::printf("  from the fallback font:");
    for (int c : borrowed) std::printf(" U+%04X", c);
    std::printf("\n");
  }
  if (!missing.empty()) {
    std::printf("  missing (drawn as '?'):");
    for (int c : missing) std::printf(" U+%04X", c);
    std::printf("\n");
  }

  if (o.verify) {
    double worst = 1.0, sum = 0.0;
    int counted = 0, below = 0;
    for (const GlyphOut& g : glyphs) {
      if (g.cell.width == 0) continue;
      const std::vector<std::uint8_t> ft = renderWithFreeType(g.fromFallback ? fallback : font, g, o.scale);
      // The shape as the text shader draws it at 1:1 (coverage = distance in
      // pixels + 0.5, clamped) against FreeType's area coverage; soft IoU.
      double inter = 0, uni = 0;
      for (int y = 0; y < g.geometry.height; ++y) {
        for (int x = 0; x < g.geometry.width; ++x) {
          const std::uint8_t* t = &g.texels[(static_cast<size_t>(y) * g.geometry.width + x) * 4];
          const int med = std::max(std::min(t[0], t[1]), std::min(std::max(t[0], t[1]), t[2]));
          const double a = std::clamp((med / 255.0 - 0.5) * o.range + 0.5, 0.0, 1.0);
          const double b = ft[static_cast<size_t>(y) * g.geometry.width + x] / 255.0;
          inter += std::min(a, b);
          uni += std::max(a, b);
        }
      }
      if (g.codepoint == o.dump) {
        for (int y = g.geometry.height - 1; y >= 0; --y) {
          for (int x = 0; x < g.geometry.width; ++x) {
            const std::uint8_t* t = &g.texels[(static_cast<size_t>(y) * g.geometry.width + x) * 4];
            const int med = std::max(std::min(t[0], t[1]), std::min(std::max(t[0], t[1]), t[2]));
            const bool a = med >= 128, b = ft[static_cast<size_t>(y) * g.geometry.width + x] >= 128;
            std::putchar(a && b ? '#' : (a ? '+' : (b ? '-' : '.')));
          }
          std::putchar('\n');
        }
        const int y = g.geometry.height / 2;
        for (int x = 0; x < g.geometry.width; ++x) {
          const std::uint8_t* t = &g.texels[(static_cast<size_t>(y) * g.geometry.width + x) * 4];
          std::printf("x%d: %d %d %d %d ft %d\n", x, t[0], t[1], t[2], t[3], ft[static_cast<size_t>(y) * g.geometry.width + x]);
        }
      }
      const double iou = uni ? static_cast<double>(inter) / uni : 1.0;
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
  return 0;
}
