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

/// Replaces the first "//#include msdf" by the MSDF library.
std::string expandMsdfInclude(const std::string& source);

}  // namespace hud
