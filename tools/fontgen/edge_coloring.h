// Edge colouring for multi-channel distance fields: edges meeting at a corner
// get colours that share exactly one channel, so the median of the three
// channels keeps the corner sharp.
#pragma once

#include "shape.h"

namespace fontgen {

/// Colours every edge of `shape`. A vertex is a corner where the direction
/// turns by more than `angleThreshold` radians (or reverses).
void colorEdges(Shape& shape, double angleThreshold = 3.0);

}  // namespace fontgen
