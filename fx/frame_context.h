// The per-frame record handed to FxPlugin::onRender. Lives on the stack for
// the duration of the call.
#pragma once

#include <cstdint>

namespace fx {

struct FrameContext {
  std::uint32_t inputTexture = 0;  ///< GL name of the host's input texture 0
  float maxU = 1.0f;               ///< Width / HardwareWidth (1 when the hardware width is 0)
  float maxV = 1.0f;               ///< Height / HardwareHeight (1 when the hardware height is 0)
  std::uint32_t inputWidth = 0;    ///< pixels
  std::uint32_t inputHeight = 0;   ///< pixels
  std::int32_t outputWidth = 0;    ///< viewport width, or the input width when that is 0
  std::int32_t outputHeight = 0;   ///< viewport height, or the input height when that is 0
  double time = 0.0;               ///< accumulated seconds including this frame's dt
  float dt = 0.0f;                 ///< seconds since the previous frame
  float bpm = 120.0f;              ///< current tempo
  float barPhase = 0.0f;           ///< position in the current 4-beat bar, [0, 1)
  double beat = 0.0;               ///< continuous beat position, 4 beats per bar
  bool newBeat = false;            ///< the whole beat number changed since the previous frame
  bool newBar = false;             ///< the whole bar number changed since the previous frame
  std::uint32_t frameIndex = 0;    ///< 0 for the instance's first processed frame
  bool topLeft = false;            ///< input and output have the picture's top row first (FFGL 2.2)
};

}  // namespace fx
