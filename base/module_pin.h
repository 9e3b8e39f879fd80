// Keeps the library (or program) that holds this code loaded until the
// process ends. A thread of ours that outlives everything the host tells us
// (a detection still running when the host unloads the library without
// deinitialising it) must never return into unmapped code.
#pragma once

namespace base {

/// Pins the module that contains this function; the first call does the work,
/// later calls return at once. Thread-safe. False when the platform would not
/// pin it (the module may then be unloaded as before).
bool pinOwnModule();

}  // namespace base
