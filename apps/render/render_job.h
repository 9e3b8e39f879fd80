// One render from start to end: checks the files, loads the plugin, opens
// the source and the output, runs the frames through the plugin, and leaves
// either the finished output or (after an error) nothing new behind.
#pragma once

#include "render_options.h"

namespace render {

/// Exit codes: 0 done, 1 the render failed, 2 the command cannot run (bad
/// input, existing output), 128 + n stopped by signal n (what was rendered is
/// kept as a playable file).
int runRender(const RenderOptions& options, const std::string& defaultPlugin);

/// Stops a running render after its current frame (what the signal handlers
/// of SIGINT, SIGTERM and SIGHUP call).
void requestStop(int signal);

}  // namespace render
