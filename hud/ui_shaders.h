// GLSL sources of the HUD: the vertex shader shared by "fs_ui" and "fs_text",
// and the "fs_ui" fragment shader with its fourteen shapes.
#pragma once

namespace hud {

/// Vertex shader for HUD quads: aPosUV, aA, aB at locations 0..2; uViewport.
extern const char* const uiVertexShader;
/// "fs_ui": the procedural shapes, premultiplied output. Includes the common library.
extern const char* const uiFragmentShader;

}  // namespace hud
