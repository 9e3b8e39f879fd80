// The shared GLSL library pasted in place of "//#include common".
#pragma once

namespace gl {

/// GLSL 4.10 text: hashes, noise, colour conversions, premultiplied alpha and
/// keying helpers. Starts with a line break so it lands on a line of its own.
extern const char* const commonGlsl;

}  // namespace gl
