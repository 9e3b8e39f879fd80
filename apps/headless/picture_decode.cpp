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
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"  // MinGW's GCC on stb's context set-up
#endif
#include <stb_image.h>

#include <algorithm>
#include <climits>
#include <cstring>

namespace headless {

namespace {

// [SECTION] what stb_image 2.27 (Debian's) does not check itself
//
// It trusts a JPEG's tables: Huffman code counts adding up to more than 256
// symbols write past its size list, a scan with a Huffman table that was
// never defined reads past its code limits, and one whose quantisation table
// was never defined reads memory nobody set. (Its sums of coefficients may
// overflow an int in a corrupt file: this file is built with wrapping
// arithmetic, so that they only give wrong pixels.) The
// JPEG's segments are walked first and such a file is refused as corrupt.
bool jpegTablesSound(const unsigned char* b, size_t n) {
  // stb takes any run of 0xFF before the start marker.
  size_t p = 0;
  while (p < n && b[p] == 0xFF) ++p;
  if (p == 0 || p >= n || b[p] != 0xD8) return true;  // not a JPEG: not ours to judge
  ++p;
  bool defined[2][4] = {};  // Huffman tables by class (DC, AC) and id
  bool quantised[4] = {};    // quantisation tables by id
  unsigned frameIds[4] = {}, frameTables[4] = {};  // the frame's components: id and quantisation table
  size_t frameComponents = 0;
  bool progressive = false;
  while (p + 4 <= n) {
    // Bytes between segments are skipped, as stb skips them.
    if (b[p] != 0xFF || b[p + 1] == 0xFF || b[p + 1] == 0x00) {
      ++p;
      continue;
    }
    const unsigned marker = b[p + 1];
    if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      p += 2;
      continue;
    }
    if (marker == 0xD9) return true;  // the end
    const size_t length = (static_cast<size_t>(b[p + 2]) << 8) | b[p + 3];
    if (marker == 0xC4) {
      // Huffman tables: class and id, 16 counts, the symbols. stb reads a
      // segment cut short by the file's end as if zeros followed.
      auto at = [&](size_t i) -> unsigned { return i < n ? b[i] : 0u; };
      const size_t end = p + 2 + length;
      for (size_t q = p + 4; q < end && q < n;) {
        if ((b[q] >> 4) <= 1 && (b[q] & 15) <= 3) defined[b[q] >> 4][b[q] & 15] = true;
        size_t symbols = 0;
        for (size_t i = 1; i <= 16; ++i) symbols += at(q + i);
        if (symbols > 256) return false;
        q += 17 + symbols;
      }
    }
    if (length < 2 || p + 2 + length > n) return true;  // stb reports a broken segment itself
    if (marker == 0xC2) progressive = true;
    if (marker == 0xDB) {  // quantisation tables: precision and id, 64 or 128 bytes
      for (size_t q = p + 4; q < p + 2 + length;) {
        if ((b[q] & 15) <= 3) quantised[b[q] & 15] = true;
        q += (b[q] >> 4) ? 129 : 65;
      }
    }
    if (marker >= 0xC0 && marker <= 0xC2 && length >= 8) {  // a frame: its components' tables
      frameComponents = std::min<size_t>(b[p + 9], 4);
      for (size_t c = 0; c < frameComponents && p + 12 + 3 * c < p + 2 + length; ++c) {
        frameIds[c] = b[p + 10 + 3 * c];
        frameTables[c] = b[p + 12 + 3 * c];
      }
    }
    if (marker == 0xDA && length >= 3) {
      // stb decodes a scan with a table nobody defined by reading past its
      // code limits: every table the scan needs must have come before it
      // (a progressive scan needs DC tables when it starts at 0, else AC).
      const size_t components = b[p + 4];
      if (length != 6 + 2 * components) return true;  // stb refuses it
      const unsigned start = b[p + 5 + 2 * components];
      for (size_t c = 0; c < components; ++c) {
        // stb decodes with the component's quantisation table whether or
        // not one was defined: a scan before its table reads memory never set.
        for (size_t f = 0; f < frameComponents; ++f) {
          if (frameIds[f] == b[p + 5 + 2 * c] && frameTables[f] <= 3 && !quantised[frameTables[f]]) return false;
        }
        const unsigned tables = b[p + 6 + 2 * c];
        const bool dc = !progressive || start == 0, ac = !progressive || start > 0;
        if ((tables >> 4) <= 3 && dc && !defined[0][tables >> 4]) return false;
        if ((tables & 15) <= 3 && ac && !defined[1][tables & 15]) return false;
      }
    }
    p += 2 + length;
    if (marker == 0xDA) {
      // A scan's coded data runs to the next marker (a progressive JPEG
      // defines tables between its scans).
      while (p + 1 < n && !(b[p] == 0xFF && b[p + 1] != 0x00 && !(b[p + 1] >= 0xD0 && b[p + 1] <= 0xD7))) ++p;
    }
  }
  return true;
}

// stb grows its buffer for a PNG's image data to whatever length a chunk
// claims, before it reads the chunk: a few hundred bytes can ask for
// gigabytes. A chunk that runs past the file's end is refused as corrupt.
bool pngChunksSound(const unsigned char* b, size_t n) {
  static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (n < 8 || std::memcmp(b, signature, 8) != 0) return true;  // not a PNG
  // A chunk whose length and type are in the file counts, even where its
  // check sum is cut off (stb reads zeros past the end).
  bool imageData = false;  // an IDAT chunk with bytes has come
  for (size_t p = 8; p + 8 <= n;) {
    const size_t length = (static_cast<size_t>(b[p]) << 24) | (static_cast<size_t>(b[p + 1]) << 16) |
                          (static_cast<size_t>(b[p + 2]) << 8) | b[p + 3];
    if (length > n - p - 8) return false;
    if (std::memcmp(b + p + 4, "IEND", 4) == 0) return true;
    // stb copies an empty first IDAT into a buffer it has not made yet (null).
    if (std::memcmp(b + p + 4, "IDAT", 4) == 0) {
      if (length == 0 && !imageData) return false;
      imageData = imageData || length > 0;
    }
    p += 12 + length;
  }
  return true;
}

bool soundForStb(const unsigned char* b, size_t n) { return jpegTablesSound(b, n) && pngChunksSound(b, n); }

}  // namespace

bool pictureSize(const unsigned char* bytes, size_t size, int& width, int& height) {
  int channels = 0;
  return size > 0 && size <= INT_MAX && soundForStb(bytes, size) &&
         stbi_info_from_memory(bytes, static_cast<int>(size), &width, &height, &channels) != 0;
}

bool decodePicture(const unsigned char* bytes, size_t size, Image& out, std::string& reason) {
  if (size == 0 || size > INT_MAX) {
    reason = "too large";
    return false;
  }
  if (!soundForStb(bytes, size)) {
    reason = "the file is corrupt (a table or chunk past its limits)";
    return false;
  }
  int w = 0, h = 0, channels = 0;
  unsigned char* data = stbi_load_from_memory(bytes, static_cast<int>(size), &w, &h, &channels, 4);
  if (!data) {
    reason = stbi_failure_reason();
    return false;
  }
  if (w <= 0 || h <= 0 || w > kMaxPictureSide || h > kMaxPictureSide) {  // a BMP may say height 0
    stbi_image_free(data);
    reason = "the picture is " + std::to_string(w) + " x " + std::to_string(h);
    return false;
  }
  out.width = w;
  out.height = h;
  out.rgba.assign(data, data + static_cast<size_t>(w) * h * 4);
  stbi_image_free(data);
  return true;
}

}  // namespace headless
