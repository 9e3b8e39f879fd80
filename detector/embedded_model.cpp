// The model file goes into read-only data with the assembler's .incbin, so the
// build needs no generator and the compiler never parses a megabyte of bytes.
// SPYGLASS_MODEL_PATH is set by the build to the hash-checked file.
#include "detector/embedded_model.h"

#ifndef SPYGLASS_MODEL_PATH
#error "SPYGLASS_MODEL_PATH must name the model file"
#endif

#if defined(_WIN32)
#define SPY_RODATA ".section .rdata,\"dr\"\n"
#define SPY_SECTION_END ".text\n"  // COFF has no .previous
#define SPY_HIDDEN(name) ".globl " name "\n"
#define SPY_VISIBILITY
#else
#define SPY_RODATA ".section .rodata\n"
#define SPY_SECTION_END ".previous\n"
#define SPY_HIDDEN(name) ".globl " name "\n.hidden " name "\n"
#define SPY_VISIBILITY __attribute__((visibility("hidden")))
#endif

__asm__(SPY_RODATA
        SPY_HIDDEN("spyglass_model_begin")
        SPY_HIDDEN("spyglass_model_end")
        ".balign 16\n"
        "spyglass_model_begin:\n"
        ".incbin \"" SPYGLASS_MODEL_PATH "\"\n"
        "spyglass_model_end:\n"
        ".byte 0\n"
        SPY_SECTION_END);

extern "C" SPY_VISIBILITY const std::uint8_t spyglass_model_begin[];
extern "C" SPY_VISIBILITY const std::uint8_t spyglass_model_end[];

namespace detector {

const std::uint8_t* embeddedModelData() { return spyglass_model_begin; }

std::size_t embeddedModelSize() {
  return static_cast<std::size_t>(spyglass_model_end - spyglass_model_begin);
}

}  // namespace detector
