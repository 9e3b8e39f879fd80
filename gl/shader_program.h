// A GLSL program built from embedded sources, with include expansion, a fixed
// output binding ("fragColor" = colour 0), failures reported on stderr and
// uniform locations cached by name. Render thread only, context current.
#pragma once

#include <string>
#include <map>

namespace gl {

/// The default vertex shader: one triangle that covers the viewport when drawn
/// as vertices 0..2 with an empty vertex array; writes vUV (0..1 on screen).
extern const char* const fullscreenVertexShader;

/// Called with every program's final sources (includes expanded) before they
/// are compiled: lets a test check each source the plugin builds with another
/// compiler. Null (the default) calls nothing. Set it before building.
using ShaderSourceObserver = void (*)(const char* name, const std::string& vertex, const std::string& fragment);
void setShaderSourceObserver(ShaderSourceObserver observer);

/// Replaces the first occurrence of `marker` in `source` by `text`.
std::string expandInclude(const std::string& source, const char* marker, const char* text);

/// Replaces the first "//#include common" by the shared GLSL library.
std::string expandCommonInclude(const std::string& source);

class ShaderProgram {
 public:
  unsigned id = 0;  ///< GL program name; 0 when no linked program exists
  std::map<std::string, int, std::less<>> uniformCache;  ///< name -> location, misses (-1) included; lookups by C string do not allocate
  std::string log;  ///< info log of the last failed build

  /// Compiles and links; null `vertexSource` uses fullscreenVertexShader,
  /// null `name` prints as "?". False on failure, with the message on stderr.
  bool build(const char* fragmentSource, const char* name, const char* vertexSource = nullptr);

  /// Makes the program current (id 0 unbinds).
  void use() const;

  /// Location of a uniform, -1 when absent; asks GL once per name per build.
  int uniformLocation(const char* name);

  /// Deletes the program and forgets the cache. Safe in any state.
  void release();
};

}  // namespace gl
