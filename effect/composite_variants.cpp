#include "effect/composite_variants.h"

#include "effect/look_shaders.h"
#include "gl/common_glsl.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace spyglass {

namespace {

std::string variantSource(int kind, bool pixel, bool glitch) {
  std::string source = camFragmentShader;
  const size_t eol = source.find('\n');
  char defines[96];
  std::snprintf(defines, sizeof defines, "#define KIND %d\n#define PIXEL %d\n#define GLITCH %d\n", kind, pixel ? 1 : 0,
                glitch ? 1 : 0);
  source.insert(eol + 1, defines);
  return source;
}

}  // namespace

bool CompositeVariants::create() {
  if (!general_.build(camFragmentShader, "fs_cam")) return false;
  // Every case a look of the table can ask for.
  for (const CameraLook& look : kCameraLooks) {
    get(look.kind, look.pixelate, false);
    get(look.kind, look.pixelate, true);
  }
  return true;
}

void CompositeVariants::release() {
  general_.release();
  for (auto& k : variants_) {
    for (auto& p : k) {
      for (gl::ShaderProgram& g : p) g.release();
    }
  }
  for (auto& k : failed_) {
    for (auto& p : k) p[0] = p[1] = false;
  }
}

gl::ShaderProgram& CompositeVariants::get(LookKind look, bool pixel, bool glitch) {
  const int kind = static_cast<int>(look);
  if (kind < 0 || kind >= kLookKinds) return general_;
  gl::ShaderProgram& v = variants_[kind][pixel][glitch];
  bool& failed = failed_[kind][pixel][glitch];
  if (v.id == 0 && !failed) failed = !v.build(variantSource(kind, pixel, glitch).c_str(), "fs_cam");
  return failed ? general_ : v;
}

bool glitchCertainlyOff(float glitch, float time) {
  if (!(glitch > 0.0f)) return true;
  const float tb = std::floor(time * 9.0f), tl = std::floor(time * 3.0f);
  const float longShare = 0.3f * std::clamp((glitch - 0.3f) / 0.7f, 0.0f, 1.0f);
  return gl::hash12(tb, 7.13f) < 1.0f - 0.09f * glitch - 0.01f && gl::hash12(tl, 11.7f) < 1.0f - longShare - 0.01f;
}

}  // namespace spyglass
