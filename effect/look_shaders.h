// The full-screen passes of the camera look: "fs_down" (luma at the bloom
// size), "fs_blur" (one direction of a 9-tap Gaussian in 5 reads), "fs_cam"
// (the composite), and "fs_copy" (the input as it is, for "Mix" 0).
#pragma once

namespace spyglass {

extern const char* const downFragmentShader;
extern const char* const blurFragmentShader;
extern const char* const camFragmentShader;
extern const char* const copyFragmentShader;

}  // namespace spyglass
