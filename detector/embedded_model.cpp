// The model file, embedded at build time. SPYGLASS_MODEL_PATH is set by the
// build to the hash-checked file.
#include "detector/embedded_model.h"

#include "base/incbin.h"

#ifndef SPYGLASS_MODEL_PATH
#error "SPYGLASS_MODEL_PATH must name the model file"
#endif

SPY_INCBIN(spyglass_model, SPYGLASS_MODEL_PATH);

extern "C" SPY_INCBIN_VISIBILITY const std::uint8_t spyglass_model_begin[];
extern "C" SPY_INCBIN_VISIBILITY const std::uint8_t spyglass_model_end[];

namespace detector {

const std::uint8_t* embeddedModelData() { return spyglass_model_begin; }

std::size_t embeddedModelSize() {
  return static_cast<std::size_t>(spyglass_model_end - spyglass_model_begin);
}

}  // namespace detector
