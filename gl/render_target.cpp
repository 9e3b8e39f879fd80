#include "gl/render_target.h"

#include "gl/gl_api.h"

namespace gl {

bool RenderTarget::create(int width, int height, unsigned internalFormat, unsigned filter,
                          unsigned wrap) {
  release();
  if (width <= 0 || height <= 0) return false;
  if (!texture.create(width, height, internalFormat, filter, wrap)) {
    texture.release();
    return false;
  }

  GLint previous = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture.id, 0);
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
    release();
    return false;
  }
  const GLfloat clear[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  glClearBufferfv(GL_COLOR, 0, clear);
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
  return true;
}

bool RenderTarget::ensure(int width, int height, unsigned internalFormat, unsigned filter,
                          unsigned wrap) {
  if (framebuffer && texture.width == width && texture.height == height &&
      texture.internalFormat == internalFormat) {
    return false;
  }
  create(width, height, internalFormat, filter, wrap);
  return true;
}

void RenderTarget::release() {
  if (framebuffer) glDeleteFramebuffers(1, &framebuffer);
  framebuffer = 0;
  texture.release();
}

}  // namespace gl
