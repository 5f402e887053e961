#pragma once
// Puts a simulator's emissions on a time line: each byte takes one byte time
// on the line (none when not pacing), bytes never overtake each other, and
// an emission's pause counts from the byte that caused it or from the end of
// the previous emission, whichever is later.
#include <algorithm>
#include <cstdint>
#include <deque>
#include <vector>

#include "sim/instrument_sim.h"

namespace qv::sim {

struct TimedByte {
  int64_t atUs;      // when the byte has arrived completely
  uint8_t value;
  uint32_t errors;   // line-error bits latched when it arrives
};

class LineSchedule {
 public:
  explicit LineSchedule(int64_t byteUs = 0) : byteUs_(byteUs) {}
  void SetByteTime(int64_t byteUs) { byteUs_ = byteUs; }
  int64_t ByteTimeUs() const { return byteUs_; }
  void Reset() { freeUs_ = 0; }

  void Add(const std::vector<Emission>& emissions, int64_t causeUs, std::deque<TimedByte>* out) {
    int64_t t = causeUs;
    for (const auto& e : emissions) {
      t = std::max(t + e.delayUs, freeUs_);
      bool first = true;
      for (uint8_t b : e.bytes) {
        t += byteUs_;
        out->push_back({t, b, first ? e.errors : 0u});
        first = false;
      }
      freeUs_ = t;
    }
  }

 private:
  int64_t byteUs_;
  int64_t freeUs_ = 0;
};

}  // namespace qv::sim
