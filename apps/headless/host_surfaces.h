// The GL side of a host: the input texture it hands to the plugin (picture in
// the lower-left corner of a possibly larger hardware texture, as hosts do)
// and the framebuffer the plugin draws into. Needs a current GL context with
// the GL functions loaded (gl::loadGLFunctions).
#pragma once

#include "gl/render_target.h"
#include "headless/image_io.h"
#include "host/ffgl_types.h"

namespace headless {

class InputTexture {
 public:
  /// Creates the hardware texture (at least the picture's size) and uploads
  /// `image`, top row at the top of the texture.
  bool create(const Image& image, int hardwareWidth = 0, int hardwareHeight = 0);
  /// Replaces the picture; same size as at create.
  void upload(const Image& image);
  void release() { texture_.release(); }
  /// The record hosts hand to plugMain.
  ffgl::FFGLTextureStruct record() const;

 private:
  gl::Texture texture_;
  int width_ = 0;
  int height_ = 0;
};

class OutputSurface {
 public:
  bool create(int width, int height);
  void release() { target_.release(); }
  unsigned framebuffer() const { return target_.framebuffer; }
  int width() const { return target_.texture.width; }
  int height() const { return target_.texture.height; }
  /// Reads the framebuffer back, row 0 at the top.
  Image read() const;

 private:
  gl::RenderTarget target_;
};

/// A sampler object of the kind a host may leave bound: it minifies with
/// mipmaps, which makes any texture without them incomplete where it is
/// bound. Created once per process; 0 when the context has no samplers.
unsigned mipmapSampler();

}  // namespace headless
