// The picture the CNN is given for a detection picture: BGR, each channel
// through the light levels' table, with a mirrored border all round so that
// a face half out of the picture is seen whole; optionally shrunk by a whole
// factor (each pixel the mean of a factor x factor block) for faces too
// large for the detector at the picture's own size.
#pragma once

#include "fx/tracker/light_levels.h"

#include <cstdint>
#include <vector>

namespace fx {

/// What makeDetectorPicture made: the picture given to the detector
/// (`width` x `height`, the border included), the border's width, and the
/// factor its pixels are shrunk by. All in the detector picture's pixels.
struct DetectorPicture {
  int width = 0, height = 0;
  int border = 0;
  int shrink = 1;
};

/// Fills `bgr` with the detector's picture of an RGBA picture (rows packed,
/// row 0 the top): shrunk by `shrink` (1 or more), with a mirrored border of
/// `border` pixels (less when the detector's largest picture would not hold
/// it), through `levels`' tables (none: the levels as they are). An empty
/// picture for no pixels or a side that shrinks to nothing.
DetectorPicture makeDetectorPicture(const std::uint8_t* rgba, int width, int height, int shrink, int border,
                                    const LightLevels* levels, std::vector<std::uint8_t>& bgr);

}  // namespace fx
