#include "hud/text_shaders.h"

#include "gl/shader_program.h"

namespace hud {

const char* const msdfGlsl = R"GLSL(
// ---- MSDF sampling ----
uniform sampler2D uAtlas;
uniform vec2 uAtlasSize;
uniform float uPxRange;

// Output pixels covered by the distance range at this fragment, at least 1.
float msdfScreenRange(vec2 uv) {
    vec2 unitRange = vec2(uPxRange) / uAtlasSize;
    vec2 screenTexSize = vec2(1.0) / max(fwidth(uv), vec2(1e-7));
    return max(0.5 * dot(unitRange, screenTexSize), 1.0);
}

// Signed distances in output pixels, positive inside: multi-channel and true.
void msdfSample(vec2 uv, out float sdPx, out float trueSdPx) {
    vec4 s = texture(uAtlas, uv);
    float spr = msdfScreenRange(uv);
    sdPx = (median3(s.rgb) - 0.5) * spr;
    trueSdPx = (s.a - 0.5) * spr;
}

float msdfCoverage(vec2 uv, float bias) {
    float sd;
    float trueSd;
    msdfSample(uv, sd, trueSd);
    return clamp(sd + bias + 0.5, 0.0, 1.0);
}
// ---- end MSDF ----
)GLSL";

const char* const textFragmentShader = R"GLSL(#version 410 core
//#include common
//#include msdf
in vec2 vAtlas;
in vec2 vScreen;
in vec4 vA;
in vec4 vB;
out vec4 fragColor;
void main() {
    float sd;
    float trueSd;
    msdfSample(vAtlas, sd, trueSd);
    float a = clamp(sd + 0.5, 0.0, 1.0);
    fragColor = vec4(vB.rgb, 1.0) * a * vB.a;
}
)GLSL";

std::string expandMsdfInclude(const std::string& source) {
  return gl::expandInclude(source, "//#include msdf", msdfGlsl);
}

}  // namespace hud
