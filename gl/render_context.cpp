#include "gl/render_context.h"

#include "gl/gl_api.h"

namespace gl {

void RenderContext::beginFrame(unsigned hostFbo, int originX, int originY) {
  hostFramebuffer = hostFbo;
  outputX = originX;
  outputY = originY;
  maxTextureUnit = -1;
  blendEnabled = false;
  GLint activeUnit = GL_TEXTURE0;
  glGetIntegerv(GL_ACTIVE_TEXTURE, &activeUnit);
  for (int unit = 0; unit < kSamplerUnits; ++unit) {
    glActiveTexture(GL_TEXTURE0 + static_cast<unsigned>(unit));
    GLint sampler = 0;
    glGetIntegerv(GL_SAMPLER_BINDING, &sampler);
    hostSamplers[unit] = static_cast<unsigned>(sampler);
    if (sampler) glBindSampler(static_cast<unsigned>(unit), 0);
  }
  glActiveTexture(static_cast<GLenum>(activeUnit));
  fixedState.saveAndReset();
}

void RenderContext::bindTexture(int unit, unsigned texture, unsigned target) {
  if (unit < 0) return;
  glActiveTexture(GL_TEXTURE0 + static_cast<unsigned>(unit));
  glBindTexture(target, texture);
  if (target == GL_TEXTURE_2D_ARRAY) arrayUnitMask |= 1u << (static_cast<unsigned>(unit) % 32u);
  if (unit > maxTextureUnit) maxTextureUnit = unit;
}

void RenderContext::bindTarget(const RenderTarget& target) {
  glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
  fixedState.useHostScissor(false);
  glViewport(0, 0, target.texture.width, target.texture.height);
}

void RenderContext::bindOutput(int width, int height) {
  glBindFramebuffer(GL_FRAMEBUFFER, hostFramebuffer);
  fixedState.useHostScissor(true);
  glViewport(outputX, outputY, width, height);
}

void RenderContext::drawFullscreen() {
  glBindVertexArray(vertexArray);
  glDrawArrays(GL_TRIANGLES, 0, 3);
}

void RenderContext::enablePremultipliedBlend() {
  glEnable(GL_BLEND);
  glBlendEquation(GL_FUNC_ADD);
  glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  blendEnabled = true;
}

void RenderContext::disableBlend() {
  if (blendEnabled) glDisable(GL_BLEND);
  blendEnabled = false;
}

void RenderContext::endFrame() {
  glDisable(GL_BLEND);
  glBlendEquation(GL_FUNC_ADD);
  glBlendFunc(GL_ONE, GL_ZERO);
  blendEnabled = false;

  for (int unit = maxTextureUnit; unit >= 0; --unit) {
    glActiveTexture(GL_TEXTURE0 + static_cast<unsigned>(unit));
    glBindTexture(GL_TEXTURE_2D, 0);
    if (arrayUnitMask & (1u << (static_cast<unsigned>(unit) % 32u))) {
      glBindTexture(GL_TEXTURE_2D_ARRAY, 0);
    }
  }
  arrayUnitMask = 0;
  for (int unit = 0; unit < kSamplerUnits; ++unit) {
    if (hostSamplers[unit]) glBindSampler(static_cast<unsigned>(unit), hostSamplers[unit]);
    hostSamplers[unit] = 0;
  }
  glActiveTexture(GL_TEXTURE0);
  maxTextureUnit = -1;

  glUseProgram(0);
  glBindVertexArray(0);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, hostFramebuffer);
  fixedState.restore();
}

}  // namespace gl
