// The full-screen passes of the camera look: "fs_down" (luma at the bloom
// size), "fs_blur" (one direction of a 9-tap Gaussian in 5 reads), "fs_cam"
// (the composite), and "fs_copy" (the input as it is, for "Mix" 0).
#pragma once

#include "fx/frame_context.h"
#include "gl/shader_program.h"

namespace spyglass {

/// Sets a program's uInputUV, the shared GLSL's inputUV transform: the input
/// picture's place in the host's texture (its extent, its rows turned over
/// when the texture holds the picture's top row first). Program in use.
void setInputUV(gl::ShaderProgram& p, const fx::FrameContext& frame);

extern const char* const downFragmentShader;
extern const char* const blurFragmentShader;
extern const char* const camFragmentShader;
extern const char* const copyFragmentShader;

}  // namespace spyglass
