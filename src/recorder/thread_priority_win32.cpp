/*
 * Raises the calling thread's own priority through the Win32 API, returning false if the system
 * refuses.
 */
#include <windows.h>

#include "recorder/counter_worker.h"

namespace qv {

bool SetCurrentThreadTimeCritical() {
  return SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL) != 0;
}

bool RaiseCurrentThreadPriority() {
  return SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_HIGHEST) != 0;
}

}  // namespace qv
