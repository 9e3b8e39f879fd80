/*
 * Moves the context between the host's fixed-function state and the plugin's, with one table of
 * switches that saving and restoring both walk. The calls go saveAndReset, then useHostScissor as
 * targets change, then restore. A second saveAndReset before the restore would record the plugin's
 * values over the host's.
 */
#include "gl/fixed_state.h"

#include "gl/gl_api.h"

namespace gl {

namespace {

// The switches the plugin wants off, with where their host values are kept.
struct Switch {
  GLenum cap;
  bool FixedState::*saved;
};

// A new switch needs a bool in FixedState and a row here; both loops then handle it.
constexpr Switch kSwitches[] = {
    {GL_SCISSOR_TEST, &FixedState::scissorTest},
    {GL_CULL_FACE, &FixedState::cullFace},
    {GL_DEPTH_TEST, &FixedState::depthTest},
    {GL_STENCIL_TEST, &FixedState::stencilTest},
    {GL_FRAMEBUFFER_SRGB, &FixedState::framebufferSrgb},
    {GL_RASTERIZER_DISCARD, &FixedState::rasterizerDiscard},
    {GL_COLOR_LOGIC_OP, &FixedState::colorLogicOp},
    {GL_SAMPLE_ALPHA_TO_COVERAGE, &FixedState::alphaToCoverage},
    {GL_SAMPLE_COVERAGE, &FixedState::sampleCoverage},
    {GL_SAMPLE_MASK, &FixedState::sampleMask},
};

}  // namespace

void FixedState::saveAndReset() {
  for (const Switch& s : kSwitches) {
    // The read must come before the disable, or the host's value is lost.
    this->*s.saved = glIsEnabled(s.cap) != 0;
    if (this->*s.saved) glDisable(s.cap);
  }
  scissorOn_ = false;
  if (glIsEnabled(GL_BLEND)) glDisable(GL_BLEND);
  glGetIntegerv(GL_COLOR_WRITEMASK, colorMask);
  // A host mask of {1, 1, 1, 0}, for instance, would leave alpha unwritten in the plugin's
  // targets.
  if (!colorMask[0] || !colorMask[1] || !colorMask[2] || !colorMask[3]) glColorMask(1, 1, 1, 1);
  // Core contexts keep one mode for both faces; some drivers answer two values.
  GLint modes[2] = {GL_FILL, GL_FILL};
  glGetIntegerv(GL_POLYGON_MODE, modes);
  polygonMode = modes[0];
  if (polygonMode != GL_FILL) glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
}

void FixedState::useHostScissor(bool on) {
  // A host that had no scissor test gets none, even when on is true.
  const bool want = on && scissorTest;
  if (want == scissorOn_) return;
  if (want) {
    glEnable(GL_SCISSOR_TEST);
  } else {
    glDisable(GL_SCISSOR_TEST);
  }
  // Remembering the state lets repeated calls return without touching GL.
  scissorOn_ = want;
}

// Enabling is enough for the switches: one that was off at the host is still off, since
// useHostScissor turns the scissor on only if the host had it.
void FixedState::restore() {
  for (const Switch& s : kSwitches) {
    if (this->*s.saved) glEnable(s.cap);
  }
  if (!colorMask[0] || !colorMask[1] || !colorMask[2] || !colorMask[3]) {
    glColorMask(colorMask[0] != 0, colorMask[1] != 0, colorMask[2] != 0, colorMask[3] != 0);
  }
  if (polygonMode != GL_FILL) glPolygonMode(GL_FRONT_AND_BACK, static_cast<GLenum>(polygonMode));
  *this = FixedState{};  // a second restore gives nothing back twice
}

}  // namespace gl
