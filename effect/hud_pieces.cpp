// Spyglass: the HUD pieces of a frame. The layouts, face overlays, scan sweep,
// sparkles and the synthetic target add their quads here.
#include "effect/spyglass.h"

namespace spyglass {

void Spyglass::addSyntheticTarget() {}

void Spyglass::drawLayout() {}

void Spyglass::drawFaceOverlays() {}

void Spyglass::drawScanSweep() {}

void Spyglass::drawSparkles() {}

}  // namespace spyglass
