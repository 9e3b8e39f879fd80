// The seam between the exports and the plugin above them: the plugin file
// defines its entry (information records and factory, effect/spyglass_entry.cpp
// for Spyglass), and plugMain dispatches every call to it. host/ knows the
// binary interface and the instance base, nothing of what a plugin is.
#pragma once

#include "host/dispatcher.h"

namespace ffgl {

/// The process-wide entry of this plugin library, built on first use.
PluginEntry& pluginEntry();

}  // namespace ffgl
