#include "headless/picture_decode.h"

#include "headless/image_io.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_BMP
#define STBI_ONLY_TGA
#define STBI_NO_STDIO
#if defined(__GNUC__)
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#endif
#include <stb_image.h>

#include <climits>

namespace headless {

bool pictureSize(const unsigned char* bytes, size_t size, int& width, int& height) {
  int channels = 0;
  return size > 0 && size <= INT_MAX &&
         stbi_info_from_memory(bytes, static_cast<int>(size), &width, &height, &channels) != 0;
}

bool decodePicture(const unsigned char* bytes, size_t size, Image& out, std::string& reason) {
  if (size == 0 || size > INT_MAX) {
    reason = "too large";
    return false;
  }
  int w = 0, h = 0, channels = 0;
  unsigned char* data = stbi_load_from_memory(bytes, static_cast<int>(size), &w, &h, &channels, 4);
  if (!data) {
    reason = stbi_failure_reason();
    return false;
  }
  out.width = w;
  out.height = h;
  out.rgba.assign(data, data + static_cast<size_t>(w) * h * 4);
  stbi_image_free(data);
  return true;
}

}  // namespace headless
