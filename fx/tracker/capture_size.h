// Size of the detection picture for a frame: the long side is the detection
// size clamped to 64..1024, the short side follows the aspect ratio, even and
// at least 32.
#pragma once

namespace fx {

struct PictureSize {
  int width = 0;
  int height = 0;
};

/// Detection picture size for a frame of frameWidth x frameHeight (a frame
/// with a side of 0 or less counts as 16:9).
PictureSize detectionPictureSize(int detectSize, int frameWidth, int frameHeight);

}  // namespace fx
