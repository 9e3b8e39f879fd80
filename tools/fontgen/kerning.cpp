#include "kerning.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ft.h>
#include <hb.h>

#include <cmath>

namespace fontgen {

std::vector<KernPair> pairKerning(const FontFile& font, const std::vector<int>& codepoints) {
  std::vector<KernPair> pairs;
  FT_Face face = font.face();
  const int upem = face->units_per_EM;
  hb_font_t* hb = hb_ft_font_create_referenced(face);
  hb_ft_font_set_load_flags(hb, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING);
  hb_font_set_scale(hb, upem, upem);
  // Kerning only: no ligatures or contextual substitutions between the two.
  hb_feature_t features[4];
  hb_feature_from_string("kern=1", -1, &features[0]);
  hb_feature_from_string("liga=0", -1, &features[1]);
  hb_feature_from_string("clig=0", -1, &features[2]);
  hb_feature_from_string("calt=0", -1, &features[3]);
  hb_buffer_t* buffer = hb_buffer_create();

  std::vector<int> present;
  for (int c : codepoints) {
    if (font.hasGlyph(c)) present.push_back(c);
  }
  std::vector<int> single(present.size());
  for (size_t i = 0; i < present.size(); ++i) {
    hb_buffer_clear_contents(buffer);
    const hb_codepoint_t cp = static_cast<hb_codepoint_t>(present[i]);
    hb_buffer_add_codepoints(buffer, &cp, 1, 0, 1);
    hb_buffer_guess_segment_properties(buffer);
    hb_shape(hb, buffer, features, 4);
    unsigned n = 0;
    hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, &n);
    single[i] = n == 1 ? pos[0].x_advance : 0;
  }
  for (size_t a = 0; a < present.size(); ++a) {
    for (size_t b = 0; b < present.size(); ++b) {
      hb_buffer_clear_contents(buffer);
      const hb_codepoint_t text[2] = {static_cast<hb_codepoint_t>(present[a]), static_cast<hb_codepoint_t>(present[b])};
      hb_buffer_add_codepoints(buffer, text, 2, 0, 2);
      hb_buffer_set_direction(buffer, HB_DIRECTION_LTR);
      hb_buffer_set_script(buffer, HB_SCRIPT_LATIN);
      hb_buffer_set_language(buffer, hb_language_from_string("en", -1));
      hb_shape(hb, buffer, features, 4);
      unsigned n = 0;
      hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, &n);
      if (n != 2) continue;
      // The pair adjustment lands on the first glyph's advance (or the second's offset).
      const int delta = pos[0].x_advance - single[a] + pos[1].x_offset;
      if (delta != 0) pairs.push_back({present[a], present[b], static_cast<double>(delta) / upem});
    }
  }
  hb_buffer_destroy(buffer);
  hb_font_destroy(hb);
  return pairs;  // the loops run in sorted order when `codepoints` is sorted
}

}  // namespace fontgen
