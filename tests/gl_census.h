// Live GL objects of the current context by kind, counted by asking the
// context about every name: no bookkeeping inside the plugin is trusted.
#pragma once

#include <string>

namespace test {

struct GLCensus {
  int textures = 0, buffers = 0, framebuffers = 0, vertexArrays = 0, programs = 0, shaders = 0;
  bool operator==(const GLCensus& o) const;
  bool operator!=(const GLCensus& o) const { return !(*this == o); }
  std::string describe() const;
};

/// Asks glIsTexture, glIsBuffer, ... for the names 1..maxName.
GLCensus takeCensus(unsigned maxName = 4096);

}  // namespace test
