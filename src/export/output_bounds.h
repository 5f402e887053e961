#pragma once
// Bounds on what the table and the LAS export write. Damaged data (a sample
// period of 0 ms from a few flipped bytes, a reference time years before the
// samples) would otherwise give files of millions of rows that no sample can
// fill; those are refused with a message that says what and why.
#include <cstdint>
#include <string>
#include <vector>

#include "graph/graphic.h"

namespace qv {

// The shortest sample period of the instruments: 1/64 s (15 ms), the step of
// the second model's period and the finest fractional period of a fast gauge.
// A shorter one comes from damaged records (a period of 0, which the channel
// computation counts as 1 ms, or a fraction of 1/128 s or less).
constexpr int64_t kShortestRecordedPeriodMs = 15;

// A table or LAS file of up to this many rows is written whatever the data
// fill (a paused instrument leaves empty rows); beyond it only when the data
// can fill every row.
constexpr int64_t kRowsWrittenUnchecked = 1000000;

// The rows first + r × step (0 ≤ r < rows) at which some fragment of the
// engine's `slots` has a value (ValueAt: the sample whose period covers the
// instant), counted per fragment: at least as many as the rows that can hold
// a value.
int64_t FillableRows(const TGraphicU& engine, const std::vector<int>& slots, int64_t first, int64_t step, int64_t rows);

// Why `rows` rows are refused when only `fillable` can hold a value; empty
// when they are written.
std::string RowCountRefusal(int64_t rows, int64_t fillable);

}  // namespace qv
