// stb_image_write's implementation, compiled in from Debian's header, in a
// file of its own: its JPEG writer shifts negative numbers left (defined by
// every compiler we use, but undefined in C++17), which the sanitizer build
// does not check here.
#define STB_IMAGE_WRITE_IMPLEMENTATION
#if defined(__GNUC__)
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#endif
#include <stb_image_write.h>
