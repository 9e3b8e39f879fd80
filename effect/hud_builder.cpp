#include "effect/hud_builder.h"

#include "hud/draw_text.h"
#include "hud/utf8.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace spyglass {

namespace {

// Below these a piece cannot be seen: not drawn at all.
constexpr float kMinSide = 0.5f;      ///< pixels
constexpr float kMinOpacity = kMinVisibleOpacity;

// The backing plate of texts over the picture: dark enough under light ink
// for 4.5 : 1 over a white picture, light enough to keep the picture's shapes.
const Rgb kPlate = {0.01f, 0.015f, 0.015f};
constexpr float kPlateOpacity = 0.88f;
constexpr float kRimOpacity = 0.9f;  ///< of a coloured plate's dark rim, as the boxes' (the UI shader's kBoxHaloOpacity)

float channelLuminance(float c) {
  c = std::clamp(c, 0.0f, 1.0f);
  return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

// The frame's inner glow, exp(-d / 10 widths) x 0.12, is below a third of a
// colour level 45 line widths inside its line.
constexpr float kFrameGlowWidths = 45.0f;

// Where a crosshair box (its quad `g`, grown by the rim's margin m around the
// box at x0, y0 of w x h, line width lw) can be non-zero: bands along its
// edges (outline, rim), a strip along each centre line (cross lines and edge
// ticks) broken at the empty middle. Up to 12 rectangles that meet only at
// their edges; 0 when the box is too small for the split to pay.
int crosshairPieces(const Rect& g, float x0, float y0, float w, float h, float lw, float m, Rect* out) {
  lw = std::max(lw, 1.0f);
  const float hw = m - 1.0f;                       // the rim's width
  const float band = lw + 2 * m + 1.0f;            // outline, rim on both sides, soft edges
  const float strip = 1.1f * lw + hw + 1.5f;       // half the widest centre line (the ticks) with its rim
  const float gap = 0.16f * std::min(w, h) - 1.0f; // the cross lines start 0.16 of the side from the centre
  const float cx = x0 + w / 2, cy = y0 + h / 2;
  if (!(gap >= strip) || !(w / 2 + m - band > strip) || !(h / 2 + m - band > strip)) return 0;
  const Rect pieces[12] = {
      {g.left, g.bottom, cx - strip, g.bottom + band},  {cx + strip, g.bottom, g.right, g.bottom + band},
      {g.left, g.top - band, cx - strip, g.top},        {cx + strip, g.top - band, g.right, g.top},
      {g.left, g.bottom + band, g.left + band, cy - strip}, {g.left, cy + strip, g.left + band, g.top - band},
      {g.right - band, g.bottom + band, g.right, cy - strip}, {g.right - band, cy + strip, g.right, g.top - band},
      {cx - strip, g.bottom, cx + strip, cy - gap},     {cx - strip, cy + gap, cx + strip, g.top},
      {g.left, cy - strip, cx - gap, cy + strip},       {cx + gap, cy - strip, g.right, cy + strip},
  };
  std::copy(std::begin(pieces), std::end(pieces), out);
  return 12;
}

}  // namespace

HudBuilder::HudBuilder(const HudInput& input, const HudFonts& fonts, HudOutput& output)
    : in(input), out(output), fonts_(fonts) {}

void HudBuilder::beginLayer() {
  HudLayer l;
  l.uiBegin = l.uiEnd = out.ui.vertexCount();
  l.orbitronBegin = l.orbitronEnd = out.orbitron.vertexCount();
  l.shareTechBegin = l.shareTechEnd = out.shareTech.vertexCount();
  l.footprintBegin = l.footprintEnd = static_cast<int>(out.footprints.size());
  out.layers.push_back(l);
}

void HudBuilder::grow(const Rect& r, float band) {
  HudLayer& l = out.layers.back();
  l.uiEnd = out.ui.vertexCount();
  l.orbitronEnd = out.orbitron.vertexCount();
  l.shareTechEnd = out.shareTech.vertexCount();
  if (band > 0.0f) {
    out.footprints.push_back({r.left, r.bottom, r.right, r.bottom + band});
    out.footprints.push_back({r.left, r.top - band, r.right, r.top});
    out.footprints.push_back({r.left, r.bottom + band, r.left + band, r.top - band});
    out.footprints.push_back({r.right - band, r.bottom + band, r.right, r.top - band});
  } else {
    out.footprints.push_back(r);
  }
  l.footprintEnd = static_cast<int>(out.footprints.size());
  l.bounds = l.bounds.left > l.bounds.right
                 ? r
                 : Rect{std::min(l.bounds.left, r.left), std::min(l.bounds.bottom, r.bottom),
                        std::max(l.bounds.right, r.right), std::max(l.bounds.top, r.top)};
  if (reserving_) out.reserved.push_back(r);
}

void HudBuilder::quad(float x0, float y0, float x1, float y1, int mode, float param, const Rgb& colour,
                      float opacity) {
  const float w = x1 - x0, h = y1 - y0, o = opacity * in.params.mix;
  if (!(w > kMinSide) || !(h > kMinSide) || !(o > kMinOpacity)) return;
  const float a[4] = {static_cast<float>(mode), w, h, param};
  const float b[4] = {colour.r, colour.g, colour.b, o};
  const float m = hud::hasHalo(mode) ? hud::haloMargin(in.unit) : 0.0f;
  const Rect g = {x0 - m, y0 - m, x1 + m, y1 + m};
  // Outlines and the frame are hollow: drawn as four bands along their edges
  // (the line, its rim and the frame's inner glow), so that their inside costs
  // nothing and what lies there may share their draw.
  Rect pieces[12];
  const int n = mode == hud::kModeCrosshair && !in.wholeShapes ? crosshairPieces(g, x0, y0, w, h, param, m, pieces) : 0;
  for (int i = 0; i < n; ++i) {
    const Rect& r = pieces[i];
    out.ui.addQuad(r.left, r.bottom, r.right, r.top, r.left - x0, r.bottom - y0, r.right - x0, r.top - y0, a, b);
  }
  if (n > 0) {
    grow(g);  // the centre strips cross the box: it counts as a whole
    return;
  }
  float band = 0.0f;
  if (mode == hud::kModeOutline) band = param + 2 * m + 1.0f;  // line, rim on both sides, soft edges
  if (mode == hud::kModeFrame) band = kFrameGlowWidths * param + m;
  if (band > 0.0f && !in.wholeShapes && 2 * band < g.right - g.left && 2 * band < g.top - g.bottom) {
    const Rect bands[4] = {{g.left, g.bottom, g.right, g.bottom + band},
                           {g.left, g.top - band, g.right, g.top},
                           {g.left, g.bottom + band, g.left + band, g.top - band},
                           {g.right - band, g.bottom + band, g.right, g.top - band}};
    for (const Rect& r : bands) {
      // Local coordinates run from -m at the grown quad's corner, as for the whole quad.
      out.ui.addQuad(r.left, r.bottom, r.right, r.top, r.left - x0, r.bottom - y0, r.right - x0, r.top - y0, a, b);
    }
  } else {
    band = 0.0f;
    out.ui.addQuad(g.left, g.bottom, g.right, g.top, -m, -m, w + m, h + m, a, b);
  }
  grow(g, band);
}

void HudBuilder::fillAround(const Rect& o, const Rect& hole, const Rgb& colour, float opacity) {
  const Rect h = {std::max(hole.left, o.left), std::max(hole.bottom, o.bottom), std::min(hole.right, o.right),
                  std::min(hole.top, o.top)};
  if (in.wholeShapes || !(h.left < h.right) || !(h.bottom < h.top)) {
    quad(o.left, o.bottom, o.right, o.top, hud::kModeFilled, 0, colour, opacity);
    return;
  }
  // Pieces share the hole's edges exactly, so every pixel is covered once.
  quad(o.left, o.bottom, o.right, h.bottom, hud::kModeFilled, 0, colour, opacity);
  quad(o.left, h.top, o.right, o.top, hud::kModeFilled, 0, colour, opacity);
  quad(o.left, h.bottom, h.left, h.top, hud::kModeFilled, 0, colour, opacity);
  quad(h.right, h.bottom, o.right, h.top, hud::kModeFilled, 0, colour, opacity);
}

void HudBuilder::picture(float x0, float y0, float x1, float y1, float s0, float t0, float s1, float t1,
                         float opacity) {
  const float w = x1 - x0, h = y1 - y0, o = opacity * in.params.mix;
  if (!(w > kMinSide) || !(h > kMinSide) || !(o > kMinOpacity)) return;
  const float a[4] = {static_cast<float>(hud::kModePicture), w, h, 0};
  const float b[4] = {1, 1, 1, o};
  out.ui.addQuad(x0, y0, x1, y1, s0, t0, s1, t1, a, b);
  grow({x0, y0, x1, y1});
}

void HudBuilder::text(HudFont font, std::string_view utf8, float x, float y, float size, int align, const Rgb& colour,
                      float alpha, float tracking) {
  hud::decodeUtf8(utf8.data(), utf8.size(), out.utf32Scratch);
  text(font, std::u32string_view(out.utf32Scratch), x, y, size, align, colour, alpha, tracking);
}

float HudBuilder::fitText(HudFont font, std::u32string_view s, float size, float minSize, float width,
                          std::u32string& fitted, float tracking) {
  const hud::MsdfFont* f = font == HudFont::Orbitron ? fonts_.orbitron : fonts_.shareTech;
  fitted.assign(s.begin(), s.end());
  if (!f || f->atlasTexture == 0 || !(width > 0.0f) || !(size > 0.0f)) return 0.0f;
  const float perSize = 1.0f / std::max(f->capHeight, 0.1f);
  const auto widthAt = [&](float sz) { return hud::measureText(*f, fitted, tracking) * perSize * sz; };
  const float whole = widthAt(size);
  if (whole <= width) return size;
  const float low = std::min(size, std::max(minSize, kMinTextSize));
  const float shrunk = size * width / whole;
  if (shrunk >= low) return shrunk;
  // At the least size, as many characters as fit before the dots.
  size_t lo = 0, hi = s.size();
  while (lo < hi) {
    const size_t mid = (lo + hi + 1) / 2;
    fitted.assign(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(mid));
    fitted += U"...";
    if (widthAt(low) <= width) {
      lo = mid;
    } else {
      hi = mid - 1;
    }
  }
  fitted.assign(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(lo));
  fitted += U"...";
  return widthAt(low) <= width ? low : 0.0f;
}

void HudBuilder::platedTextIn(HudFont font, std::string_view utf8, float x, float y, float size, float minSize,
                              float width, int align, const Rgb& colour, float alpha) {
  hud::decodeUtf8(utf8.data(), utf8.size(), out.utf32Scratch);
  const float fitted = fitText(font, out.utf32Scratch, size, minSize, width, out.fitScratch);
  if (!(fitted > 0.0f)) return;
  const std::u32string_view s(out.fitScratch);
  const Rect r = textRect(font, s, x, y, fitted, align);
  if (r.left > r.right) return;
  const Rect p = plateAround(r, fitted);
  quad(p.left, p.bottom, p.right, p.top, hud::kModeFilled, 0, kPlate, kPlateOpacity);
  text(font, s, x, y, fitted, align, colour, alpha);
}

Rect HudBuilder::textRect(HudFont font, std::string_view utf8, float x, float y, float size, int align,
                          float tracking) {
  hud::decodeUtf8(utf8.data(), utf8.size(), out.utf32Scratch);
  return textRect(font, std::u32string_view(out.utf32Scratch), x, y, size, align, tracking);
}

Rect HudBuilder::textRect(HudFont font, std::u32string_view s, float x, float y, float size, int align,
                          float tracking) {
  const hud::MsdfFont* f = font == HudFont::Orbitron ? fonts_.orbitron : fonts_.shareTech;
  Rect r = {0, 0, -1, -1};
  if (!f || f->atlasTexture == 0 || s.empty() || !(size >= kMinTextSize)) return r;
  // As drawText lays it out.
  out.layoutScratch.assign(s.begin(), s.end());
  const float scale = size / std::max(f->capHeight, 0.1f);
  if (align != hud::kAlignLeft) {
    const float w = hud::measureText(*f, out.layoutScratch, tracking) * scale;
    x -= align == hud::kAlignCenter ? 0.5f * w : w;
  }
  out.glyphScratch.clear();
  hud::layoutText(*f, out.layoutScratch, out.glyphScratch, tracking, 0.0f, 0.0f, 0);
  for (const hud::GlyphQuad& q : out.glyphScratch) {
    const Rect g = {x + std::min(q.x0, q.x1) * scale, y + std::min(q.y0, q.y1) * scale,
                    x + std::max(q.x0, q.x1) * scale, y + std::max(q.y0, q.y1) * scale};
    r = r.left > r.right ? g
                         : Rect{std::min(r.left, g.left), std::min(r.bottom, g.bottom), std::max(r.right, g.right),
                                std::max(r.top, g.top)};
  }
  return r;
}

namespace {

float luminanceOf(const Rgb& c) {
  return 0.2126f * channelLuminance(c.r) + 0.7152f * channelLuminance(c.g) + 0.0722f * channelLuminance(c.b);
}

}  // namespace

Rgb inkFor(const Rgb& c) {
  // Black gives (L + 0.05) / 0.05, white 1.05 / (L + 0.05): equal at L = 0.179.
  return luminanceOf(c) > 0.179f ? Rgb{0, 0, 0} : Rgb{1, 1, 1};
}

float contrastOf(const Rgb& a, const Rgb& b) {
  const float la = luminanceOf(a), lb = luminanceOf(b);
  return (std::max(la, lb) + 0.05f) / (std::min(la, lb) + 0.05f);
}

Rgb readableOn(const Rgb& colour, const Rgb& ground, float contrast) {
  const float dr = colour.r - ground.r, dg = colour.g - ground.g, db = colour.b - ground.b;
  if (std::sqrt(dr * dr + dg * dg + db * db) >= kSameHue || contrastOf(colour, ground) >= contrast) return colour;
  for (const float to : {1.0f, 0.0f}) {
    for (int step = 1; step <= 20; ++step) {
      const float t = static_cast<float>(step) / 20.0f;
      const Rgb c = {colour.r + (to - colour.r) * t, colour.g + (to - colour.g) * t, colour.b + (to - colour.b) * t};
      if (contrastOf(c, ground) >= contrast) return c;
    }
  }
  return inkFor(ground);
}

Rect plateAround(const Rect& t, float size) {
  const float mx = std::max(2.0f, 0.3f * size), my = std::max(1.5f, 0.15f * size);
  return {t.left - mx, t.bottom - my, t.right + mx, t.top + my};
}

void HudBuilder::textOnPlate(HudFont font, std::string_view utf8, float x, float y, float size, int align,
                             const Rgb& ink, float alpha, const Rgb& plate, float plateOpacity, float tracking,
                             float rim) {
  hud::decodeUtf8(utf8.data(), utf8.size(), out.utf32Scratch);  // once, for the measure and the text
  const std::u32string_view s(out.utf32Scratch);
  const Rect r = textRect(font, s, x, y, size, align, tracking);
  if (r.left > r.right) return;
  const Rect p = plateAround(r, size);
  if (rim > 0) {
    quad(p.left - rim, p.bottom - rim, p.right + rim, p.top + rim, hud::kModeFilled, 0, kPlate, kRimOpacity * plateOpacity);
  }
  quad(p.left, p.bottom, p.right, p.top, hud::kModeFilled, 0, plate, plateOpacity);
  text(font, s, x, y, size, align, ink, alpha, tracking);
}

void HudBuilder::platedText(HudFont font, std::string_view utf8, float x, float y, float size, int align,
                            const Rgb& colour, float alpha, float tracking) {
  textOnPlate(font, utf8, x, y, size, align, colour, alpha, kPlate, kPlateOpacity, tracking);
}

void HudBuilder::taggedText(HudFont font, std::string_view utf8, float x, float y, float size, int align,
                            const Rgb& plate, float alpha, float tracking) {
  // A plate of a colour could melt into a picture of that colour (a red tag
  // on "Red Alert"): a dark rim, as round the boxes, keeps its edge.
  textOnPlate(font, utf8, x, y, size, align, inkFor(plate), alpha, plate, alpha, tracking, hud::haloWidth(in.unit));
}

void HudBuilder::text(HudFont font, std::u32string_view s, float x, float y, float size, int align,
                      const Rgb& colour, float alpha, float tracking) {
  const hud::MsdfFont* f = font == HudFont::Orbitron ? fonts_.orbitron : fonts_.shareTech;
  if (!f || f->atlasTexture == 0 || s.empty() || !(alpha * in.params.mix > kMinOpacity)) return;
  if (!(size >= kMinTextSize)) return;
  hud::QuadList& list = font == HudFont::Orbitron ? out.orbitron : out.shareTech;
  const int first = list.vertexCount();
  out.layoutScratch.assign(s.begin(), s.end());
  const float rgb[3] = {colour.r, colour.g, colour.b};
  hud::drawText(list, *f, out.layoutScratch, x, y, size, align, rgb, alpha, tracking, in.params.mix,
                out.glyphScratch);
  if (list.vertexCount() == first) return;
  Rect r = {list.vertices[static_cast<size_t>(first)].posUV[0], list.vertices[static_cast<size_t>(first)].posUV[1],
            list.vertices[static_cast<size_t>(first)].posUV[0], list.vertices[static_cast<size_t>(first)].posUV[1]};
  for (size_t i = static_cast<size_t>(first); i < list.vertices.size(); ++i) {
    const float* p = list.vertices[i].posUV;
    r = {std::min(r.left, p[0]), std::min(r.bottom, p[1]), std::max(r.right, p[0]), std::max(r.top, p[1])};
  }
  HudText t;
  t.font = font;
  t.begin = static_cast<int>(out.textChars.size());
  t.length = static_cast<int>(s.size());
  t.x = x;
  t.y = y;
  t.size = size;
  t.align = align;
  t.colour = colour;
  t.alpha = alpha;
  t.layer = static_cast<int>(out.layers.size()) - 1;
  t.rect = r;
  t.vertexBegin = first;
  t.vertexEnd = list.vertexCount();
  out.textChars.append(s.begin(), s.end());
  out.texts.push_back(t);
  grow(r);
}

}  // namespace spyglass
