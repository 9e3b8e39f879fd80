// The composite ("fs_cam") compiled per case: by the look's kind, with or
// without pixelation, with or without glitch bands. All are built at set-up,
// so that no frame builds a program; a variant that does not build falls back
// to the general program.
#pragma once

#include "effect/camera_looks.h"
#include "gl/shader_program.h"

namespace spyglass {

class CompositeVariants {
 public:
  /// Builds the general program and every variant (render thread). False
  /// when the general one does not build.
  bool create();
  /// Deletes every program. Safe in any state.
  void release();
  /// The program for this case: its variant, or the general one.
  gl::ShaderProgram& get(LookKind kind, bool pixel, bool glitch);
  /// The general program, deciding everything per pixel (the reference).
  gl::ShaderProgram& general() { return general_; }

 private:
  gl::ShaderProgram general_;
  gl::ShaderProgram variants_[kLookKinds][2][2];
  bool failed_[kLookKinds][2][2] = {};
};

/// Whether this frame certainly shows no glitch band: the burst tests of the
/// composite, hash12(floor(time x 9), 7.13) >= 1 - 0.09 x glitch (short
/// bursts) and hash12(floor(time x 3), 11.7) >= 1 - 0.3 x (glitch - 0.3) / 0.7
/// (long ones, from 0.3 on), made on the CPU with a margin, so that a
/// borderline frame is still left to the GPU.
bool glitchCertainlyOff(float glitch, float time);

}  // namespace spyglass
