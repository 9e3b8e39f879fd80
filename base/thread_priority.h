// Puts the calling thread below the host's own threads, so that a busy
// machine gives the host's render and decoding threads their time first.
#pragma once

namespace base {

/// Lowers the calling thread's scheduling priority: Windows
/// THREAD_PRIORITY_BELOW_NORMAL, Linux a nice value 5 above the thread's
/// (at most 19), macOS the utility quality of service. False when the system
/// refused; the thread then runs as before.
bool lowerThisThreadPriority();

}  // namespace base
