// Per-instance GL bookkeeping for one frame: the fullscreen vertex array, the
// host's framebuffer, the texture units and blending a frame used, and the
// reset of all of that before control returns to the host. Render thread only.
#pragma once

#include "gl/fixed_state.h"
#include "gl/render_target.h"

namespace gl {

struct RenderContext {
  unsigned vertexArray = 0;      ///< empty VAO for drawFullscreen; owned by the plugin base
  unsigned hostFramebuffer = 0;  ///< the host's framebuffer for the current frame
  int maxTextureUnit = -1;       ///< highest unit bound through bindTexture since beginFrame
  unsigned arrayUnitMask = 0;    ///< bit u: an array texture was bound on unit u
  bool blendEnabled = false;     ///< blending switched on through enablePremultipliedBlend
  int outputX = 0, outputY = 0;  ///< pixels: the origin of the host's viewport, where the output goes

  /// Units whose sampler objects the frame sets aside: every unit the plugin samples from.
  static constexpr int kSamplerUnits = 4;
  unsigned hostSamplers[kSamplerUnits] = {};  ///< the host's sampler per unit, given back at endFrame
  FixedState fixedState;                       ///< the host's tests, culling, masks; given back at endFrame

  /// Records the host framebuffer and the output's origin, forgets unit and
  /// blend tracking, unbinds the host's sampler objects from the units the
  /// plugin uses (a sampler would override every texture's own filtering) and
  /// sets the fixed state the passes draw with.
  void beginFrame(unsigned hostFbo, int originX = 0, int originY = 0);
  /// Binds `texture` to `target` on `unit`, which stays active.
  void bindTexture(int unit, unsigned texture, unsigned target);
  /// Binds the target's framebuffer with a viewport of its size, unscissored.
  void bindTarget(const RenderTarget& target);
  /// Binds the host framebuffer with a viewport of (outputX, outputY, width,
  /// height), under the host's scissor when it had one on.
  void bindOutput(int width, int height);
  /// Draws the fullscreen triangle; the vertex array stays bound.
  void drawFullscreen();
  /// Premultiplied "over": ONE, ONE_MINUS_SRC_ALPHA for colour and alpha.
  void enablePremultipliedBlend();
  /// Switches blending off, but only when this context switched it on.
  void disableBlend();
  /// Resets blending, texture units, program, vertex array, array buffer and
  /// framebuffer to the state hosts expect and gives the host's sampler
  /// objects and fixed state back. The viewport is left alone.
  void endFrame();
};

}  // namespace gl
