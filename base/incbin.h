// Embeds a file's bytes into the library's read-only data at build time with
// the assembler's .incbin: no generator step, and the compiler never parses
// the bytes. Use at namespace scope in one .cpp per file:
//
//   SPY_INCBIN(spyglass_model, "/path/to/file")   // defines the symbols
//   extern "C" SPY_INCBIN_VISIBILITY const std::uint8_t spyglass_model_begin[], spyglass_model_end[];
//
// The data is followed by one zero byte (not counted).
#pragma once

#include <cstdint>

#if defined(_WIN32)
#define SPY_INCBIN_SECTION ".section .rdata,\"dr\"\n"
#define SPY_INCBIN_SECTION_END ".text\n"  // COFF has no .previous
#define SPY_INCBIN_GLOBAL(name) ".globl " name "\n"
#define SPY_INCBIN_VISIBILITY
#else
#define SPY_INCBIN_SECTION ".section .rodata\n"
#define SPY_INCBIN_SECTION_END ".previous\n"
#define SPY_INCBIN_GLOBAL(name) ".globl " name "\n.hidden " name "\n"
#define SPY_INCBIN_VISIBILITY __attribute__((visibility("hidden")))
#endif

#define SPY_INCBIN(symbol, path)                                                          \
  __asm__(SPY_INCBIN_SECTION SPY_INCBIN_GLOBAL(#symbol "_begin") SPY_INCBIN_GLOBAL(#symbol "_end") \
          ".balign 16\n" #symbol "_begin:\n"                                              \
          ".incbin \"" path "\"\n" #symbol "_end:\n"                                      \
          ".byte 0\n" SPY_INCBIN_SECTION_END)
