// GL errors are sticky and shared with the host: an error the host left
// pending must not be taken for one of ours.
#pragma once

namespace gl {

/// Reads and drops every pending GL error (32 at most: a lost context may
/// report one forever). Returns the first, or 0 (GL_NO_ERROR) when none was
/// pending. Call it before a step whose success is judged by glGetError.
unsigned clearErrors();

}  // namespace gl
