#include "fx/tracker/capture_size.h"

#include <cmath>

namespace fx {

int detectionSizeOf(int index) {
  return kDetectionSizes[index < 0 ? 0 : (index >= kDetectionSizeCount ? kDetectionSizeCount - 1 : index)].size;
}

int largeFaceShrinkOf(int width, int height) {
  const int shortSide = width < height ? width : height;
  if (shortSide < 160) return 0;
  const int shrink = (shortSide + kLargeFaceSide / 2) / kLargeFaceSide;
  return shrink < 2 ? 2 : shrink;
}

PictureSize detectionPictureSize(int detectSize, int frameWidth, int frameHeight) {
  const float aspect = (frameWidth <= 0 || frameHeight <= 0)
                           ? 16.0f / 9.0f
                           : static_cast<float>(frameWidth) / static_cast<float>(frameHeight);
  int s = detectSize;
  if (s > 1023) {
    s = 1024;
  } else if (s <= 64) {
    s = 64;
  }
  const int longSide = s & ~1;
  const long n = std::lroundf(static_cast<float>(s) / aspect);
  PictureSize size;
  if (n > s) {
    const int w = static_cast<int>(std::lroundf(static_cast<float>(s) * aspect)) & ~1;
    size.width = w > 32 ? w : 32;
    size.height = longSide;
  } else {
    const int h = static_cast<int>(n) & ~1;
    size.width = longSide;
    size.height = h > 32 ? h : 32;
  }
  return size;
}

}  // namespace fx
