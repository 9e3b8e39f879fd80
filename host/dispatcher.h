// The FFGL function-code dispatcher behind plugMain. It is independent of the
// effect: a PluginEntry names the information records and the factory, and
// keeps the prototype instance that answers parameter queries before and
// between GL instances. Called on the host's render thread.
#pragma once

#include "host/ffgl_types.h"
#include "host/plugin_instance.h"

namespace ffgl {

struct PluginEntry {
  const PluginInfoStruct* info = nullptr;
  const PluginExtendedInfoStruct* extendedInfo = nullptr;
  PluginInstance* (*factory)() = nullptr;  ///< new instance, or null on failure
  PluginInstance* prototype = nullptr;     ///< created by code 34 (or lazily), deleted by code 2
  /// Called by code 2 (deinitialise) after the prototype is gone, before the
  /// host may unload the library: ends what outlives the instances. May be null.
  void (*deinitialise)() = nullptr;
};

/// Serves one function code. Never throws; bad input answers failure or null.
FFMixed dispatch(PluginEntry& entry, std::uint32_t code, FFMixed input, void* instance);

}  // namespace ffgl
