#include "host/host_text.h"

#include <cstdint>
#include <cstring>

#if defined(_WIN32)
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/syscall.h>
#endif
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

struct BlockCopier {
  bool ok() const { return true; }
  // Copies `n` bytes of one block into `to`; false when the block is not readable.
  bool copy(const char* from, size_t n, char* to) {
    if (!readableBlock(from)) return false;
    std::memcpy(to, from, n);
    return true;
  }
};

#else

// [SECTION] Linux and macOS: the kernel copies through a pipe of our own,
// and a write from memory we cannot read fails with EFAULT instead of
// faulting. (process_vm_readv
// would do on Linux, but container sandboxes often forbid it; a pipe works
// everywhere.)
// The system call itself: a sanitizer's write() first looks at the memory
// it is handed (its shadow), and faults on the very pointers this is to
// find out about.
ssize_t writeUnchecked(int fd, const char* from, size_t n) {
#if defined(__linux__)
  return static_cast<ssize_t>(syscall(SYS_write, fd, from, n));
#else
  return write(fd, from, n);
#endif
}

struct BlockCopier {
  int fds[2] = {-1, -1};
  BlockCopier() {
    if (pipe(fds) != 0) {
      fds[0] = fds[1] = -1;
      return;
    }
    for (int fd : fds) {
      fcntl(fd, F_SETFD, FD_CLOEXEC);
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
  }
  ~BlockCopier() {
    for (int fd : fds) {
      if (fd >= 0) close(fd);
    }
  }
  bool ok() const { return fds[0] >= 0; }
  // Copies `n` bytes of one block into `to` through the pipe; false when the
  // block is not readable (EFAULT), or a pipe too small (never with 4 KiB).
  bool copy(const char* from, size_t n, char* to) {
    ssize_t w;
    do {
      w = writeUnchecked(fds[1], from, n);
    } while (w < 0 && errno == EINTR);
    if (w != static_cast<ssize_t>(n)) return false;
    size_t got = 0;
    while (got < n) {
      const ssize_t r = read(fds[0], to + got, n - got);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) return false;
      got += static_cast<size_t>(r);
    }
    return true;
  }
};

#endif

}  // namespace

bool copyHostText(const char* text, size_t limit, std::string& out) {
  if (!text) {
    out.clear();
    return true;
  }
  BlockCopier copier;
  if (!copier.ok()) return false;
  // Block by block up to the terminator: a copy made by the system, which
  // reads the rest of a block past the text's end (the same page, so never
  // memory it may not read) without our code touching it.
  std::string copy;
  char block[kBlock];
  const char* at = text;
  while (copy.size() < limit) {
    const auto address = reinterpret_cast<std::uintptr_t>(at);
    size_t n = static_cast<size_t>(kBlock - address % kBlock);
    n = n < limit - copy.size() ? n : limit - copy.size();
    if (!copier.copy(at, n, block)) return false;
    const void* end = std::memchr(block, '\0', n);
    if (end) {
      copy.append(block, static_cast<size_t>(static_cast<const char*>(end) - block));
      break;
    }
    copy.append(block, n);
    at += n;
  }
  out.swap(copy);
  return true;
}

}  // namespace ffgl
