/*
 * Estimates how many rows of an evenly spaced time grid the recorded fragments can fill, and words
 * the refusal when a large output would be mostly empty. The estimate may be too high, since
 * overlapping fragments count a row twice.
 */
#include "export/output_bounds.h"

#include <algorithm>

namespace qv {

namespace {
// The smallest r with first + r × step ≥ t (step > 0).
int64_t FirstRowAtOrAfter(int64_t t, int64_t first, int64_t step) {
  // Integer division drops the fraction, so each sign has its own form of rounding up: with step
  // 10, d = 25 gives row 3 and d = -25 gives row -2.
  const int64_t d = t - first;
  return d <= 0 ? -((-d) / step) : (d + step - 1) / step;
}
}  // namespace

int64_t FillableRows(const TGraphicU& engine, const std::vector<int>& slots, int64_t first, int64_t step, int64_t rows) {
  if (step <= 0 || rows <= 0) return 0;
  int64_t n = 0;
  for (int slot : slots) {
    const TYTFragmentList* list = engine.Series(slot);
    if (list == nullptr) continue;
    for (int32_t f = 0; f < list->ValidCount(); ++f) {
      const TYTFragment& frag = (*list)[f];
      if (frag.Count() == 0) continue;
      const int64_t period = std::max<int64_t>(frag.period, 1);
      const int64_t end = frag.start + frag.Count() * period;  // the last sample covers up to here
      const int64_t lo = std::clamp<int64_t>(FirstRowAtOrAfter(frag.start, first, step), 0, rows);
      const int64_t hi = std::clamp<int64_t>(FirstRowAtOrAfter(end, first, step), 0, rows);
      // With first 0 and step 500, a fragment covering 1000 to 2000 has lo = 2 and hi = 4: two
      // rows.
      n += hi - lo;
      if (n >= rows) return rows;
    }
  }
  return n;
}

std::string RowCountRefusal(int64_t rows, int64_t fillable) {
  if (rows <= kRowsWrittenUnchecked || rows <= fillable) return {};
  return "Строк получилось бы " + std::to_string(rows) + ", а данные прибора заполняют не больше " +
         std::to_string(fillable) + " из них: время данных повреждено или интервал много больше записанного";
}

}  // namespace qv
