// Glyph outlines and metrics from a font file through FreeType, in em units.
#pragma once

#include "shape.h"

#include <string>

struct FT_FaceRec_;
struct FT_LibraryRec_;

namespace fontgen {

struct FontMetrics {
  double ascender = 0, descender = 0, lineHeight = 0, capHeight = 0;
};

class FontFile {
 public:
  FontFile() = default;
  FontFile(const FontFile&) = delete;
  FontFile& operator=(const FontFile&) = delete;
  ~FontFile();

  bool open(const std::string& path);
  bool hasGlyph(int codepoint) const;
  /// The outline (fill on the right of every edge) and the advance, in em.
  bool loadGlyph(int codepoint, Shape& shape, double& advance) const;
  /// The same for glyph `index` of the font (0: its missing-glyph box, .notdef).
  bool loadGlyphIndex(unsigned index, Shape& shape, double& advance) const;
  FontMetrics metrics() const;
  FT_FaceRec_* face() const { return face_; }
  const std::string& path() const { return path_; }

 private:
  FT_LibraryRec_* library_ = nullptr;
  FT_FaceRec_* face_ = nullptr;
  std::string path_;
};

/// Scales a shape about the origin by (sx, sy) and moves it by (dx, 0).
void transformShape(Shape& shape, double sx, double sy, double dx);

}  // namespace fontgen
