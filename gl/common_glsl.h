// The shared GLSL library pasted in place of "//#include common".
#pragma once

namespace gl {

/// GLSL 4.10 text: hashes, noise, colour conversions, premultiplied alpha and
/// keying helpers. Starts with a line break so it lands on a line of its own.
extern const char* const commonGlsl;

/// The library's hash12 on the CPU, step by step in single precision: the
/// same value, for decisions made once a frame instead of per pixel.
float hash12(float x, float y);

}  // namespace gl
