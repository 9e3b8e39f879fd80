// Pictures the tools read, decoded from memory: PNG, JPEG, BMP and TGA. The
// tools keep a copy of stb_image of their own (static, all four formats), so
// that the plugin's copy stays as small as the plugin needs (PNG and JPEG).
#pragma once

#include <cstddef>
#include <string>

namespace headless {

struct Image;

/// The picture's size, without decoding it; false when the bytes are no
/// picture of the four formats.
bool pictureSize(const unsigned char* bytes, size_t size, int& width, int& height);
/// Decodes the bytes into RGBA8 (row 0 the top); false with stb's reason.
bool decodePicture(const unsigned char* bytes, size_t size, Image& out, std::string& reason);

}  // namespace headless
