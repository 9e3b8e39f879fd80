// Small media files made in tests with FFmpeg's libraries, and what a test
// reads back from a render's output.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mediatest {

struct ClipRecipe {
  int width = 64, height = 48;
  int rateNum = 30000, rateDen = 1001;
  int frames = 45;              ///< frame k is grey 16 + 4k
  int sampleRate = 48000;       ///< 0: no sound
  double toneAt = 0.75;         ///< seconds: a 1 kHz tone starts here (silence before)
  int rotation = 0;             ///< degrees clockwise in the display matrix (90, 180, 270)
  /// Instead of the grey ramp: every frame this colour (BT.709, limited
  /// range, tagged so), or with `halves` the top half this colour and the
  /// bottom half black.
  bool colour = false, halves = false;
  int flashFrame = -1;          ///< >= 0: every frame dark grey but this one, white
  int red = 198, green = 27, blue = 28;
};

/// Writes `path` (.mkv or .mov: H.264 video, 16-bit PCM stereo sound). False on failure.
bool makeClip(const std::string& path, const ClipRecipe& recipe);

struct SoundInfo {
  bool present = false;
  std::string codec;
  int sampleRate = 0;           ///< samples a second, as the stream says
  double onset = -1.0;          ///< seconds: where the sound first rises above a tenth of full scale
  double length = 0.0;          ///< seconds of decoded sound
};

/// Decodes the sound of `path`.
SoundInfo readSound(const std::string& path);

/// The colour tags of the video stream of `path` as ffprobe names them:
/// primaries, transfer, matrix and range ("bt709 bt709 bt709 tv").
std::string colourTags(const std::string& path);

/// Adds an EXIF block with `orientation` (1 to 8) to the JPEG at `path`.
bool addExifOrientation(const std::string& path, int orientation);

}  // namespace mediatest
