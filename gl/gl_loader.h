// OpenGL function loader: fills gl::functions once per process.
//
// Lookup order for every name: the context-aware lookup of the platform's GL
// binding (wglGetProcAddress on Windows, glXGetProcAddressARB of libGL on
// Linux, none on macOS), then the exports of the system GL library
// (opengl32.dll, libOpenGL.so.0 / libGL.so.1, or the OpenGL framework).
// Render thread only, with the context current.
#pragma once

namespace gl {

using ProcLookup = void* (*)(const char* name);

enum class LoadState { NotTried, Loaded, Failed };

/// Looks one entry point up; null when neither lookup knows it.
void* glProc(const char* name);

/// Loads all 69 entry points (100 with those of OpenGL 1.1, on macOS or with
/// SPY_GL_LOAD_ALL): 0 when every one was found and the context is
/// OpenGL 4.1 or later (GL_VERSION), 1 otherwise.
/// After a success later calls return 0 at once; after a failure they try again.
int loadGLFunctions();

/// The outcome of the last loadGLFunctions() call.
LoadState loadState();

/// Number of entry points in the table (69, or 100).
int loadedFunctionCount();

/// Test seams: replace the driver lookup or the library lookup (null restores
/// the platform's own). Must be called before the first load.
void setDriverLookup(ProcLookup lookup);
void setLibraryLookup(ProcLookup lookup);

/// Test seam: forgets the load outcome and empties the table.
void resetLoaderForTesting();

}  // namespace gl
