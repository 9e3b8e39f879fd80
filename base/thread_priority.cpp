#include "base/thread_priority.h"

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#elif defined(__APPLE__)
#include <pthread.h>
#include <pthread/qos.h>
#else
#include <cerrno>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace base {

#if defined(_WIN32)

bool lowerThisThreadPriority() { return SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL) != 0; }

#elif defined(__APPLE__)

bool lowerThisThreadPriority() { return pthread_set_qos_class_self_np(QOS_CLASS_UTILITY, 0) == 0; }

#else  // Linux: a thread has a nice value of its own, addressed by its thread id.

bool lowerThisThreadPriority() {
  constexpr int kNicer = 5;
  const id_t thread = static_cast<id_t>(syscall(SYS_gettid));
  errno = 0;
  const int nice = getpriority(PRIO_PROCESS, thread);
  if (nice == -1 && errno != 0) return false;
  const int wanted = nice + kNicer > 19 ? 19 : nice + kNicer;
  return setpriority(PRIO_PROCESS, thread, wanted) == 0;
}

#endif

}  // namespace base
