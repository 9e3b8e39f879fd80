// A 2D texture record. GL names are owned unless the texture wraps a host
// texture (owned = false), which is never deleted. Render thread only.
#pragma once

namespace gl {

struct Texture {
  unsigned id = 0;              ///< GL texture name, 0 when none
  int width = 0;                ///< pixels
  int height = 0;               ///< pixels
  unsigned internalFormat = 0;  ///< GL internal format
  bool owned = true;            ///< false for host textures, which release() leaves alone

  /// (Re)creates the texture; null `pixels` picks the upload format from
  /// `internalFormat`. Reads `pixels` tightly packed whatever pixel-store
  /// state the caller left set. Restores the caller's unit and binding and
  /// pixel-store state. False on any GL
  /// error (an error left pending by earlier calls counts too).
  bool create(int width, int height, unsigned internalFormat, unsigned filter, unsigned wrap,
              const void* pixels = nullptr, unsigned pixelFormat = 0, unsigned pixelType = 0,
              bool mipmaps = false);

  /// Deletes the GL texture (when owned) and zeroes the record.
  void release();
};

/// True when `name` is a texture of the GL_TEXTURE_2D target, as the host's
/// input must be. glIsTexture alone passes a rectangle, array or 3D texture,
/// which GL refuses to bind as 2D: the bind is tried on unit 0 and its
/// refusal (GL_INVALID_OPERATION) taken back, so no error of ours is left.
/// The active unit and unit 0's 2D binding are left as they were.
bool isTexture2D(unsigned name);

/// Pixel format and type used to allocate `internalFormat` without data.
void uploadFormatFor(unsigned internalFormat, unsigned& pixelFormat, unsigned& pixelType);

}  // namespace gl
