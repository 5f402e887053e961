#pragma once
// The time a memory reading still needs, told from the pages read so far:
// the bytes that came since the estimate began, over the time they took,
// give the rate at which the rest will come. The first report is where the
// estimate begins, so a reading that goes on after an interrupted one counts
// only the pages it read itself.
#include <cstddef>
#include <cstdint>
#include <string>

namespace qv {

class ReadingTimeEstimate {
 public:
  // Nothing is told before this much has come since the first report.
  static constexpr size_t kMinBytes = 4 * 256;
  static constexpr int64_t kMinElapsedMs = 1500;

  // A new reading: the next report begins the estimate.
  void Reset() { started_ = false; }

  // `bytes` of `total` are in at monotonic time nowMs. Returns the remaining
  // milliseconds, or -1 while too little has come to tell.
  int64_t Update(int64_t nowMs, size_t bytes, size_t total);

 private:
  bool started_ = false;
  int64_t startMs_ = 0;
  size_t startBytes_ = 0;
  size_t lastBytes_ = 0;
};

// "осталось 12 мин. 30 c." for a remaining time in ms; empty for a negative
// one. Above two minutes the seconds go in steps of 10, so the text does not
// flicker with every page.
std::string RemainingTimeText(int64_t ms);

}  // namespace qv
