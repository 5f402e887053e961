/*
 * Update turns successive byte counts into a remaining time in milliseconds, and RemainingTimeText
 * puts that time into words.
 */
#include "instrument/reading_estimate.h"

#include "common/text.h"

namespace qv {

int64_t ReadingTimeEstimate::Update(int64_t nowMs, size_t bytes, size_t total) {
  if (!started_ || bytes < lastBytes_) {
    // The first report, or one of another reading (fewer bytes than before).
    started_ = true;
    startMs_ = nowMs;
    startBytes_ = lastBytes_ = bytes;
    return -1;
  }
  lastBytes_ = bytes;
  if (bytes >= total) return 0;
  const size_t came = bytes - startBytes_;
  const int64_t elapsed = nowMs - startMs_;
  if (came < kMinBytes || elapsed < kMinElapsedMs) return -1;
  const double msPerByte = static_cast<double>(elapsed) / static_cast<double>(came);
  // 2048 bytes in 2000 ms with 4096 still to come give 4000 ms.
  return static_cast<int64_t>(msPerByte * static_cast<double>(total - bytes) + 0.5);
}

std::string RemainingTimeText(int64_t ms) {
  if (ms < 0) return {};
  // Rounds up twice: 125001 ms becomes 126 s, then 130 s.
  long long s = (ms + 999) / 1000;
  if (s > 120) s = (s + 9) / 10 * 10;
  return "осталось " + DurationText(s, true);
}

}  // namespace qv
