// What a frame drew, as one line of JSON for a renderer that follows the
// faces from outside (spyglass-render --export-tracks): the faces' boxes,
// their cards and photo areas, and every HUD text with its rectangle, in
// output pixels with the origin top-left, rectangles as [x, y, width, height].
//
//   spyglass-tracks {"frame": 12, "width": 1280, "height": 720,
//     "tracks": [{"id": 3, "box": [...], "confidence": 0.91, "opacity": 1}],
//     "cards": [{"id": 3, "rect": [...], "portrait": [...] or null}],
//     "texts": [{"text": "CODE NO. 062", "rect": [...]}]}
//
// The plugin sends it through the host's log function, and only when the
// process asks for it with FXQOR_TRACK_EXPORT=1: a host that did not gets
// nothing in its log. CPU only.
#pragma once

#include "effect/hud_stage.h"

#include <cstdint>
#include <string>

namespace spyglass {

/// The prefix of every export line.
constexpr const char* kTrackExportPrefix = "spyglass-tracks ";

/// True when FXQOR_TRACK_EXPORT starts with "1" (read once per process).
bool trackExportWanted();

/// Writes frame `frameIndex`'s line (prefix included) into `line`, replacing
/// what it held; `line` keeps its capacity.
void trackExportLine(const HudInput& in, const HudOutput& out, std::uint32_t frameIndex, std::string& line);

}  // namespace spyglass
