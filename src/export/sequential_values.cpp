#include "export/sequential_values.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace qv {

namespace {

// The same rules as the engine's lookup: a fragment with samples on an
// advancing clock, covering [start, start + count × period) (saturated).
bool Usable(const TYTFragment& f) { return f.Count() > 0 && f.period > 0; }
int64_t CoverEnd(const TYTFragment& f) {
  const int64_t n = f.Count();
  if (f.period > 0 && n > (std::numeric_limits<int64_t>::max() - std::max<int64_t>(f.start, 0)) / f.period)
    return std::numeric_limits<int64_t>::max();
  return f.start + n * f.period;
}

}  // namespace

SequentialValues::SequentialValues(const TGraphicU& engine, int slot) : engine_(&engine), slot_(slot) {
  if (!engine.Ready()) return;
  list_ = engine.Series(slot);
  if (!list_) return;
  n_ = list_->ValidCount();
  sorted_ = true;
  ends_.resize(static_cast<size_t>(n_));
  for (int32_t i = 0; i < n_; ++i) {
    const TYTFragment& f = (*list_)[i];
    // An unusable fragment ends before everything.
    ends_[static_cast<size_t>(i)] = Usable(f) ? CoverEnd(f) : std::numeric_limits<int64_t>::min();
    if (i > 0 && f.start < (*list_)[i - 1].start) sorted_ = false;
  }
}

bool SequentialValues::At(int64_t t, float& value) {
  if (!list_) return false;
  if (!sorted_ || t < last_) return engine_->ValueAt(slot_, t, value);
  last_ = t;
  const TYTFragmentList& list = *list_;
  const int64_t* ends = ends_.data();
  while (first_ < n_ && ends[first_] <= t) ++first_;
  for (int32_t i = first_; i < n_; ++i) {
    if (ends[i] <= t) continue;  // ended, or unusable
    const TYTFragment& f = list[i];
    // Starts only grow from here on: nothing later covers t.
    if (t < f.start) return false;
    if (i == fi_ && t - answered_ < 8 * f.period) {
      rem_ += t - answered_;
      while (rem_ >= f.period) {
        rem_ -= f.period;
        ++idx_;
      }
    } else {
      fi_ = i;
      idx_ = (t - f.start) / f.period;
      rem_ = (t - f.start) - idx_ * f.period;
    }
    answered_ = t;
    if (f.Type() == kSampleF32) {
      std::memcpy(&value, f.Buffer() + idx_ * 4, 4);
    } else {
      value = static_cast<float>(f.ValueAt(static_cast<int32_t>(idx_)));
    }
    return true;
  }
  return false;
}

}  // namespace qv
