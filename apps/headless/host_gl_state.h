// The GL state a host may leave set between its calls into a plugin, read as
// one list of numbers (the plugin must hand every one of them back as it
// found it) and put back to GL's defaults. Needs a current GL context with
// the GL functions loaded.
#pragma once

#include <vector>

namespace headless {

/// Pixel-store values, pixel buffers, the framebuffer, the viewport, samplers
/// on units 0 to 3, every test and switch (scissor, culling, depth, stencil,
/// sRGB, rasterizer discard, logic op, sample coverage and masks), their
/// modes, the scissor box, the colour mask and the polygon mode. Not
/// blending: a plugin's frame ends with it off, as hosts expect.
std::vector<int> hostStateSnapshot();

/// GL's defaults for all of it but the framebuffer and the viewport (and blending off).
void resetHostState();

}  // namespace headless
