// Per-instance GL bookkeeping for one frame: the fullscreen vertex array, the
// host's framebuffer, the texture units and blending a frame used, and the
// reset of all of that before control returns to the host. Render thread only.
#pragma once

#include "gl/render_target.h"

namespace gl {

struct RenderContext {
  unsigned vertexArray = 0;      ///< empty VAO for drawFullscreen; owned by the plugin base
  unsigned hostFramebuffer = 0;  ///< the host's framebuffer for the current frame
  int maxTextureUnit = -1;       ///< highest unit bound through bindTexture since beginFrame
  unsigned arrayUnitMask = 0;    ///< bit u: an array texture was bound on unit u
  bool blendEnabled = false;     ///< blending switched on through enablePremultipliedBlend

  /// Records the host framebuffer and forgets unit and blend tracking. Binds nothing.
  void beginFrame(unsigned hostFbo);
  /// Binds `texture` to `target` on `unit`, which stays active.
  void bindTexture(int unit, unsigned texture, unsigned target);
  /// Binds the target's framebuffer with a viewport of its size.
  void bindTarget(const RenderTarget& target);
  /// Binds the host framebuffer with a viewport of (0, 0, width, height).
  void bindOutput(int width, int height);
  /// Draws the fullscreen triangle; the vertex array stays bound.
  void drawFullscreen();
  /// Premultiplied "over": ONE, ONE_MINUS_SRC_ALPHA for colour and alpha.
  void enablePremultipliedBlend();
  /// Switches blending off, but only when this context switched it on.
  void disableBlend();
  /// Resets blending, texture units, program, vertex array, array buffer and
  /// framebuffer to the state hosts expect. The viewport is left alone.
  void endFrame();
};

}  // namespace gl
