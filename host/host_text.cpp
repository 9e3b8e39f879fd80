#include "host/host_text.h"

#include <cstdint>
#include <cstring>

#if defined(_WIN32)
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace ffgl {

namespace {

// Blocks of 4096 bytes aligned to 4096 never straddle a page on any system
// we run on (pages are 4 KiB or a multiple of it): a block is readable or
// not as a whole.
constexpr std::uintptr_t kBlock = 4096;

#if defined(_WIN32)

// [SECTION] Windows: the region's state and protection.
bool readableBlock(const char* at) {
  MEMORY_BASIC_INFORMATION info;
  if (VirtualQuery(at, &info, sizeof info) != sizeof info) return false;
  if (info.State != MEM_COMMIT || (info.Protect & (PAGE_GUARD | PAGE_NOACCESS))) return false;
  const DWORD readable = PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READ |
                         PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
  return (info.Protect & readable) != 0;
}

struct BlockProbe {
  bool ok() const { return true; }
  // Whether the byte at `at`, and with it its whole block, can be read.
  bool readable(const char* at) { return readableBlock(at); }
};

#else

// [SECTION] Linux and macOS: a byte written from memory we cannot read into
// a pipe of our own fails with EFAULT instead of faulting. (process_vm_readv
// would do on Linux, but container sandboxes often forbid it; a pipe works
// everywhere.)
struct BlockProbe {
  int fds[2] = {-1, -1};
  BlockProbe() {
    if (pipe(fds) != 0) {
      fds[0] = fds[1] = -1;
      return;
    }
    for (int fd : fds) {
      fcntl(fd, F_SETFD, FD_CLOEXEC);
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
  }
  ~BlockProbe() {
    for (int fd : fds) {
      if (fd >= 0) close(fd);
    }
  }
  bool ok() const { return fds[0] >= 0; }
  // Whether the byte at `at`, and with it its whole block, can be read: the
  // kernel copies that one byte, which is the text's own.
  bool readable(const char* at) {
    ssize_t w;
    do {
      w = write(fds[1], at, 1);
    } while (w < 0 && errno == EINTR);
    char byte;
    return w == 1 && read(fds[0], &byte, 1) == 1;
  }
};

#endif

}  // namespace

bool copyHostText(const char* text, size_t limit, std::string& out) {
  if (!text) {
    out.clear();
    return true;
  }
  BlockProbe probe;
  if (!probe.ok()) return false;
  std::string copy;
  const char* at = text;
  while (copy.size() < limit) {
    // One probe per block, on the first byte of the text in it; then the
    // text is read up to its terminator, never past it (nor past the block).
    if (!probe.readable(at)) return false;
    const auto address = reinterpret_cast<std::uintptr_t>(at);
    size_t n = static_cast<size_t>(kBlock - address % kBlock);
    n = n < limit - copy.size() ? n : limit - copy.size();
    const size_t length = strnlen(at, n);
    copy.append(at, length);
    if (length < n) break;
    at += n;
  }
  out.swap(copy);
  return true;
}

}  // namespace ffgl
