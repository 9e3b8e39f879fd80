// The pixel-transfer state of an upload or read-back, at GL's defaults for
// the life of a scope and given back to the host afterwards. A host may leave
// row lengths, skips, alignments or a pixel buffer bound; each changes what
// glTexImage2D reads and where glReadPixels writes. Render thread only.
#pragma once

namespace gl {

class PixelStoreScope {
 public:
  /// Saves the host's pixel-store values and pixel-buffer bindings (both
  /// directions), then sets the defaults: no buffers, no row length, skips or
  /// image height, alignment 4.
  PixelStoreScope();
  /// Restores everything saved, on every way out of the scope.
  ~PixelStoreScope();
  PixelStoreScope(const PixelStoreScope&) = delete;
  PixelStoreScope& operator=(const PixelStoreScope&) = delete;

  static constexpr int kValues = 12;

 private:
  int saved_[kValues];
};

}  // namespace gl
