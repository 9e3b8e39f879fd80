// The plugin's information records and its entry (records + factory), built
// when the library loads.
#pragma once

#include "fx/host_log.h"
#include "host/dispatcher.h"

namespace ffgl {

/// The process-wide entry of this plugin library: "QOSP", "Qor FX Spyglass".
PluginEntry& spyglassEntry();

/// The host's log function handed over by SetLogCallback (fx::setHostLog keeps it).
using LogCallback = fx::HostLogFunction;

}  // namespace ffgl
