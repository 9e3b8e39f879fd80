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
#define SPY_INCBIN_LABEL(name) name ":\n"
#define SPY_INCBIN_VISIBILITY
#elif defined(__APPLE__)
// Mach-O: C names carry a leading underscore; private_extern keeps them inside the bundle.
#define SPY_INCBIN_SECTION ".section __TEXT,__const\n"
#define SPY_INCBIN_SECTION_END ".text\n"
#define SPY_INCBIN_GLOBAL(name) ".globl _" name "\n.private_extern _" name "\n"
#define SPY_INCBIN_LABEL(name) "_" name ":\n"
#define SPY_INCBIN_VISIBILITY __attribute__((visibility("hidden")))
#else
#define SPY_INCBIN_SECTION ".section .rodata\n"
#define SPY_INCBIN_SECTION_END ".previous\n"
#define SPY_INCBIN_GLOBAL(name) ".globl " name "\n.hidden " name "\n"
#define SPY_INCBIN_LABEL(name) name ":\n"
#define SPY_INCBIN_VISIBILITY __attribute__((visibility("hidden")))
#endif

#define SPY_INCBIN(symbol, path)                                                          \
  __asm__(SPY_INCBIN_SECTION SPY_INCBIN_GLOBAL(#symbol "_begin") SPY_INCBIN_GLOBAL(#symbol "_end") \
          ".balign 16\n" SPY_INCBIN_LABEL(#symbol "_begin")                              \
          ".incbin \"" path "\"\n" SPY_INCBIN_LABEL(#symbol "_end")                      \
          ".byte 0\n" SPY_INCBIN_SECTION_END)
