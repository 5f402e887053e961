/*
 * Moves the calling thread between time-critical and normal priority through the Windows API.
 */
#include <windows.h>

#include "instrument/memory_reader.h"

namespace qv {

void SetReaderThreadPriority(bool timeCritical) {
  SetThreadPriority(GetCurrentThread(), timeCritical ? THREAD_PRIORITY_TIME_CRITICAL : THREAD_PRIORITY_NORMAL);
}

}  // namespace qv
