#include "gl/shader_program.h"

#include "gl/common_glsl.h"
#include "gl/gl_api.h"

#include <cstdio>
#include <cstring>

namespace gl {

const char* const fullscreenVertexShader = R"GLSL(#version 410 core
// uTopLeftOutput: the picture's top row goes to the target's first row (a
// host's top-left output); vUV stays the picture's coordinate.
uniform bool uTopLeftOutput;
out vec2 vUV;
void main() {
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    vUV = p;
    vec2 c = p * 2.0 - 1.0;
    gl_Position = vec4(c.x, uTopLeftOutput ? -c.y : c.y, 0.0, 1.0);
}
)GLSL";

namespace {

constexpr int kInfoLogBytes = 4096;

// Compiles one stage; on failure appends the info log to `log` and returns 0.
unsigned compileStage(unsigned type, const std::string& source, std::string& log) {
  const unsigned shader = glCreateShader(type);
  const char* text = source.c_str();
  glShaderSource(shader, 1, &text, nullptr);
  glCompileShader(shader);
  int ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok) return shader;
  char buffer[kInfoLogBytes] = {};
  glGetShaderInfoLog(shader, kInfoLogBytes - 1, nullptr, buffer);
  log += buffer;
  glDeleteShader(shader);
  return 0;
}

}  // namespace

std::string expandInclude(const std::string& source, const char* marker, const char* text) {
  std::string out = source;
  const size_t at = out.find(marker);
  if (at == std::string::npos) return out;
  out.replace(at, std::strlen(marker), text);
  return out;
}

std::string expandCommonInclude(const std::string& source) {
  return expandInclude(source, "//#include common", commonGlsl);
}

namespace {

ShaderSourceObserver gSourceObserver = nullptr;

}  // namespace

void setShaderSourceObserver(ShaderSourceObserver observer) { gSourceObserver = observer; }

bool ShaderProgram::build(const char* fragmentSource, const char* name, const char* vertexSource) {
  release();
  log.clear();
  const char* label = name ? name : "?";
  const std::string vs = expandCommonInclude(vertexSource ? vertexSource : fullscreenVertexShader);
  const std::string fs = expandCommonInclude(fragmentSource ? fragmentSource : "");
  if (gSourceObserver) gSourceObserver(label, vs, fs);

  const unsigned vertex = compileStage(GL_VERTEX_SHADER, vs, log);
  if (!vertex) {
    std::fprintf(stderr, "[QORFX] shader %s failed:\n%s\n", label, log.c_str());
    return false;
  }
  const unsigned fragment = compileStage(GL_FRAGMENT_SHADER, fs, log);
  if (!fragment) {
    glDeleteShader(vertex);
    std::fprintf(stderr, "[QORFX] shader %s failed:\n%s\n", label, log.c_str());
    return false;
  }

  id = glCreateProgram();
  glAttachShader(id, vertex);
  glAttachShader(id, fragment);
  glBindFragDataLocation(id, 0, "fragColor");
  glLinkProgram(id);
  glDetachShader(id, vertex);
  glDetachShader(id, fragment);
  glDeleteShader(vertex);
  glDeleteShader(fragment);

  int linked = 0;
  glGetProgramiv(id, GL_LINK_STATUS, &linked);
  if (!linked) {
    char buffer[kInfoLogBytes] = {};
    glGetProgramInfoLog(id, kInfoLogBytes - 1, nullptr, buffer);
    log += buffer;
    std::fprintf(stderr, "[QORFX] link %s failed:\n%s\n", label, log.c_str());
    glDeleteProgram(id);
    id = 0;
    return false;
  }
  return true;
}

void ShaderProgram::use() const { glUseProgram(id); }

int ShaderProgram::uniformLocation(const char* name) {
  if (!name) return -1;
  auto it = uniformCache.find(name);
  if (it != uniformCache.end()) return it->second;
  const int location = id ? glGetUniformLocation(id, name) : -1;
  uniformCache.emplace(name, location);
  return location;
}

void ShaderProgram::release() {
  if (id) glDeleteProgram(id);
  id = 0;
  uniformCache.clear();
}

}  // namespace gl
