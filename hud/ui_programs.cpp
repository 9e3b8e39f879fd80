#include "hud/ui_programs.h"

#include "hud/ui_shaders.h"

#include <cstdio>
#include <string>

namespace hud {

bool UiPrograms::create() {
  if (!general_.build(uiFragmentShader, "fs_ui", uiVertexShader)) return false;
  for (int m = 0; m < kModes; ++m) get(m);
  return true;
}

void UiPrograms::release() {
  general_.release();
  for (int m = 0; m < kModes; ++m) {
    modes_[m].release();
    failed_[m] = false;
  }
}

gl::ShaderProgram& UiPrograms::get(int mode) {
  if (mode < 0 || mode >= kModes) return general_;
  if (modes_[mode].id == 0 && !failed_[mode]) {
    std::string source = uiFragmentShader;
    char define[32];
    std::snprintf(define, sizeof define, "#define MODE %d\n", mode);
    source.insert(source.find('\n') + 1, define);
    failed_[mode] = !modes_[mode].build(source.c_str(), "fs_ui", uiVertexShader);
  }
  return failed_[mode] ? general_ : modes_[mode];
}

}  // namespace hud
