// stb_image's implementation, compiled into the library from Debian's header
// (so the plugin needs no stb library at run time): PNG and JPEG decoding from
// memory only.
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
// No thread-local variables: a plugin library with its own TLS block is a
// liability when hosts unload it (and nothing here needs per-thread failure
// reasons: atlases are decoded on the render thread).
#define STBI_NO_THREAD_LOCALS
#if defined(__GNUC__)
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#endif
#include <stb_image.h>
