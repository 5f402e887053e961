/*
 * Turns the shown channels and the table settings into a grid and makes the text of its cells on
 * demand, storing no cell text. Build must run first: it fixes the period, the columns and the row
 * counts and loads the engine the values are read from. Apart from the UTF-8 captions, texts for
 * the window and for the savers come from one private routine, so they agree. RowReader differs
 * only in reading values through one sequential reader per column.
 */
#include "export/table_layout.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

#include "common/codepage.h"
#include "export/number_text.h"

namespace qv {

namespace {
constexpr char kNumberCaption[] = "№";
constexpr char kTimeCaption[] = "Время";
}  // namespace

// For s >= 0 the digits are written by hand with no terminating zero, so callers must use the
// returned length: 3725 gives " 1:02:05", length 8, and 360000 gives "100:00:00", length 9.
size_t ClockCellText(long long s, char* out) {
  if (s < 0) {
    // Not met in a table (times count from the data start); printf keeps it exact.
    int n = std::snprintf(out, 64, "%2lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
    return static_cast<size_t>(std::clamp(n, 0, 63));
  }
  const long long h = s / 3600;
  const int m = static_cast<int>(s / 60 % 60), sec = static_cast<int>(s % 60);
  char* p = out;
  if (h < 10) {
    *p++ = ' ';
    *p++ = static_cast<char>('0' + h);
  } else {
    p += IntegerText(h, p);
  }
  *p++ = ':';
  *p++ = static_cast<char>('0' + m / 10);
  *p++ = static_cast<char>('0' + m % 10);
  *p++ = ':';
  *p++ = static_cast<char>('0' + sec / 10);
  *p++ = static_cast<char>('0' + sec % 10);
  return static_cast<size_t>(p - out);
}

// Drops the previous grid first, so it can be called again. With start 0, end 10500 and a step of
// 2 s the period is 2000 ms and 10500 / 2000 gives 5 data rows, at 0 to 8000 ms; the unfinished
// last step gets no row.
void TTableLayout::Build(const std::array<const TChanel*, kChannelCount>& channels, int64_t start, int64_t end,
                         TableProp& prop, const std::array<PropChan, kChannelCount>& chans) {
  columns_.clear();
  rows_ = dataRows_ = 0;
  captionRow_ = false;
  start_ = start;
  period_ = 0;
  engine_.Reset(kPlotSlots);
  engine_.SetTimeFormat(PlotTimeFormat::Duration);
  engine_.SetTimeRange(start, end);

  std::vector<Column> shown;
  int64_t minPeriod = std::numeric_limits<int64_t>::max();
  for (int pos = 0; pos < kChannelCount; ++pos) {
    const TChanel* ch = channels[static_cast<size_t>(pos)];
    if (!ch || ch->series.ValidCount() < 1) continue;
    int number = ch->number;
    // The channel's own number, not its position, indexes the settings and the engine slots, so
    // its range is checked before the first use.
    if (number < 0 || number >= kChannelCount || !prop.columns[number]) continue;
    Column c;
    c.kind = ColumnKind::Channel;
    c.slot = number;
    c.decimals = chans[static_cast<size_t>(number)].decimals;
    c.caption = ch->caption;
    c.caption1251 = Utf8ToCp1251(ch->caption);
    engine_.SetSeries(number, ch->series);
    engine_.SetName(number, ch->caption);
    for (int32_t f = 0; f < ch->series.ValidCount(); ++f) minPeriod = std::min(minPeriod, ch->series[f].period);
    shown.push_back(std::move(c));
  }
  if (prop.minStep > 0) {
    period_ = static_cast<int64_t>(prop.minStep) * 1000;
  } else if (!shown.empty()) {
    // The floor of 1 ms keeps the row count below from dividing by zero.
    period_ = std::max<int64_t>(minPeriod, 1);
    prop.minStep = static_cast<int32_t>(period_ / 1000);
  }
  if (shown.empty()) return;
  if (prop.rowNumber) columns_.push_back({ColumnKind::Number, -1, 0, kNumberCaption, Utf8ToCp1251(kNumberCaption)});
  if (prop.timeColumn) columns_.push_back({ColumnKind::Time, -1, 0, kTimeCaption, Utf8ToCp1251(kTimeCaption)});
  for (Column& c : shown) columns_.push_back(std::move(c));
  const int64_t span = end > start ? end - start : 0;
  const int64_t rows = span / period_;
  // The grid counts rows in 32 bits.
  dataRows_ = static_cast<int>(std::min<int64_t>(rows, std::numeric_limits<int>::max() - 1));
  // An empty table gets no caption row either. The row limit above is one short of the int
  // maximum, so adding the caption row cannot overflow.
  captionRow_ = prop.caption && dataRows_ > 0;
  rows_ = dataRows_ + (captionRow_ ? 1 : 0);
}

size_t TTableLayout::CellBytes(int col, int row, char* out) const { return Cell(col, row, out, nullptr); }

// Keeps a reference to the table and a reader list sized for its present columns: the table must
// outlive it, and after another Build a new RowReader is needed.
TTableLayout::RowReader::RowReader(const TTableLayout& table) : t_(table), values_(table.columns_.size()) {
  for (size_t c = 0; c < table.columns_.size(); ++c)
    if (table.columns_[c].kind == ColumnKind::Channel) values_[c] = SequentialValues(table.engine_, table.columns_[c].slot);
}

size_t TTableLayout::RowReader::Cell(int col, int row, char* out) {
  if (col < 0 || col >= t_.Cols()) return 0;
  return t_.Cell(col, row, out, &values_[static_cast<size_t>(col)]);
}

size_t TTableLayout::RowReader::CellLength(int col, int row) {
  if (col < 0 || col >= t_.Cols()) return 0;
  // Captions, numbers and times are written out even when only the length is wanted, hence the
  // buffer.
  char buf[kCellMax];
  return t_.Cell(col, row, buf, &values_[static_cast<size_t>(col)], true);
}

size_t TTableLayout::Cell(int col, int row, char* out, SequentialValues* values, bool lengthOnly) const {
  if (col < 0 || col >= Cols() || row < 0 || row >= rows_) return 0;
  const Column& c = columns_[static_cast<size_t>(col)];
  if (captionRow_ && row == 0) {
    size_t n = std::min(c.caption1251.size(), kCellMax);
    std::memcpy(out, c.caption1251.data(), n);
    return n;
  }
  const int64_t r = captionRow_ ? row - 1 : row;
  const int64_t t = start_ + r * period_;
  switch (c.kind) {
    case ColumnKind::Number:
      return IntegerText(row, out);
    case ColumnKind::Time:
      // Rounds to the nearest second: 1499 ms shows as 1 s, 1500 ms as 2 s.
      return ClockCellText((t + 500) / 1000, out);
    case ColumnKind::Channel: {
      float v;
      if (!(values ? values->At(t, v) : engine_.ValueAt(c.slot, t, v))) return 0;
      return lengthOnly ? FixedTextLength(v, 6, c.decimals) : FixedText(v, 6, c.decimals, decimalPoint, out);
    }
  }
  return 0;
}

std::string TTableLayout::CellText(int col, int row) const {
  if (col < 0 || col >= Cols() || row < 0 || row >= rows_) return {};
  if (captionRow_ && row == 0) return columns_[static_cast<size_t>(col)].caption;
  char buf[kCellMax];
  // Values, numbers and times are ASCII, the same in both code pages.
  return std::string(buf, CellBytes(col, row, buf));
}

}  // namespace qv
