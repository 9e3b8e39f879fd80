#include "headless/image_io.h"

#include "headless/file_commit.h"
#include "headless/picture_decode.h"

#include <stb_image_write.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace headless {

bool loadImage(const std::string& path, Image& out, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) return fail(path + " is a folder, not a picture");
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return fail("cannot read " + path + ": " + std::strerror(errno));
  std::vector<unsigned char> bytes;
  unsigned char chunk[65536];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
  const bool readError = std::ferror(file) != 0;
  std::fclose(file);
  if (readError) return fail("cannot read " + path);
  if (bytes.empty()) return fail(path + " is empty, not a picture");
  int w = 0, h = 0;
  if (!pictureSize(bytes.data(), bytes.size(), w, h)) {
    return fail(path + " is not a picture this tool reads (PNG, JPEG, BMP, TGA)");
  }
  // A BMP stored top-down says a negative height, which stb's size leaves so.
  w = std::abs(w);
  h = std::abs(h);
  if (w == 0 || h == 0 || w > kMaxPictureSide || h > kMaxPictureSide) {
    return fail(path + " is " + std::to_string(w) + " x " + std::to_string(h) + "; pictures may be at most " +
                std::to_string(kMaxPictureSide) + " pixels on a side");
  }
  std::string reason;
  if (!decodePicture(bytes.data(), bytes.size(), out, reason)) return fail("cannot decode " + path + ": " + reason);
  applyOrientation(out, exifOrientation(bytes.data(), bytes.size()));
  return true;
}

int exifOrientation(const unsigned char* b, size_t n) {
  if (n < 4 || b[0] != 0xFF || b[1] != 0xD8) return 1;  // not a JPEG
  size_t p = 2;
  while (p + 4 <= n && b[p] == 0xFF) {
    const unsigned marker = b[p + 1];
    const size_t length = (static_cast<size_t>(b[p + 2]) << 8) | b[p + 3];
    if (marker == 0xDA || length < 2 || p + 2 + length > n) return 1;  // image data, or a broken segment
    const unsigned char* seg = b + p + 4;
    const size_t segLen = length - 2;
    if (marker == 0xE1 && segLen >= 14 && std::memcmp(seg, "Exif\0\0", 6) == 0) {
      const unsigned char* t = seg + 6;  // the TIFF header
      const size_t tl = segLen - 6;
      const bool little = t[0] == 'I' && t[1] == 'I';
      if (!little && !(t[0] == 'M' && t[1] == 'M')) return 1;
      auto u16 = [&](size_t at) -> unsigned {
        return little ? t[at] | (t[at + 1] << 8) : (t[at] << 8) | t[at + 1];
      };
      auto u32 = [&](size_t at) -> size_t {
        return little ? static_cast<size_t>(u16(at)) | (static_cast<size_t>(u16(at + 2)) << 16)
                      : (static_cast<size_t>(u16(at)) << 16) | u16(at + 2);
      };
      const size_t ifd = u32(4);
      if (ifd + 2 > tl) return 1;
      const unsigned entries = u16(ifd);
      for (unsigned e = 0; e < entries; ++e) {
        const size_t at = ifd + 2 + 12 * static_cast<size_t>(e);
        if (at + 12 > tl) return 1;
        if (u16(at) == 0x0112) {  // Orientation, a SHORT
          const unsigned v = u16(at + 8);
          return v >= 1 && v <= 8 ? static_cast<int>(v) : 1;
        }
      }
      return 1;
    }
    p += 2 + length;
  }
  return 1;
}

void applyOrientation(Image& image, int orientation) {
  if (orientation >= 2 && orientation <= 8) image = oriented(image, orientation);
}

Image oriented(const Image& image, int orientation) {
  if (orientation < 2 || orientation > 8 || image.empty()) return image;
  // Where the upright picture's pixel (x, y) comes from in the stored one.
  const bool swap = orientation >= 5;
  const int W = swap ? image.height : image.width, H = swap ? image.width : image.height;
  Image out;
  out.width = W;
  out.height = H;
  out.rgba.resize(image.rgba.size());
  const int w = image.width, h = image.height;
  for (int y = 0; y < H; ++y) {
    for (int x = 0; x < W; ++x) {
      int sx = x, sy = y;
      switch (orientation) {
        case 2: sx = w - 1 - x; break;                       // mirrored
        case 3: sx = w - 1 - x; sy = h - 1 - y; break;       // turned 180
        case 4: sy = h - 1 - y; break;                       // mirrored upside down
        case 5: sx = y; sy = x; break;                       // transposed
        case 6: sx = y; sy = h - 1 - x; break;               // stored turned 90 counterclockwise
        case 7: sx = w - 1 - y; sy = h - 1 - x; break;       // transversed
        case 8: sx = w - 1 - y; sy = x; break;               // stored turned 90 clockwise
      }
      std::memcpy(&out.rgba[(static_cast<size_t>(y) * W + x) * 4], &image.rgba[(static_cast<size_t>(sy) * w + sx) * 4], 4);
    }
  }
  return out;
}

namespace {

void appendBytes(void* context, void* data, int size) {
  auto* bytes = static_cast<std::vector<unsigned char>*>(context);
  bytes->insert(bytes->end(), static_cast<unsigned char*>(data), static_cast<unsigned char*>(data) + size);
}

bool saveEncoded(const std::string& path, bool encoded, const std::vector<unsigned char>& bytes, std::string* error) {
  std::string why;
  if (!encoded) why = "the picture could not be encoded";
  if (encoded && writeFileWhole(path, bytes.data(), bytes.size(), why)) return true;
  if (error) *error = why;
  return false;
}

}  // namespace

bool savePng(const std::string& path, const Image& image, std::string* error) {
  std::vector<unsigned char> bytes;
  const bool encoded = !image.empty() && stbi_write_png_to_func(appendBytes, &bytes, image.width, image.height, 4,
                                                                image.rgba.data(), image.width * 4) != 0;
  return saveEncoded(path, encoded, bytes, error);
}

bool saveJpeg(const std::string& path, const Image& image, int quality, std::string* error) {
  std::vector<unsigned char> bytes;
  const bool encoded = !image.empty() && stbi_write_jpg_to_func(appendBytes, &bytes, image.width, image.height, 4,
                                                                image.rgba.data(), quality) != 0;
  return saveEncoded(path, encoded, bytes, error);
}

Image resizeArea(const Image& image, int width, int height) {
  Image out;
  if (image.empty() || width <= 0 || height <= 0) return out;
  out.width = width;
  out.height = height;
  out.rgba.resize(static_cast<size_t>(width) * height * 4);
  const double sx = static_cast<double>(image.width) / width;
  const double sy = static_cast<double>(image.height) / height;
  for (int y = 0; y < height; ++y) {
    const double y0 = y * sy, y1 = (y + 1) * sy;
    for (int x = 0; x < width; ++x) {
      const double x0 = x * sx, x1 = (x + 1) * sx;
      double sum[4] = {0, 0, 0, 0}, area = 0.0;
      for (int iy = static_cast<int>(y0); iy < image.height && iy < y1; ++iy) {
        const double wy = std::min<double>(iy + 1, y1) - std::max<double>(iy, y0);
        for (int ix = static_cast<int>(x0); ix < image.width && ix < x1; ++ix) {
          const double w = wy * (std::min<double>(ix + 1, x1) - std::max<double>(ix, x0));
          if (w <= 0.0) continue;
          const std::uint8_t* p = image.pixel(ix, iy);
          for (int c = 0; c < 4; ++c) sum[c] += w * p[c];
          area += w;
        }
      }
      std::uint8_t* q = &out.rgba[(static_cast<size_t>(y) * width + x) * 4];
      for (int c = 0; c < 4; ++c) q[c] = static_cast<std::uint8_t>(area > 0.0 ? sum[c] / area + 0.5 : 0.0);
    }
  }
  return out;
}

Image testPattern(int width, int height) {
  static const std::uint8_t bars[8][3] = {{235, 235, 235}, {235, 235, 16}, {16, 235, 235},
                                          {16, 235, 16},   {235, 16, 235}, {235, 16, 16},
                                          {16, 16, 235},   {16, 16, 16}};
  Image image;
  image.width = width;
  image.height = height;
  image.rgba.resize(static_cast<size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = &image.rgba[(static_cast<size_t>(y) * width + x) * 4];
      if (y < height * 2 / 3) {
        const std::uint8_t* c = bars[x * 8 / width];
        p[0] = c[0];
        p[1] = c[1];
        p[2] = c[2];
      } else {
        const auto v = static_cast<std::uint8_t>(x * 255 / (width > 1 ? width - 1 : 1));
        p[0] = p[1] = p[2] = v;
      }
      p[3] = 255;
    }
  }
  return image;
}

Image solidImage(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b,
                 std::uint8_t a) {
  Image image;
  image.width = width;
  image.height = height;
  image.rgba.resize(static_cast<size_t>(width) * height * 4);
  for (size_t i = 0; i < image.rgba.size(); i += 4) {
    image.rgba[i] = r;
    image.rgba[i + 1] = g;
    image.rgba[i + 2] = b;
    image.rgba[i + 3] = a;
  }
  return image;
}

}  // namespace headless
