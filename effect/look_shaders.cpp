#include "effect/look_shaders.h"

namespace spyglass {

const char* const downFragmentShader = R"GLSL(#version 410 core
//#include common
in vec2 vUV;
uniform sampler2D uIn;
uniform vec4 uInputUV;  // inputUV's transform
uniform float uGain;    // the picture's automatic gain; at least 1 (unset: 1)
out vec4 fragColor;
void main() {
    vec4 c = texture(uIn, inputUV(vUV, uInputUV));  // premultiplied, as it comes
    fragColor = vec4(luma(min(c.rgb * max(uGain, 1.0), vec3(c.a))), 0.0, 0.0, 1.0);
}
)GLSL";

const char* const blurFragmentShader = R"GLSL(#version 410 core
in vec2 vUV;
uniform sampler2D uSrc;
uniform vec2 uStep;
out vec4 fragColor;
float S(vec2 p) { return texture(uSrc, p).r; }
void main() {
    float s = 0.2270270270 * S(vUV)
            + 0.3162162162 * (S(vUV + 1.3846153846 * uStep) + S(vUV - 1.3846153846 * uStep))
            + 0.0702702703 * (S(vUV + 3.2307692308 * uStep) + S(vUV - 3.2307692308 * uStep));
    fragColor = vec4(s, 0.0, 0.0, 1.0);
}
)GLSL";

const char* const camFragmentShader = R"GLSL(#version 410 core
//#include common
in vec2 vUV;
uniform sampler2D uIn;
uniform sampler2D uBloom;
uniform vec4 uInputUV;  // inputUV's transform
uniform bool uTopLeftOutput;
uniform vec2 uRes;
uniform vec2 uOrigin;  // the output's first pixel in the framebuffer
uniform int uKind;
uniform int uPixel;
uniform vec3 uC0;
uniform vec3 uC1;
uniform vec3 uC2;
uniform float uScan;
uniform float uNoise;
uniform float uGlow;
uniform float uGlitch;
uniform float uTime;
uniform float uMix;
uniform float uGain;  // the picture's automatic gain; at least 1 (unset: 1)
out vec4 fragColor;

// Five stops from deep purple through red and orange to near white.
vec3 thermal(float t) {
    t = clamp(t, 0.0, 1.0);
    vec3 s0 = vec3(0.02, 0.0, 0.1);
    vec3 s1 = vec3(0.45, 0.0, 0.55);
    vec3 s2 = vec3(0.95, 0.15, 0.1);
    vec3 s3 = vec3(1.0, 0.75, 0.1);
    vec3 s4 = vec3(1.0, 1.0, 0.85);
    if (t < 0.25) return mix(s0, s1, t / 0.25);
    if (t < 0.5) return mix(s1, s2, (t - 0.25) / 0.25);
    if (t < 0.75) return mix(s2, s3, (t - 0.5) / 0.25);
    return mix(s3, s4, (t - 0.75) / 0.25);
}

// A variant program fixes the look's kind, the pixelation and whether glitch
// bands are drawn at all (KIND, PIXEL, GLITCH defined before the source); the
// general program decides all three per pixel from its uniforms.
#ifdef KIND
#define KIND_IS(k) (KIND == k)
#define PIXEL_ON (PIXEL == 1)
#define GLITCH_ON (GLITCH == 1 && uGlitch > 0.0)
#else
#define KIND_IS(k) (uKind == k)
#define PIXEL_ON (uPixel == 1)
#define GLITCH_ON (uGlitch > 0.0)
#endif

// The scanline row weight 0.5 + 0.5 sin(y pi / 2) and t^1.25. The variants
// use exact cheaper forms: at pixel centres (y = k + 0.5) the sine takes two
// values, each on two rows of every four, and t^1.25 = t sqrt(sqrt(t))
// without log2 and exp2. The general program keeps the plain formulas.
#ifdef KIND
float scanRow(float y) { return fract(y * 0.25) < 0.5 ? 0.8535534 : 0.1464466; }
float pow125(float t) { return t * sqrt(sqrt(t)); }
#else
float scanRow(float y) { return 0.5 + 0.5 * sin(y * 3.14159 * 0.5); }
float pow125(float t) { return pow(t, 1.25); }
#endif

// Above the default "Glow" (0.5) bright parts get a halo that reaches
// outside them: 0 at 0.5, 1 at 1 (the bloom is blurred wider as well).
float halo(float glow) { return clamp((glow - 0.5) * 2.0, 0.0, 1.0); }

void main() {
    vec2 uv = vUV;
    if (GLITCH_ON) {
        float tb = floor(uTime * 9.0);
        float band = floor(uv.y * 34.0);
        float h = hash12(vec2(band, tb));
        // Short bursts (a ninth of a second), and from 0.3 on long ones (a
        // third of a second, a run of them), until at 1 the picture glitches
        // about a third of the time.
        float longShare = 0.3 * clamp((uGlitch - 0.3) / 0.7, 0.0, 1.0);
        float on = hash12(vec2(tb, 7.13)) >= 1.0 - 0.09 * uGlitch ||
                   hash12(vec2(floor(uTime * 3.0), 11.7)) >= 1.0 - longShare ? 1.0 : 0.0;
        if (h > 0.82 && on > 0.5) uv.x += (hash12(vec2(band * 1.7, tb + 3.1)) - 0.5) * 0.05 * uGlitch;
    }
    // A pixelating look: square cells, 80 from bottom to top, each with a
    // dark line along its lower and left edges (a sixth of its side).
    float cellEdge = 0.0;
    if (PIXEL_ON) {
        vec2 cells = vec2(uRes.x / uRes.y * 80.0, 80.0);
        vec2 cp = uv * cells;
        uv = (floor(cp) + 0.5) / cells;
        cellEdge = min(fract(cp.x), fract(cp.y)) < 1.0 / 6.0 ? 1.0 : 0.0;
    }
    vec4 src = texture(uIn, inputUV(clamp(uv, 0.0, 1.0), uInputUV));
    vec3 rgb = min(unpremul(src).rgb * max(uGain, 1.0), vec3(1.0));
    float L = luma(rgb);
    float bloom = texture(uBloom, vUV).r;

    vec3 col;
    if (KIND_IS(2)) {
        col = mix(vec3(L), rgb, 0.85);
        col = (col - 0.5) * 1.08 + 0.5;
        col += bloom * bloom * uGlow * 0.25 + bloom * halo(uGlow) * 0.5;
    } else {
        float t = smoothstep(0.04, 0.92, L);
        t = pow125(t);
        if (PIXEL_ON) t = floor(t * 4.0 + 0.5) / 4.0;  // five flat levels, as a terminal's
        if (KIND_IS(1)) {
            col = thermal(t * 0.9 + bloom * 0.25);
        } else {
            col = t < 0.5 ? mix(uC0, uC1, t * 2.0) : mix(uC1, uC2, (t - 0.5) * 2.0);
        }
        vec3 G = KIND_IS(1) ? vec3(1.0, 0.6, 0.2) : uC1 * 1.3;
        col += G * (bloom * bloom * uGlow * 0.6 + bloom * halo(uGlow) * 1.2);
    }

    // Rows and grain follow the picture, not the framebuffer: pixel counts
    // from the picture's lower-left corner in either orientation.
    vec2 pixel = gl_FragCoord.xy - uOrigin;
    if (uTopLeftOutput) pixel.y = uRes.y - pixel.y;
    float sl = scanRow(pixel.y);
    col *= 1.0 - uScan * 0.35 * sl;
    col *= 1.0 - uScan * 0.12 * smoothstep(0.0, 0.08, abs(fract(vUV.y * 0.5 - uTime * 0.07) - 0.5) - 0.42);
    float n = hash12(pixel + fract(uTime * 13.7) * 811.0) - 0.5;
    col += n * uNoise * 0.22;
    col *= 1.0 - 0.8 * cellEdge;
    vec2 q = vUV - 0.5;
    col *= 1.0 - dot(q, q) * 0.9;
    col = clamp(col, 0.0, 1.0);
    fragColor = mix(src, vec4(col, 1.0), uMix);
}
)GLSL";

const char* const copyFragmentShader = R"GLSL(#version 410 core
//#include common
in vec2 vUV;
uniform sampler2D uIn;
uniform vec4 uInputUV;  // inputUV's transform
out vec4 fragColor;
void main() {
    fragColor = texture(uIn, inputUV(vUV, uInputUV));
}
)GLSL";

}  // namespace spyglass
