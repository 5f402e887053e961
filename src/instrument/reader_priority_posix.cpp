#include <pthread.h>
#include <sched.h>

#include "instrument/memory_reader.h"

namespace qv {

void SetReaderThreadPriority(bool timeCritical) {
  // The lowest real-time priority is enough to keep the reader ahead of
  // ordinary work; without the right to use it the thread keeps its own.
  sched_param param{};
  int policy = SCHED_OTHER;
  if (timeCritical) {
    policy = SCHED_RR;
    param.sched_priority = sched_get_priority_min(SCHED_RR);
  }
  pthread_setschedparam(pthread_self(), policy, &param);
}

}  // namespace qv
