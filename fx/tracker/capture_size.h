// Size of the detection picture for a frame: the long side is the detection
// size clamped to 64..1024, the short side follows the aspect ratio, even and
// at least 32.
#pragma once

namespace fx {

/// A "Detection Size" choice: its name and the long side of its detection
/// picture. The parameter lists them in this order (stored values are the
/// indices), and spyglass-detect takes the names.
struct DetectionSizeChoice {
  const char* name;
  int size;
};

/// "Crowd" finds faces 12 to 16 pixels high in a 640-wide picture, at
/// about 2.6 times the detection time of "Accurate".
constexpr DetectionSizeChoice kDetectionSizes[] = {{"Fast", 320}, {"Balanced", 480}, {"Accurate", 640}, {"Crowd", 960}};
constexpr int kDetectionSizeCount = static_cast<int>(sizeof kDetectionSizes / sizeof kDetectionSizes[0]);

/// The detection size of choice `index` (clamped to the list).
int detectionSizeOf(int index);

/// The detector finds faces 12 to about 110 pixels high and is surest of
/// those 50 to 100 high: a close-up is too large for it in every detection
/// picture but the smallest. So each picture is detected a second time
/// shrunk by this factor, to a short side of about kLargeFaceSide, where a
/// face 40 to 95 % of the frame's height is 50 to 120 pixels high; 0 for a
/// picture too small to shrink (short side under 160).
int largeFaceShrinkOf(int width, int height);
constexpr int kLargeFaceSide = 128;

struct PictureSize {
  int width = 0;
  int height = 0;
};

/// Detection picture size for a frame of frameWidth x frameHeight (a frame
/// with a side of 0 or less counts as 16:9).
PictureSize detectionPictureSize(int detectSize, int frameWidth, int frameHeight);

}  // namespace fx
