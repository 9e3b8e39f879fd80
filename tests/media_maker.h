// Small media files made in tests with FFmpeg's libraries, and what a test
// reads back from a render's output.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mediatest {

struct ClipSpec {
  int width = 64, height = 48;
  int rateNum = 30000, rateDen = 1001;
  int frames = 45;              ///< frame k is grey 16 + 4k
  int sampleRate = 48000;       ///< 0: no sound
  double toneAt = 0.75;         ///< seconds: a 1 kHz tone starts here (silence before)
  int rotation = 0;             ///< degrees in the display matrix (90, 180, 270)
};

/// Writes `path` (.mkv or .mov: H.264 video, 16-bit PCM stereo sound). False on failure.
bool makeClip(const std::string& path, const ClipSpec& spec);

struct SoundInfo {
  bool present = false;
  std::string codec;
  double onset = -1.0;          ///< seconds: where the sound first rises above a tenth of full scale
  double length = 0.0;          ///< seconds of decoded sound
};

/// Decodes the sound of `path`.
SoundInfo readSound(const std::string& path);

}  // namespace mediatest
