#include "headless/host_surfaces.h"

#include "gl/gl_api.h"
#include "gl/gl_loader.h"
#include "gl/pixel_store_scope.h"

#include <cstring>
#include <utility>

namespace headless {

namespace {

// GL rows run bottom-up; pictures run top-down.
std::vector<std::uint8_t> flipRows(const std::uint8_t* rgba, int width, int height) {
  const size_t stride = static_cast<size_t>(width) * 4;
  std::vector<std::uint8_t> out(stride * static_cast<size_t>(height));
  for (int y = 0; y < height; ++y) {
    std::memcpy(&out[static_cast<size_t>(height - 1 - y) * stride], rgba + static_cast<size_t>(y) * stride, stride);
  }
  return out;
}

}  // namespace

bool InputTexture::create(const Image& image, int hardwareWidth, int hardwareHeight, bool topLeft) {
  if (image.empty()) return false;
  width_ = image.width;
  height_ = image.height;
  topLeft_ = topLeft;
  const int hw = hardwareWidth > image.width ? hardwareWidth : image.width;
  const int hh = hardwareHeight > image.height ? hardwareHeight : image.height;
  if (!texture_.create(hw, hh, GL_RGBA8, GL_LINEAR, GL_CLAMP_TO_EDGE)) return false;
  upload(image);
  return glGetError() == GL_NO_ERROR;
}

void InputTexture::upload(const Image& image) {
  if (image.width != width_ || image.height != height_ || !texture_.id) return;
  std::vector<std::uint8_t> flipped;
  if (!topLeft_) flipped = flipRows(image.rgba.data(), width_, height_);
  const std::uint8_t* rows = topLeft_ ? image.rgba.data() : flipped.data();
  GLint previous = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
  glBindTexture(GL_TEXTURE_2D, texture_.id);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, rows);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
}

ffgl::FFGLTextureStruct InputTexture::record() const {
  ffgl::FFGLTextureStruct r = {};
  r.Width = static_cast<std::uint32_t>(width_);
  r.Height = static_cast<std::uint32_t>(height_);
  r.HardwareWidth = static_cast<std::uint32_t>(texture_.width);
  r.HardwareHeight = static_cast<std::uint32_t>(texture_.height);
  r.Handle = texture_.id;
  return r;
}

bool OutputSurface::create(int width, int height, bool topLeft) {
  topLeft_ = topLeft;
  return target_.create(width, height, GL_RGBA8, GL_NEAREST, GL_CLAMP_TO_EDGE);
}

Image OutputSurface::read() const {
  Image image;
  if (!target_.framebuffer) return image;
  image.width = width();
  image.height = height();
  std::vector<std::uint8_t> rows(static_cast<size_t>(image.width) * image.height * 4);
  GLint previous = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
  glBindFramebuffer(GL_FRAMEBUFFER, target_.framebuffer);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, image.width, image.height, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
  image.rgba = topLeft_ ? std::move(rows) : flipRows(rows.data(), image.width, image.height);
  return image;
}

unsigned textureOfTarget(unsigned target) {
  static GLuint made[3] = {};
  const int k = target == GL_TEXTURE_RECTANGLE ? 0 : target == GL_TEXTURE_2D_ARRAY ? 1 : target == GL_TEXTURE_3D ? 2 : -1;
  if (k < 0) return 0;
  if (!made[k]) {
    const std::vector<std::uint8_t> pixels(4 * 4 * 4 * 4, 200);
    const gl::PixelStoreScope tight;
    glGenTextures(1, &made[k]);
    glBindTexture(target, made[k]);
    if (target == GL_TEXTURE_RECTANGLE) {
      glTexImage2D(target, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    } else {
      glTexImage3D(target, 0, GL_RGBA8, 4, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    }
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glBindTexture(target, 0);
  }
  return made[k];
}

unsigned mipmapSampler() {
  static GLuint sampler = 0;
  if (!sampler) {
    using GenSamplers = void(SPY_GLAPIENTRY*)(GLsizei, GLuint*);
    using SamplerParameteri = void(SPY_GLAPIENTRY*)(GLuint, GLenum, GLint);
    const auto generate = reinterpret_cast<GenSamplers>(gl::glProc("glGenSamplers"));
    const auto set = reinterpret_cast<SamplerParameteri>(gl::glProc("glSamplerParameteri"));
    if (generate && set) {
      generate(1, &sampler);
      set(sampler, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    }
  }
  return sampler;
}

}  // namespace headless
