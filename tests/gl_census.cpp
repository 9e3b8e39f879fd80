#include "gl_census.h"

#include "gl/gl_api.h"
#include "gl/gl_loader.h"

namespace test {

bool GLCensus::operator==(const GLCensus& o) const {
  return textures == o.textures && buffers == o.buffers && framebuffers == o.framebuffers &&
         vertexArrays == o.vertexArrays && programs == o.programs && shaders == o.shaders;
}

std::string GLCensus::describe() const {
  return std::to_string(textures) + " textures, " + std::to_string(buffers) + " buffers, " +
         std::to_string(framebuffers) + " framebuffers, " + std::to_string(vertexArrays) + " vertex arrays, " +
         std::to_string(programs) + " programs, " + std::to_string(shaders) + " shaders";
}

GLCensus takeCensus(unsigned maxName) {
  using IsName = GLboolean(SPY_GLAPIENTRY*)(GLuint);
  struct Kind { const char* function; int GLCensus::*count; } kinds[] = {
      {"glIsTexture", &GLCensus::textures},         {"glIsBuffer", &GLCensus::buffers},
      {"glIsFramebuffer", &GLCensus::framebuffers}, {"glIsVertexArray", &GLCensus::vertexArrays},
      {"glIsProgram", &GLCensus::programs},         {"glIsShader", &GLCensus::shaders},
  };
  GLCensus census;
  for (const Kind& k : kinds) {
    const auto is = reinterpret_cast<IsName>(gl::glProc(k.function));
    if (!is) continue;
    for (GLuint name = 1; name <= maxName; ++name) census.*k.count += is(name) ? 1 : 0;
  }
  return census;
}

}  // namespace test
