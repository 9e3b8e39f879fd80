#include "font_import.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

namespace fontgen {

namespace {

struct Builder {
  Shape* shape;
  double scale;
  Vec2 last;
  Vec2 first;
  bool open = false;

  Vec2 at(const FT_Vector* v) const { return Vec2(v->x * scale, v->y * scale); }
  void closeContour() {
    if (open && !shape->contours.empty()) {
      if ((last - first).length() > 1e-12) {
        EdgeSegment e;
        e.degree = 1;
        e.p[0] = last;
        e.p[1] = first;
        shape->contours.back().edges.push_back(e);
      }
      if (shape->contours.back().edges.empty()) shape->contours.pop_back();
    }
    open = false;
  }
  void add(const EdgeSegment& e) {
    const Vec2 end = e.degree == 1 ? e.p[1] : e.p[2];
    if ((end - e.p[0]).length() < 1e-12 && (e.degree == 1 || (e.p[1] - e.p[0]).length() < 1e-12)) return;
    shape->contours.back().edges.push_back(e);
    last = end;
  }
};

int moveTo(const FT_Vector* to, void* user) {
  auto* b = static_cast<Builder*>(user);
  b->closeContour();
  b->shape->contours.emplace_back();
  b->first = b->last = b->at(to);
  b->open = true;
  return 0;
}

int lineTo(const FT_Vector* to, void* user) {
  auto* b = static_cast<Builder*>(user);
  EdgeSegment e;
  e.degree = 1;
  e.p[0] = b->last;
  e.p[1] = b->at(to);
  b->add(e);
  return 0;
}

int conicTo(const FT_Vector* control, const FT_Vector* to, void* user) {
  auto* b = static_cast<Builder*>(user);
  EdgeSegment e;
  e.degree = 2;
  e.p[0] = b->last;
  e.p[1] = b->at(control);
  e.p[2] = b->at(to);
  b->add(e);
  return 0;
}

// Cubic outlines (CFF fonts) are approximated by two quadratics each.
int cubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
  auto* b = static_cast<Builder*>(user);
  const Vec2 p0 = b->last, p1 = b->at(c1), p2 = b->at(c2), p3 = b->at(to);
  const Vec2 mid = (p0 + p1 * 3 + p2 * 3 + p3) * 0.125;
  EdgeSegment e;
  e.degree = 2;
  e.p[0] = p0;
  e.p[1] = p0 + (p1 - p0) * 0.75;
  e.p[2] = mid;
  b->add(e);
  e.p[0] = mid;
  e.p[1] = p3 + (p2 - p3) * 0.75;
  e.p[2] = p3;
  b->add(e);
  return 0;
}

}  // namespace

FontFile::~FontFile() {
  if (face_) FT_Done_Face(face_);
  if (library_) FT_Done_FreeType(library_);
}

bool FontFile::open(const std::string& path) {
  path_ = path;
  if (FT_Init_FreeType(&library_)) return false;
  return FT_New_Face(library_, path.c_str(), 0, &face_) == 0;
}

bool FontFile::hasGlyph(int codepoint) const {
  return face_ && FT_Get_Char_Index(face_, static_cast<FT_ULong>(codepoint)) != 0;
}

bool FontFile::loadGlyph(int codepoint, Shape& shape, double& advance) const {
  shape = Shape();
  const FT_UInt index = FT_Get_Char_Index(face_, static_cast<FT_ULong>(codepoint));
  return index && loadGlyphIndex(index, shape, advance);
}

bool FontFile::loadGlyphIndex(unsigned index, Shape& shape, double& advance) const {
  shape = Shape();
  if (!face_ || FT_Load_Glyph(face_, index, FT_LOAD_NO_SCALE)) return false;
  const double scale = 1.0 / face_->units_per_EM;
  advance = face_->glyph->advance.x * scale;
  FT_Outline_Funcs funcs = {};
  funcs.move_to = moveTo;
  funcs.line_to = lineTo;
  funcs.conic_to = conicTo;
  funcs.cubic_to = cubicTo;
  Builder builder{&shape, scale, {}, {}, false};
  if (FT_Outline_Decompose(&face_->glyph->outline, &funcs, &builder)) return false;
  builder.closeContour();
  if (FT_Outline_Get_Orientation(&face_->glyph->outline) == FT_ORIENTATION_POSTSCRIPT) shape.reverse();
  return true;
}

FontMetrics FontFile::metrics() const {
  FontMetrics m;
  const double upem = face_->units_per_EM;
  m.ascender = face_->ascender / upem;
  m.descender = face_->descender / upem;
  m.lineHeight = face_->height / upem;
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face_, FT_SFNT_OS2));
  if (os2 && os2->version >= 2 && os2->sCapHeight > 0) {
    m.capHeight = os2->sCapHeight / upem;
  } else {
    Shape h;
    double adv = 0;
    if (loadGlyph('H', h, adv) && !h.empty()) {
      double l, b, r, t;
      h.bounds(l, b, r, t);
      m.capHeight = t;
    }
  }
  return m;
}

void transformShape(Shape& shape, double sx, double sy, double dx) {
  for (Contour& c : shape.contours) {
    for (EdgeSegment& e : c.edges) {
      for (Vec2& p : e.p) p = Vec2(p.x * sx + dx, p.y * sy);
    }
  }
}

}  // namespace fontgen
