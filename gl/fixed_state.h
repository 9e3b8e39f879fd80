// The fixed-function state every pass of the plugin draws with, and the
// host's values of it. A host may leave any of it set (a scissor at its own
// layer, culling, depth or stencil tests, masked colour writes, lines, ...);
// each of them would clip or blank the plugin's passes, so a frame sets them
// all once at its start and gives the host its values back at its end.
// Render thread only, with the context current.
#pragma once

namespace gl {

struct FixedState {
  // The host's values, read by saveAndReset.
  bool scissorTest = false;
  bool cullFace = false;
  bool depthTest = false;
  bool stencilTest = false;
  bool framebufferSrgb = false;
  bool rasterizerDiscard = false;
  bool colorLogicOp = false;
  bool alphaToCoverage = false;
  bool sampleCoverage = false;
  bool sampleMask = false;
  int colorMask[4] = {1, 1, 1, 1};
  int polygonMode = 0x1B02;  ///< GL_FILL

  /// Reads the host's values and sets the plugin's: every test, culling,
  /// sRGB conversion, discard, logic op and sample coverage and masks off,
  /// all colour channels written, polygons filled. Blending goes off too
  /// (a pass switches it on where it blends); it is not given back: a frame
  /// ends with blending off, as hosts expect (RenderContext::endFrame).
  void saveAndReset();
  /// Whether the host's scissor applies: on for the host's framebuffer (where
  /// the host asked for it), off for the plugin's own targets.
  void useHostScissor(bool on);
  /// Gives the host back every value saveAndReset read; then forgets them.
  void restore();

 private:
  bool scissorOn_ = false;  ///< the scissor test as the plugin left it
};

}  // namespace gl
