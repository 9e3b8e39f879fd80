/*
 * Supplies one block of GLSL helpers as text and repeats one of them, hash12, in C++. The text is
 * data to the C++ compiler: a mistake in it shows only when a shader that contains it is compiled.
 * The C++ hash12 shares no code with the GLSL one, so a change to its constants or its order of
 * operations has to be made in both, or decisions taken on the CPU stop agreeing with the pixels.
 */
#include "gl/common_glsl.h"

#include <cmath>

namespace gl {

// GLSL needs a function declared before its first call, so the order of the text matters: hash22
// comes before gnoise, gnoise before fbm, fbm before curl2, and luma and unpremul before matteOf.
// The text has no version directive, so it must be pasted after the shader's own. Both fbm
// functions stop at 8 octaves whatever oct asks for. unpremul gives all zeros at alpha 1e-5 or
// less instead of dividing by it, and matteOf expects premultiplied colour; its mode 5 returns 1
// even where the picture is transparent.
const char* const commonGlsl = R"GLSL(
// ---- Qor FX common GLSL ----
const float PI = 3.14159265359;

float hash11(float p) {
    p = fract(p * 0.1031);
    p *= p + 33.33;
    p *= p + p;
    return fract(p);
}

float hash12(vec2 p) {
    vec3 p3 = fract(vec3(p.xyx) * 0.1031);
    p3 += dot(p3, p3.yzx + 33.33);
    return fract((p3.x + p3.y) * p3.z);
}

vec2 hash22(vec2 p) {
    vec3 p3 = fract(vec3(p.xyx) * vec3(0.1031, 0.1030, 0.0973));
    p3 += dot(p3, p3.yzx + 33.33);
    return fract((p3.xx + p3.yz) * p3.zy);
}

vec3 hash32(vec2 p) {
    vec3 p3 = fract(vec3(p.xyx) * vec3(0.1031, 0.1030, 0.0973));
    p3 += dot(p3, p3.yxz + 33.33);
    return fract((p3.xxy + p3.yzz) * p3.zyx);
}

float hash13(vec3 p3) {
    p3 = fract(p3 * 0.1031);
    p3 += dot(p3, p3.zyx + 31.32);
    return fract((p3.x + p3.y) * p3.z);
}

float vnoise(vec2 p) {
    vec2 i = floor(p);
    vec2 f = fract(p);
    vec2 u = f * f * (3.0 - 2.0 * f);
    return mix(mix(hash12(i), hash12(i + vec2(1.0, 0.0)), u.x),
               mix(hash12(i + vec2(0.0, 1.0)), hash12(i + vec2(1.0, 1.0)), u.x), u.y);
}

float vnoise3(vec3 p) {
    vec3 i = floor(p);
    vec3 f = fract(p);
    vec3 u = f * f * (3.0 - 2.0 * f);
    float a = mix(mix(hash13(i), hash13(i + vec3(1.0, 0.0, 0.0)), u.x),
                  mix(hash13(i + vec3(0.0, 1.0, 0.0)), hash13(i + vec3(1.0, 1.0, 0.0)), u.x), u.y);
    float b = mix(mix(hash13(i + vec3(0.0, 0.0, 1.0)), hash13(i + vec3(1.0, 0.0, 1.0)), u.x),
                  mix(hash13(i + vec3(0.0, 1.0, 1.0)), hash13(i + vec3(1.0, 1.0, 1.0)), u.x), u.y);
    return mix(a, b, u.z);
}

float gnoise(vec2 p) {
    vec2 i = floor(p);
    vec2 f = fract(p);
    vec2 u = f * f * f * (f * (f * 6.0 - 15.0) + 10.0);
    vec2 ga = hash22(i) * 2.0 - 1.0;
    vec2 gb = hash22(i + vec2(1.0, 0.0)) * 2.0 - 1.0;
    vec2 gc = hash22(i + vec2(0.0, 1.0)) * 2.0 - 1.0;
    vec2 gd = hash22(i + vec2(1.0, 1.0)) * 2.0 - 1.0;
    float a = dot(ga, f);
    float b = dot(gb, f - vec2(1.0, 0.0));
    float c = dot(gc, f - vec2(0.0, 1.0));
    float d = dot(gd, f - vec2(1.0, 1.0));
    return 1.4 * mix(mix(a, b, u.x), mix(c, d, u.x), u.y);
}

float fbm(vec2 p, int oct) {
    float s = 0.0;
    float a = 0.5;
    for (int i = 0; i < 8; ++i) {
        if (i >= oct) break;
        s += a * gnoise(p);
        p = p * 2.03 + vec2(17.1, 9.2);
        a *= 0.5;
    }
    return s;
}

float fbm3(vec3 p, int oct) {
    float s = 0.0;
    float a = 0.5;
    for (int i = 0; i < 8; ++i) {
        if (i >= oct) break;
        s += a * (vnoise3(p) * 2.0 - 1.0);
        p = p * 2.02 + vec3(11.3, 5.7, 3.1);
        a *= 0.5;
    }
    return s;
}

vec2 curl2(vec2 p, float t) {
    const float e = 0.05;
    float up = fbm(p + vec2(0.0, e) + t, 3);
    float down = fbm(p - vec2(0.0, e) + t, 3);
    float right = fbm(p + vec2(e, 0.0) + t, 3);
    float left = fbm(p - vec2(e, 0.0) + t, 3);
    return vec2(up - down, -(right - left)) / (2.0 * e);
}

float luma(vec3 c) {
    return dot(c, vec3(0.2126, 0.7152, 0.0722));
}

vec3 rgb2hsv(vec3 c) {
    vec4 K = vec4(0.0, -1.0 / 3.0, 2.0 / 3.0, -1.0);
    vec4 p = mix(vec4(c.bg, K.wz), vec4(c.gb, K.xy), step(c.b, c.g));
    vec4 q = mix(vec4(p.xyw, c.r), vec4(c.r, p.yzx), step(p.x, c.r));
    float d = q.x - min(q.w, q.y);
    return vec3(abs(q.z + (q.w - q.y) / (6.0 * d + 1e-10)), d / (q.x + 1e-10), q.x);
}

vec3 hsv2rgb(vec3 c) {
    vec3 p = abs(fract(c.xxx + vec3(1.0, 2.0 / 3.0, 1.0 / 3.0)) * 6.0 - 3.0);
    return c.z * mix(vec3(1.0), clamp(p - 1.0, 0.0, 1.0), c.y);
}

vec4 unpremul(vec4 c) {
    return c.a > 1e-5 ? vec4(c.rgb / c.a, c.a) : vec4(0.0);
}

vec4 premul(vec4 c) {
    float a = clamp(c.a, 0.0, 1.0);
    return vec4(clamp(c.rgb, 0.0, 1.0) * a, a);
}

vec4 over(vec4 a, vec4 b) {
    return a + b * (1.0 - a.a);
}

float median3(vec3 v) {
    return max(min(v.r, v.g), min(max(v.r, v.g), v.b));
}

vec3 screenBlend(vec3 a, vec3 b) {
    return 1.0 - (1.0 - a) * (1.0 - b);
}

float matteOf(vec4 pm, int mode, float thr, float soft) {
    vec4 c = unpremul(pm);
    float m = 1.0;
    if (mode == 1) {
        m = smoothstep(thr - soft, thr + soft + 1e-4, luma(c.rgb));
    } else if (mode == 2) {
        m = 1.0 - smoothstep(thr - soft, thr + soft + 1e-4, luma(c.rgb));
    } else if (mode == 3) {
        m = 1.0 - smoothstep(thr, thr + soft + 1e-4, c.g - max(c.r, c.b));
    } else if (mode == 4) {
        m = 1.0 - smoothstep(thr, thr + soft + 1e-4, c.b - max(c.r, c.g));
    } else if (mode == 5) {
        return 1.0;
    }
    return m * c.a;
}

vec3 despill(vec3 c, int mode) {
    if (mode == 3) {
        c.g = min(c.g, max(c.r, c.b));
    } else if (mode == 4) {
        c.b = min(c.b, max(c.r, c.g));
    }
    return c;
}
// Where the picture point uv (0..1 from its lower-left corner) lies in a
// host's input texture: t.xy scales and t.zw offsets it (the picture's
// extent in the texture, its rows turned over when the texture holds the
// top row first).
vec2 inputUV(vec2 uv, vec4 t) {
    return t.zw + uv * t.xy;
}

// ---- end common ----
)GLSL";

namespace {
float fract(float x) { return x - std::floor(x); }
}  // namespace

// Takes no seed and keeps no state: the same x and y give the same value. For example, (0, 0)
// gives 0 and (1, 0) gives about 0.899.
float hash12(float x, float y) {
  // The three parts stand for the shader's p.xyx, which is why the third repeats x.
  float p0 = fract(x * 0.1031f), p1 = fract(y * 0.1031f), p2 = fract(x * 0.1031f);
  // This is dot(p3, p3.yzx + 33.33) written out. It must be complete before any part changes,
  // because the shader adds one and the same sum to all three.
  const float d = p0 * (p1 + 33.33f) + p1 * (p2 + 33.33f) + p2 * (p0 + 33.33f);
  p0 += d;
  p1 += d;
  p2 += d;
  // For (1, 0) the parts are now about 6.986, 6.883 and 6.986; their product is about 96.899, and
  // its fraction is the result.
  return fract((p0 + p1) * p2);
}

}  // namespace gl
