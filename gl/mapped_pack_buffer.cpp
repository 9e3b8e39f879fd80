#include "gl/mapped_pack_buffer.h"

#include "gl/gl_api.h"
#include "gl/gl_errors.h"

namespace gl {

MappedPackBuffer::MappedPackBuffer(unsigned buffer, std::size_t bytes) {
  glBindBuffer(GL_PIXEL_PACK_BUFFER, buffer);
  data_ = static_cast<const std::uint8_t*>(
      glMapBufferRange(GL_PIXEL_PACK_BUFFER, 0, static_cast<GLsizeiptr>(bytes), GL_MAP_READ_BIT));
  if (!data_) clearErrors();  // the failed map's own error: not the host's to find
}

MappedPackBuffer::~MappedPackBuffer() {
  if (data_) glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
}

}  // namespace gl
