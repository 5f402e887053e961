/*
 * Implements the real-time pacer on the steady clock and the local wall clock; a sleep of zero or
 * less returns at once.
 */
#include "common/services.h"

#include <chrono>
#include <thread>

#include "common/filetime.h"

namespace qv {

void RealPacer::Sleep(int ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

int64_t RealPacer::NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

int64_t RealPacer::LocalTimeMs() { return LocalNowFileTimeMs(); }

}  // namespace qv
