// GLSL of the MSDF text: the sampling library pasted in place of
// "//#include msdf", and the "fs_text" fragment shader.
#pragma once

#include <string>

namespace hud {

/// The MSDF library: uAtlas, uAtlasSize, uPxRange; msdfScreenRange,
/// msdfSample, msdfCoverage. Needs the common library (median3) before it.
extern const char* const msdfGlsl;
/// "fs_text", with "//#include common" and "//#include msdf" markers.
extern const char* const textFragmentShader;

/// The level-of-detail bias of "fs_text"'s atlas reads: the mip chain
/// averages distances, which thins small text's strokes; two levels finer
/// keep them whole while the smallest text drawn (6 pixels) still reads
/// from a level that holds its detail. The shader uses the same number.
constexpr float kAtlasLodBias = -2.0f;

/// How much bolder "fs_text" draws a text of this cap height, in pixels added
/// to the signed distance: small text's strokes would be too thin to reach
/// full coverage (0.24 at 6 pixels, none from 18). The shader computes the same.
inline float textEmboldenPx(float capHeightPx) {
  const float b = 0.36f - 0.02f * capHeightPx;
  return b < 0.0f ? 0.0f : (b > 0.24f ? 0.24f : b);
}

/// Replaces the first "//#include msdf" by the MSDF library.
std::string expandMsdfInclude(const std::string& source);

}  // namespace hud
