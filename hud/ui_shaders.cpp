#include "hud/ui_shaders.h"

namespace hud {

const char* const uiVertexShader = R"GLSL(#version 410 core
layout(location = 0) in vec4 aPosUV;
layout(location = 1) in vec4 aA;
layout(location = 2) in vec4 aB;
uniform vec2 uViewport;
uniform bool uTopLeftOutput;  // the picture's top row is the target's first row
out vec2 vAtlas;
out vec2 vScreen;
out vec4 vA;
out vec4 vB;
void main() {
    vAtlas = aPosUV.zw;
    vScreen = aPosUV.xy / uViewport;
    vA = aA;
    vB = aB;
    vec2 c = vScreen * 2.0 - 1.0;
    gl_Position = vec4(c.x, uTopLeftOutput ? -c.y : c.y, 0.0, 1.0);
}
)GLSL";

const char* const uiFragmentShader = R"GLSL(#version 410 core
//#include common
in vec2 vAtlas;
in vec2 vScreen;
in vec4 vA;
in vec4 vB;
uniform sampler2D uIn;
uniform vec2 uMaxUV;
uniform float uTime;
uniform float uUnit; // ~1 px at 1080p scaled to the output
uniform float uHalo; // width of the dark rim around lines, pixels; 0 for none
uniform float uGain; // the picture's automatic gain for face crops; at least 1 (unset: 1)
out vec4 fragColor;

// Opacity of the rim: enough to hold a light line on white, nothing to see on
// dark footage. Dark lines get none. A face's box (crosshair, brackets,
// circle) is drawn over footage of any colour, its own included (a red box
// on a red or orange face): its rim is nearly opaque.
const float kHaloOpacity = 0.55;
const float kBoxHaloOpacity = 0.9;

// Signed distance to a box of half size b centred at the origin; negative inside.
float boxSd(vec2 p, vec2 b) {
    vec2 d = abs(p) - b;
    return length(max(d, 0.0)) + min(max(d.x, d.y), 0.0);
}

// Coverage of a band w pixels wide centred on d = 0, with a one-pixel soft edge.
float line(float d, float w) {
    return clamp(w * 0.5 - abs(d) + 0.5, 0.0, 1.0);
}

// Coverage of everything within r pixels outside a shape of signed distance d.
float within(float d, float r) {
    return clamp(r - d + 0.5, 0.0, 1.0);
}

void main() {
#ifdef MODE
    // A program of one shape: the other shapes' code is left out.
    const int mode = MODE;
#else
    int mode = int(vA.x + 0.5);
#endif
    vec2 size = vA.yz;
    float w = max(vA.w, 1.0);
    vec2 p = vAtlas;
    vec2 c = p - size * 0.5;
    vec3 col = vB.rgb;
    float a = 0.0;
    // Line shapes get a dark rim uHalo wide; their quads reach that far past
    // the shape's own size (local coordinates run from -margin on).
    float halo = 0.0;
    float hw = uHalo;
    float inside = step(0.0, p.x) * step(0.0, p.y) * step(p.x, size.x) * step(p.y, size.y);

    if (mode == 0) {
        // filled rect
        a = 1.0;
    } else if (mode == 1) {
        // outline
        float d = boxSd(c, size * 0.5 - w * 0.5);
        a = line(d, w);
        halo = line(d, w + 2.0 * hw);
    } else if (mode == 2) {
        // crosshair box
        float d = boxSd(c, size * 0.5 - w * 0.5);
        a = line(d, w);
        halo = line(d, w + 2.0 * hw);
        float r = min(size.x, size.y);
        vec2 span = step(abs(c.yx), size.yx * 0.5) * step(0.16 * r, abs(c.yx));
        a = max(a, 0.75 * max(line(c.x, 0.8 * w) * span.x, line(c.y, 0.8 * w) * span.y));
        halo = max(halo, max(line(c.x, 0.8 * w + 2.0 * hw) * span.x, line(c.y, 0.8 * w + 2.0 * hw) * span.y));
        vec2 tickSpan = step(size.yx * 0.5 - 0.07 * r, abs(c.yx)) * step(abs(c.yx), size.yx * 0.5);
        a = max(a, max(line(c.x, 2.2 * w) * tickSpan.x, line(c.y, 2.2 * w) * tickSpan.y));
        halo = max(halo, max(line(c.x, 2.2 * w + 2.0 * hw) * tickSpan.x, line(c.y, 2.2 * w + 2.0 * hw) * tickSpan.y));
    } else if (mode == 3) {
        // corner brackets
        float d = boxSd(c, size * 0.5 - w * 0.5);
        float o = line(d, 1.4 * w);
        vec2 e = size * 0.5 - abs(c);
        float k = 0.24 * min(size.x, size.y);
        a = clamp(o * step(min(e.x, e.y), 0.0) + o * (step(e.x, k) * step(e.y, k)), 0.0, 1.0);
        a *= step(min(e.x, e.y), k);
        halo = line(d, 1.4 * w + 2.0 * hw) * step(e.x, k + hw) * step(e.y, k + hw);
    } else if (mode == 4) {
        // circle lock
        float R = min(size.x, size.y) * 0.5 - w;
        float d = length(c);
        float ang = atan(c.y, c.x) + uTime * 1.3;
        float ring = line(d - R, w);
        float dash = line(d - R * 0.86, w * 1.6) * step(0.0, sin(ang * 6.0));
        vec2 span = step(R * 0.35, abs(c.yx)) * step(abs(c.yx), vec2(R * 1.15));
        float cross = max(line(c.x, w * 0.8) * span.x, line(c.y, w * 0.8) * span.y);
        a = max(max(ring, dash * 0.8), cross);
        halo = max(line(d - R, w + 2.0 * hw),
                   max(line(c.x, w * 0.8 + 2.0 * hw) * span.x, line(c.y, w * 0.8 + 2.0 * hw) * span.y));
    } else if (mode == 5) {
        // picture (face crop), natural colours
        vec4 s = texture(uIn, vAtlas);
        col = min(unpremul(s).rgb * max(uGain, 1.0), vec3(1.0)) * vB.rgb;
        col = (col - 0.5) * 1.05 + 0.52;
        a = 1.0;
    } else if (mode == 6) {
        // loading glitch blocks
        float cell = max(3.0, size.x / 13.0);
        float t = floor(uTime * 14.0);
        float r = hash12(floor(p / cell) + vec2(t * 7.3 + vA.w, t * 3.1));
        float streak = hash12(vec2(floor(p.y / (cell * 0.5)), t + vA.w * 1.7));
        float g = r > 0.55 ? 0.95 : (r > 0.3 ? 0.5 : 0.06);
        if (streak > 0.86) g = 1.0;
        col = vec3(g);
        a = 1.0;
    } else if (mode == 7) {
        // sparkle
        float R = min(size.x, size.y) * 0.5;
        vec2 q = abs(c) / R;
        float arm = max(exp(-q.y * 26.0) * max(0.0, 1.0 - q.x), exp(-q.x * 26.0) * max(0.0, 1.0 - q.y));
        float core = exp(-length(q) * 7.0);
        a = clamp(arm * 1.2 + core, 0.0, 1.0);
    } else if (mode == 8) {
        // HUD frame with chamfers and a top tab
        vec2 b = size * 0.5 - w;
        float ch = min(size.x, size.y) * 0.035;
        float dFrame = max(boxSd(c, b), (abs(c.x) + abs(c.y) - (b.x + b.y - ch)) * 0.7071);
        float tabW = size.x * 0.17;
        float tabH = size.y * 0.018;
        float dTab = boxSd(c - vec2(0.0, b.y + tabH * 0.5 - w * 0.5), vec2(tabW, tabH * 0.5));
        dTab = max(dTab, (abs(c.x) - tabW + (c.y - b.y)) * 0.7071);
        float d = min(dFrame, dTab);
        a = line(d, w);
        halo = line(d, w + 2.0 * hw);
        a = max(a, exp(-max(0.0, -d) / (w * 10.0)) * 0.12 * step(d, 0.0));
    } else if (mode == 9) {
        // barcode
        float bw = max(1.0, size.x / 70.0);
        float h = hash12(vec2(floor(p.x / bw), vA.w));
        a = step(0.45, h);
    } else if (mode == 10) {
        // segmented level meter (vertical)
        float sh = size.y / 18.0;
        float i = floor(p.y / sh);
        float inSeg = step(sh * 0.25, mod(p.y, sh));
        a = inSeg * (i / 18.0 < vA.w ? 1.0 : 0.22) * inside;
        halo = within(boxSd(c, size * 0.5), hw) * 0.7;
    } else if (mode == 11) {
        // dashed line
        float dash = max(4.0, size.y * 3.0);
        a = step(fract(p.x / dash), 0.6) * inside;
        halo = within(boxSd(c, size * 0.5), hw);
    } else if (mode == 12) {
        // scan sweep line
        a = exp(-abs(c.y) / max(1.0, size.y * 0.08)) * 0.9 + exp(-abs(c.y) / max(1.0, size.y * 0.5)) * 0.2;
    } else if (mode == 13) {
        // blinking dot
        float R = min(size.x, size.y) * 0.5;
        float on = step(0.0, sin(uTime * 6.0));
        a = clamp(R - length(c) + 0.5, 0.0, 1.0) * on;
        halo = within(length(c) - R, hw) * on;
    }

    // The shape over its rim, premultiplied.
    float light = smoothstep(0.25, 0.5, max(vB.r, max(vB.g, vB.b)));
    float rimOpacity = mode >= 2 && mode <= 4 ? kBoxHaloOpacity : kHaloOpacity;
    float rim = halo * rimOpacity * light * (1.0 - a) * min(hw, 1.0);
    fragColor = (vec4(clamp(col, 0.0, 1.0), 1.0) * a + vec4(0.0, 0.0, 0.0, rim)) * vB.a;
}
)GLSL";

}  // namespace hud
