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
// Read two mip levels finer than the screen asks (kAtlasLodBias): the chain
// averages distances, which would thin small glyphs' strokes.
void msdfSample(vec2 uv, out float sdPx, out float trueSdPx) {
    vec4 s = texture(uAtlas, uv, -2.0);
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
uniform float uHalo; // width of the dark rim around glyphs, pixels; 0 for none
out vec4 fragColor;
void main() {
    float sd;
    float trueSd;
    msdfSample(vAtlas, sd, trueSd);
    // Small text a little bolder (textEmboldenPx), so that its strokes reach full ink.
    float bold = clamp(0.36 - 0.02 * vA.y, 0.0, 0.24);
    float a = clamp(sd + bold + 0.5, 0.0, 1.0);
    // The rim from the true distance, which is smooth around corners; it stays
    // within the distance range the atlas holds around each glyph. Only light
    // text gets one: dark ink on a card needs none.
    // Small text gets a narrower rim, so that its strokes stay lighter than it.
    float hw = min(min(uHalo, 0.08 * vA.y), 0.45 * msdfScreenRange(vAtlas));
    float light = smoothstep(0.25, 0.5, max(vB.r, max(vB.g, vB.b)));
    // Strongest at the glyph's edge, gone hw pixels out: a soft shadow rather
    // than a stroke, so that small text keeps its counters open.
    float rim = clamp((trueSd + hw + 0.5) / (hw + 0.5), 0.0, 1.0) * 0.75 * light * (1.0 - a);
    fragColor = (vec4(vB.rgb, 1.0) * a + vec4(0.0, 0.0, 0.0, rim)) * vB.a;
}
)GLSL";

std::string expandMsdfInclude(const std::string& source) {
  return gl::expandInclude(source, "//#include msdf", msdfGlsl);
}

}  // namespace hud
