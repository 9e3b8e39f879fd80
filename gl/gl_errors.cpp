#include "gl/gl_errors.h"

#include "gl/gl_api.h"

namespace gl {

unsigned clearErrors() {
  unsigned first = GL_NO_ERROR;
  for (int i = 0; i < 32; ++i) {
    const GLenum e = glGetError();
    if (e == GL_NO_ERROR) break;
    if (first == GL_NO_ERROR) first = e;
  }
  return first;
}

}  // namespace gl
