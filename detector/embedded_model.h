// The face model's file, embedded into the library at build time.
#pragma once

#include <cstddef>
#include <cstdint>

namespace detector {

/// Bytes of face_detection_full_range.tflite (MediaPipe, Apache-2.0).
const std::uint8_t* embeddedModelData();
std::size_t embeddedModelSize();

}  // namespace detector
