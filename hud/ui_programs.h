// "fs_ui" as one program per shape, so that a pixel pays only for its own
// shape's code (software GL and some GPUs run every branch of the general
// program). All are built at set-up, so that frames never build one; a shape
// whose program does not build falls back to the general program.
#pragma once

#include "gl/shader_program.h"
#include "hud/hud_vertex.h"

namespace hud {

class UiPrograms {
 public:
  static constexpr int kModes = 14;

  /// Builds the general program and one per shape (render thread). False when
  /// the general one does not build.
  bool create();
  /// Deletes every program. Safe in any state.
  void release();
  /// The program drawing `mode` (the general one for an unknown mode).
  gl::ShaderProgram& get(int mode);
  gl::ShaderProgram& general() { return general_; }

 private:
  gl::ShaderProgram general_;
  gl::ShaderProgram modes_[kModes];
  bool failed_[kModes] = {};
};

/// The shape of the quad whose first vertex is `v`.
inline int modeOf(const HudVertex& v) { return static_cast<int>(v.a[0] + 0.5f); }

}  // namespace hud
