#pragma once
// SequentialValues: the values that TGraphicU::ValueAt answers for one slot
// (the sample of the first fragment whose period covers the instant), for
// instants that do not go backwards, as the table and LAS writers read them:
// row after row, with no search and no division per instant. An instant
// earlier than the one before, or fragments out of order, are answered by
// ValueAt itself.
#include <cstdint>
#include <vector>

#include "graph/graphic.h"

namespace qv {

class SequentialValues {
 public:
  SequentialValues() = default;
  SequentialValues(const TGraphicU& engine, int slot);

  bool At(int64_t t, float& value);

 private:
  const TGraphicU* engine_ = nullptr;
  int slot_ = 0;
  const TYTFragmentList* list_ = nullptr;  // null: nothing ever found
  bool sorted_ = false;
  int32_t n_ = 0;
  std::vector<int64_t> ends_;  // per fragment: the end of what it covers
  int32_t first_ = 0;  // every fragment before it ends at or before the last instant
  int64_t last_ = INT64_MIN;
  int32_t fi_ = -1;       // fragment of the last answer
  int64_t answered_ = 0;  // instant of the last answer
  int64_t idx_ = 0;       // its sample index
  int64_t rem_ = 0;       // that instant's distance past the sample
};

}  // namespace qv
