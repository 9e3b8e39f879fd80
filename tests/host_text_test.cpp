// Host texts copied without trusting the pointer: a text that ends where
// readable memory ends is whole, one that runs on into memory nobody may
// read is refused, and numbers sent for pointers are never read.
#include "host/host_text.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace {

// Two pages: the first readable, the second not.
struct GuardedPages {
  GuardedPages() {
    page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    void* p = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    base = p == MAP_FAILED ? nullptr : static_cast<char*>(p);
    if (base) mprotect(base + page, page, PROT_NONE);
  }
  ~GuardedPages() {
    if (base) munmap(base, 2 * page);
  }
  char* end() const { return base + page; }  // the first byte nobody may read
  size_t page = 0;
  char* base = nullptr;
};

TEST(HostText, ReadsUpToTheTerminatorOrTheLimitAndNeverPastReadableMemory) {
  GuardedPages pages;
  ASSERT_NE(pages.base, nullptr);
  std::memset(pages.base, 'A', pages.page);
  std::string out = "before";

  pages.end()[-1] = '\0';  // a text of page - 1 bytes ending at the last readable byte
  EXPECT_TRUE(ffgl::copyHostText(pages.base, pages.page * 4, out));
  EXPECT_EQ(out.size(), pages.page - 1);
  char* tail = pages.end() - 10;  // ten bytes before the unreadable page, the last the terminator
  EXPECT_TRUE(ffgl::copyHostText(tail, 4096, out));
  EXPECT_EQ(out, std::string(9, 'A'));

  pages.end()[-1] = 'A';  // no terminator before the unreadable page
  out = "kept";
  EXPECT_FALSE(ffgl::copyHostText(tail, 4096, out));
  EXPECT_EQ(out, "kept");
  EXPECT_TRUE(ffgl::copyHostText(tail, 10, out)) << "the limit ends the text before the unreadable page";
  EXPECT_EQ(out, std::string(10, 'A'));
  EXPECT_FALSE(ffgl::copyHostText(pages.end(), 4096, out));

  // Numbers a host sends where a pointer belongs, and null (an empty text).
  for (std::uintptr_t bits : {std::uintptr_t{0xbf800000u}, std::uintptr_t{0x3f000000u}, std::uintptr_t{0x3f800000u},
                              std::uintptr_t{1}, std::uintptr_t{4096}}) {
    EXPECT_FALSE(ffgl::copyHostText(reinterpret_cast<const char*>(bits), 4096, out)) << bits;
  }
  EXPECT_TRUE(ffgl::copyHostText(nullptr, 4096, out));
  EXPECT_EQ(out, "");
}

}  // namespace
