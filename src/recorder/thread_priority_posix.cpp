#include "recorder/counter_worker.h"

namespace qv {

// On POSIX systems an ordinary user may not raise a thread above the normal
// time-sharing class, and a real-time class for a thread that polls a serial
// line is not worth the risk of starving the rest of the system. The worker
// keeps the normal class; its 50 ms wake-up and the 200 ms read time-out keep
// the counter's frames flowing well within the 1024-byte ring.
bool SetCurrentThreadTimeCritical() { return false; }

bool RaiseCurrentThreadPriority() { return false; }

}  // namespace qv
