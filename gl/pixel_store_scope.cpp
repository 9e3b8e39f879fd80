#include "gl/pixel_store_scope.h"

#include "gl/gl_api.h"

namespace gl {

namespace {

// The pixel-store values and their defaults; the two buffer bindings follow.
struct StoreValue {
  GLenum name;
  GLint standard;
};
constexpr StoreValue kStore[] = {
    {GL_UNPACK_ROW_LENGTH, 0}, {GL_UNPACK_SKIP_PIXELS, 0}, {GL_UNPACK_SKIP_ROWS, 0},
    {GL_UNPACK_IMAGE_HEIGHT, 0}, {GL_UNPACK_ALIGNMENT, 4}, {GL_PACK_ROW_LENGTH, 0},
    {GL_PACK_SKIP_PIXELS, 0},   {GL_PACK_SKIP_ROWS, 0},    {GL_PACK_IMAGE_HEIGHT, 0},
    {GL_PACK_ALIGNMENT, 4},
};
constexpr int kStoreCount = static_cast<int>(sizeof kStore / sizeof kStore[0]);
static_assert(kStoreCount + 2 == PixelStoreScope::kValues, "ten values and two bindings");

}  // namespace

PixelStoreScope::PixelStoreScope() {
  for (int i = 0; i < kStoreCount; ++i) {
    saved_[i] = kStore[i].standard;
    glGetIntegerv(kStore[i].name, &saved_[i]);
    if (saved_[i] != kStore[i].standard) glPixelStorei(kStore[i].name, kStore[i].standard);
  }
  saved_[kStoreCount] = 0;
  saved_[kStoreCount + 1] = 0;
  glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &saved_[kStoreCount]);
  glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &saved_[kStoreCount + 1]);
  if (saved_[kStoreCount]) glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
  if (saved_[kStoreCount + 1]) glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
}

PixelStoreScope::~PixelStoreScope() {
  for (int i = 0; i < kStoreCount; ++i) glPixelStorei(kStore[i].name, saved_[i]);
  glBindBuffer(GL_PIXEL_UNPACK_BUFFER, static_cast<GLuint>(saved_[kStoreCount]));
  glBindBuffer(GL_PIXEL_PACK_BUFFER, static_cast<GLuint>(saved_[kStoreCount + 1]));
}

}  // namespace gl
