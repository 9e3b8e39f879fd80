#include "effect/hud_choices.h"

#include "effect/hud_builder.h"
#include "hud/hud_vertex.h"

#include <algorithm>

namespace spyglass {

const HudLayoutChoice kHudLayouts[kHudLayoutCount] = {
    {"Classic Frame", &drawClassicFrame, true},
    {"Big Clock", &drawBigClock, true},
    {"Minimal", nullptr, true},
    {"Off", nullptr, false},
};

const HudLayoutChoice& hudLayoutOf(int index) { return kHudLayouts[std::clamp(index, 0, kHudLayoutCount - 1)]; }

const BoxStyleChoice kBoxStyles[kBoxStyleCount] = {
    {"Red Crosshair", hud::kModeCrosshair, false},
    {"Corner Brackets", hud::kModeBrackets, false},
    {"Circle Lock", hud::kModeCircleLock, true},
    {"Full Box", hud::kModeOutline, false},
    {"Off", kNoBox, false},
};

const BoxStyleChoice& boxStyleOf(int index) {
  return index >= 0 && index < kBoxStyleCount ? kBoxStyles[index] : kBoxStyles[kBoxStyleCount - 1];
}

}  // namespace spyglass
