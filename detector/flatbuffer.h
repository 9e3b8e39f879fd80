// A bounds-checked reader for the FlatBuffers binary format: tables with
// vtables, vectors, strings, nested tables. Every access checks the buffer's
// end, so a malformed file yields invalid handles, never a read past the end.
// Reads are little-endian and alignment-free.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace detector {
namespace fb {

struct Buffer {
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;

  bool fits(std::size_t pos, std::size_t bytes) const { return pos <= size && bytes <= size - pos; }
  template <typename T>
  bool read(std::size_t pos, T& out) const {
    if (!fits(pos, sizeof(T))) return false;
    std::memcpy(&out, data + pos, sizeof(T));
    return true;
  }
  /// Follows the 32-bit unsigned offset stored at `pos`; false when it leaves the buffer.
  bool follow(std::size_t pos, std::size_t& target) const {
    std::uint32_t offset = 0;
    if (!read(pos, offset)) return false;
    target = pos + offset;
    return target < size;
  }
};

class Table;

/// A vector of scalars or of offsets to tables.
class Vector {
 public:
  Vector() = default;
  Vector(const Buffer* buffer, std::size_t first, std::uint32_t count)
      : buffer_(buffer), first_(first), count_(count) {}

  bool valid() const { return buffer_ != nullptr; }
  std::uint32_t size() const { return count_; }
  /// Scalar element i (element size = sizeof(T)); `fallback` when out of range.
  template <typename T>
  T scalar(std::uint32_t i, T fallback = T()) const {
    T v = fallback;
    if (!buffer_ || i >= count_ || !buffer_->read(first_ + static_cast<std::size_t>(i) * sizeof(T), v)) return fallback;
    return v;
  }
  /// Table element i of a vector of tables.
  Table table(std::uint32_t i) const;
  /// Raw bytes of a vector of ubyte.
  const std::uint8_t* bytes() const { return buffer_ ? buffer_->data + first_ : nullptr; }

 private:
  const Buffer* buffer_ = nullptr;
  std::size_t first_ = 0;
  std::uint32_t count_ = 0;
};

class Table {
 public:
  Table() = default;
  /// The table that starts at byte `start`; invalid when its vtable leaves the buffer.
  static Table at(const Buffer* buffer, std::size_t start) {
    Table t;
    std::int32_t back = 0;
    if (!buffer || !buffer->read(start, back)) return t;
    const long long vtable = static_cast<long long>(start) - back;
    std::uint16_t vlen = 0, tlen = 0;
    if (vtable < 0 || !buffer->read(static_cast<std::size_t>(vtable), vlen) ||
        !buffer->read(static_cast<std::size_t>(vtable) + 2, tlen) || vlen < 4 ||
        !buffer->fits(static_cast<std::size_t>(vtable), vlen) || !buffer->fits(start, tlen)) {
      return t;
    }
    t.buffer_ = buffer;
    t.start_ = start;
    t.vtable_ = static_cast<std::size_t>(vtable);
    t.vtableBytes_ = vlen;
    t.tableBytes_ = tlen;
    return t;
  }
  /// The root table of a whole buffer.
  static Table root(const Buffer* buffer) {
    std::size_t start = 0;
    if (!buffer || !buffer->follow(0, start)) return Table();
    return at(buffer, start);
  }

  bool valid() const { return buffer_ != nullptr; }

  /// Position of field `id`'s value, or 0 when absent.
  std::size_t fieldPos(int id) const {
    if (!buffer_ || id < 0) return 0;
    const std::size_t entry = 4 + 2 * static_cast<std::size_t>(id);
    if (entry + 2 > vtableBytes_) return 0;
    std::uint16_t offset = 0;
    if (!buffer_->read(vtable_ + entry, offset) || offset == 0 || offset >= tableBytes_) return 0;
    return start_ + offset;
  }
  bool has(int id) const { return fieldPos(id) != 0; }

  template <typename T>
  T scalar(int id, T fallback) const {
    const std::size_t pos = fieldPos(id);
    T v = fallback;
    if (!pos || !buffer_->read(pos, v)) return fallback;
    return v;
  }

  Table table(int id) const {
    const std::size_t pos = fieldPos(id);
    std::size_t target = 0;
    if (!pos || !buffer_->follow(pos, target)) return Table();
    return at(buffer_, target);
  }

  /// Vector of elements of `elementSize` bytes (4 for offsets).
  Vector vector(int id, std::size_t elementSize) const {
    const std::size_t pos = fieldPos(id);
    std::size_t target = 0;
    std::uint32_t count = 0;
    if (!pos || !buffer_->follow(pos, target) || !buffer_->read(target, count)) return Vector();
    if (elementSize && count > (buffer_->size - target - 4) / elementSize) return Vector();
    return Vector(buffer_, target + 4, count);
  }

  std::string string(int id) const {
    const Vector v = vector(id, 1);
    if (!v.valid()) return std::string();
    return std::string(reinterpret_cast<const char*>(v.bytes()), v.size());
  }

 private:
  const Buffer* buffer_ = nullptr;
  std::size_t start_ = 0;
  std::size_t vtable_ = 0;
  std::size_t vtableBytes_ = 0;
  std::size_t tableBytes_ = 0;
};

inline Table Vector::table(std::uint32_t i) const {
  if (!buffer_ || i >= count_) return Table();
  std::size_t target = 0;
  if (!buffer_->follow(first_ + static_cast<std::size_t>(i) * 4, target)) return Table();
  return Table::at(buffer_, target);
}

}  // namespace fb
}  // namespace detector
