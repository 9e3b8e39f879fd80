// RGBA8 pictures in memory, rows top-down, and their PNG files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace headless {

struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;  ///< width * height * 4 bytes, row 0 at the top

  bool empty() const { return width <= 0 || height <= 0; }
  const std::uint8_t* pixel(int x, int y) const { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
};

/// The largest width or height of a picture the tools read or make.
constexpr int kMaxPictureSide = 8192;

/// Decodes a PNG, JPEG, BMP or TGA file into RGBA8, turned upright by a
/// JPEG's EXIF orientation. False when the file cannot be read, is a folder,
/// is no such picture or is larger than kMaxPictureSide on a side; then
/// `error` (when given) says which.
bool loadImage(const std::string& path, Image& out, std::string* error = nullptr);
/// The EXIF orientation (1 to 8) a JPEG file's bytes carry; 1 when none.
int exifOrientation(const unsigned char* bytes, size_t size);
/// `image` turned upright from EXIF orientation `orientation` (2 to 8 mirror
/// and/or rotate; 1 and anything else leave it as it is).
Image oriented(const Image& image, int orientation);
/// The same, in place.
void applyOrientation(Image& image, int orientation);

/// Writes RGBA8 as PNG: encoded whole, written under a temporary name and
/// renamed over `path` only once every byte is on disk. False with the
/// system's reason in `error` (when given); `path` is then as it was.
bool savePng(const std::string& path, const Image& image, std::string* error = nullptr);
/// Writes RGB8 as JPEG at `quality` (1 to 100), alpha dropped, as savePng does.
bool saveJpeg(const std::string& path, const Image& image, int quality, std::string* error = nullptr);
/// Resamples to width x height by averaging the source pixels each target pixel covers.
Image resizeArea(const Image& image, int width, int height);
/// A colour-bar and gradient test card of the given size.
Image testPattern(int width, int height);
/// A picture of one colour.
Image solidImage(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b,
                 std::uint8_t a = 255);

}  // namespace headless
