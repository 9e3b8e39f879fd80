// A pixel-pack buffer mapped for reading for the life of a scope: unmapped on
// every way out, an exception of the reader included, so that the buffer can
// be mapped, written and deleted again. Render thread only.
#pragma once

#include <cstddef>
#include <cstdint>

namespace gl {

class MappedPackBuffer {
 public:
  /// Binds `buffer` as the pixel-pack buffer (it stays bound: use inside a
  /// PixelStoreScope, which gives the host's binding back) and maps its first
  /// `bytes`. A mapping that fails leaves data() null and no GL error.
  MappedPackBuffer(unsigned buffer, std::size_t bytes);
  ~MappedPackBuffer();
  MappedPackBuffer(const MappedPackBuffer&) = delete;
  MappedPackBuffer& operator=(const MappedPackBuffer&) = delete;

  /// The mapped bytes, or null.
  const std::uint8_t* data() const { return data_; }

 private:
  const std::uint8_t* data_ = nullptr;
};

}  // namespace gl
