// The host's log function (what a host hands over with SetLogCallback). The
// plugin writes its diagnostics to the standard error stream; this function
// carries only the per-frame export lines a renderer asks for (see
// effect/track_export.h), never to a host that did not ask.
#pragma once

namespace ffgl {

using LogCallback = void (*)(const char* message);

/// Stores the host's log function; null forgets it. Any thread.
void setHostLog(LogCallback function);
/// The stored function, or null.
LogCallback hostLog();

}  // namespace ffgl
