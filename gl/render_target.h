// A framebuffer with one colour texture, re-created only when its size or
// format changes. Render thread only, context current.
#pragma once

#include "gl/texture.h"

namespace gl {

struct RenderTarget {
  unsigned framebuffer = 0;  ///< GL framebuffer name, 0 when none
  Texture texture;           ///< colour attachment 0

  /// (Re)creates the target cleared to transparent black. On failure the
  /// target is empty. The caller's framebuffer binding is always restored.
  bool create(int width, int height, unsigned internalFormat, unsigned filter, unsigned wrap);

  /// Re-creates when empty or when size or format differ (filter and wrap are
  /// not compared). True when it re-created, whether or not that succeeded.
  bool ensure(int width, int height, unsigned internalFormat, unsigned filter, unsigned wrap);

  /// Deletes framebuffer and texture. Safe in any state.
  void release();
};

}  // namespace gl
