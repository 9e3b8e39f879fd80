#include "headless/host_gl_state.h"

#include "gl/gl_api.h"

namespace headless {

namespace {

const GLenum kPixelStore[] = {GL_UNPACK_ROW_LENGTH, GL_UNPACK_SKIP_ROWS, GL_UNPACK_SKIP_PIXELS, GL_UNPACK_ALIGNMENT,
                              GL_UNPACK_IMAGE_HEIGHT, GL_PACK_ROW_LENGTH, GL_PACK_SKIP_ROWS, GL_PACK_SKIP_PIXELS,
                              GL_PACK_ALIGNMENT, GL_PACK_IMAGE_HEIGHT};

const GLenum kSwitches[] = {GL_SCISSOR_TEST, GL_CULL_FACE, GL_DEPTH_TEST, GL_STENCIL_TEST, GL_FRAMEBUFFER_SRGB,
                            GL_RASTERIZER_DISCARD, GL_COLOR_LOGIC_OP, GL_SAMPLE_ALPHA_TO_COVERAGE,
                            GL_SAMPLE_COVERAGE, GL_SAMPLE_MASK};

}  // namespace

std::vector<int> hostStateSnapshot() {
  std::vector<int> v;
  // Several values for the names that have them (viewport, scissor box, colour
  // mask; the polygon mode is one value on some drivers, two on others).
  auto get = [&v](GLenum name, int count = 1) {
    GLint values[4] = {-1, -1, -1, -1};
    glGetIntegerv(name, values);
    v.insert(v.end(), values, values + count);
  };
  for (GLenum name : kPixelStore) get(name);
  get(GL_PIXEL_UNPACK_BUFFER_BINDING);
  get(GL_PIXEL_PACK_BUFFER_BINDING);
  get(GL_FRAMEBUFFER_BINDING);
  get(GL_VIEWPORT, 4);
  GLint active = 0;
  glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
  for (GLuint unit = 0; unit < 4; ++unit) {
    glActiveTexture(GL_TEXTURE0 + unit);
    get(GL_SAMPLER_BINDING);
  }
  glActiveTexture(static_cast<GLenum>(active));
  for (GLenum cap : kSwitches) v.push_back(glIsEnabled(cap));
  for (GLenum name : {GL_CULL_FACE_MODE, GL_FRONT_FACE, GL_DEPTH_FUNC, GL_STENCIL_FUNC, GL_LOGIC_OP_MODE}) get(name);
  get(GL_SCISSOR_BOX, 4);
  get(GL_COLOR_WRITEMASK, 4);
  get(GL_POLYGON_MODE);
  return v;
}

void resetHostState() {
  for (GLuint unit = 0; unit < 4; ++unit) glBindSampler(unit, 0);
  glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
  glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  for (GLenum name : kPixelStore) {
    glPixelStorei(name, name == GL_UNPACK_ALIGNMENT || name == GL_PACK_ALIGNMENT ? 4 : 0);
  }
  for (GLenum cap : kSwitches) glDisable(cap);
  glDisable(GL_BLEND);
  glBlendEquation(GL_FUNC_ADD);
  glBlendFunc(GL_ONE, GL_ZERO);
  glColorMask(1, 1, 1, 1);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
}

}  // namespace headless
