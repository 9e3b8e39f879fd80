#include "gl/texture.h"

#include "gl/gl_api.h"
#include "gl/gl_errors.h"
#include "gl/pixel_store_scope.h"

namespace gl {

void uploadFormatFor(unsigned internalFormat, unsigned& pixelFormat, unsigned& pixelType) {
  switch (internalFormat) {
    case GL_R8: pixelFormat = GL_RED; pixelType = GL_UNSIGNED_BYTE; break;
    case GL_R16F:
    case GL_R32F: pixelFormat = GL_RED; pixelType = GL_FLOAT; break;
    case GL_RG8: pixelFormat = GL_RG; pixelType = GL_UNSIGNED_BYTE; break;
    case GL_RG16F:
    case GL_RG32F: pixelFormat = GL_RG; pixelType = GL_FLOAT; break;
    case GL_RGBA16F:
    case GL_RGBA32F: pixelFormat = GL_RGBA; pixelType = GL_FLOAT; break;
    default: pixelFormat = GL_RGBA; pixelType = GL_UNSIGNED_BYTE; break;
  }
}

bool Texture::create(int w, int h, unsigned format, unsigned filter, unsigned wrap,
                     const void* pixels, unsigned pixelFormat, unsigned pixelType, bool mipmaps) {
  release();
  owned = true;
  if (w <= 0 || h <= 0) return false;
  clearErrors();  // the host's pending error is not ours: success is judged by glGetError below

  GLint previousUnit = GL_TEXTURE0;
  glGetIntegerv(GL_ACTIVE_TEXTURE, &previousUnit);
  glActiveTexture(GL_TEXTURE0);
  GLint previousTexture = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &previousTexture);

  glGenTextures(1, &id);
  glBindTexture(GL_TEXTURE_2D, id);

  if (!pixels) uploadFormatFor(format, pixelFormat, pixelType);
  {
    // The host's row length, skips or pixel buffer would redirect the read.
    const PixelStoreScope defaults;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), w, h, 0, pixelFormat, pixelType,
                 pixels);
  }

  if (mipmaps) {
    glGenerateMipmap(GL_TEXTURE_2D);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
  } else {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(filter));
  }
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(filter));
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, static_cast<GLint>(wrap));
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, static_cast<GLint>(wrap));

  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previousTexture));
  glActiveTexture(static_cast<GLenum>(previousUnit));

  width = w;
  height = h;
  internalFormat = format;
  return glGetError() == GL_NO_ERROR;
}

void Texture::release() {
  if (id && owned) glDeleteTextures(1, &id);
  id = 0;
  width = 0;
  height = 0;
  internalFormat = 0;
}

bool isTexture2D(unsigned name) {
  if (name == 0 || !glIsTexture(name)) return false;
  GLint activeUnit = GL_TEXTURE0, previous = 0;
  glGetIntegerv(GL_ACTIVE_TEXTURE, &activeUnit);
  glActiveTexture(GL_TEXTURE0);
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
  glBindTexture(GL_TEXTURE_2D, 0);
  glBindTexture(GL_TEXTURE_2D, name);
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  const bool is2D = static_cast<unsigned>(bound) == name;
  // One error is read: the refused bind's. (A host that left an error of its
  // own pending may find that one taken instead; GL cannot tell them apart.)
  if (!is2D) glGetError();
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
  glActiveTexture(static_cast<GLenum>(activeUnit));
  return is2D;
}

}  // namespace gl
