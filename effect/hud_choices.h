// The HUD's choices as tables, one row a choice: the "HUD Layout" and "Box
// Style" parameters take their option texts from them (row order is option
// order), and the HUD stage draws by the row. A new layout or box style is
// one row here, plus its drawing.
#pragma once

namespace spyglass {

class HudBuilder;

struct HudLayoutChoice {
  const char* name;             ///< option text the host shows
  void (*draw)(HudBuilder& builder);  ///< the camera screen; null for none
  bool scanSweep;               ///< the scan sweep shows while no face does ("Off" shows nothing)
};

constexpr int kHudLayoutCount = 4;
extern const HudLayoutChoice kHudLayouts[kHudLayoutCount];
/// The row of an option index, clamped to the table.
const HudLayoutChoice& hudLayoutOf(int index);

struct BoxStyleChoice {
  const char* name;  ///< option text the host shows
  int mode;          ///< the UI shape drawn over each face's box; kNoBox: no box and no label
  bool square;       ///< drawn over the square round the box (a circle), not the box itself
};

constexpr int kNoBox = -1;
constexpr int kBoxStyleCount = 5;
extern const BoxStyleChoice kBoxStyles[kBoxStyleCount];
/// The row of an option index; an index outside the table draws no box.
const BoxStyleChoice& boxStyleOf(int index);

}  // namespace spyglass
