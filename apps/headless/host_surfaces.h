// The GL side of a host: the input texture it hands to the plugin (picture in
// the first rows and columns of a possibly larger hardware texture, as hosts
// do) and the framebuffer the plugin draws into. Both hold the picture in GL's
// bottom-left orientation (its bottom row first), or, for a host that enabled
// the plugin's top-left texture orientation, its top row first: then the
// pictures go in and come out without turning their rows over. Needs a current GL context with
// the GL functions loaded (gl::loadGLFunctions).
#pragma once

#include "gl/render_target.h"
#include "headless/image_io.h"
#include "host/ffgl_types.h"

namespace headless {

class InputTexture {
 public:
  /// Creates the hardware texture (at least the picture's size) and uploads
  /// `image` in the given orientation.
  bool create(const Image& image, int hardwareWidth = 0, int hardwareHeight = 0, bool topLeft = false);
  /// Replaces the picture; same size as at create.
  void upload(const Image& image);
  void release() { texture_.release(); }
  /// The record hosts hand to plugMain.
  ffgl::FFGLTextureStruct record() const;

 private:
  gl::Texture texture_;
  int width_ = 0;
  int height_ = 0;
  bool topLeft_ = false;
};

class OutputSurface {
 public:
  bool create(int width, int height, bool topLeft = false);
  void release() { target_.release(); }
  unsigned framebuffer() const { return target_.framebuffer; }
  int width() const { return target_.texture.width; }
  int height() const { return target_.texture.height; }
  /// Reads the framebuffer back, row 0 at the top.
  Image read() const;

 private:
  gl::RenderTarget target_;
  bool topLeft_ = false;
};

/// A 4 x 4 texture of another target than GL_TEXTURE_2D (GL_TEXTURE_RECTANGLE,
/// GL_TEXTURE_2D_ARRAY or GL_TEXTURE_3D), as a host may hand one as its
/// input. Created once per target per process; 0 for any other target.
unsigned textureOfTarget(unsigned target);

/// A sampler object of the kind a host may leave bound: it minifies with
/// mipmaps, which makes any texture without them incomplete where it is
/// bound. Created once per process; 0 when the context has no samplers.
unsigned mipmapSampler();

}  // namespace headless
