// A reference of our own to the library (or program) that holds this code,
// taken while a thread of ours runs in it. A thread that outlives everything
// the host tells us (a detection still running when the host unloads the
// library without deinitialising it) must never return into unmapped code;
// once no such thread runs, the reference is given back, so that a host that
// unloads the library after deinitialising it really unloads it (and a
// changed file loaded later is new code).
#pragma once

namespace base {

/// Takes the reference unless it is held. Thread-safe. False when the
/// platform would not give one (the module may then be unloaded as before).
bool holdOwnModule();

/// Gives the reference back, if held. Thread-safe. Only when no thread of
/// ours can still run in the module: the host's own reference is then the last.
void releaseOwnModule();

/// True while the reference is held.
bool ownModuleHeld();

}  // namespace base
