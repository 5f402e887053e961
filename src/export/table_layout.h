#pragma once
// TTableLayout: what the table window shows, computed without a window: the
// shown channels, the period P, the rows and columns and the text of every
// cell. Drawing and saving both take their texts from here. Values are read
// through a graph engine of the table's own (ValueAt: the sample whose period
// covers the instant).
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "export/sequential_values.h"
#include "graph/horizontal_renderer.h"
#include "settings/settings.h"

namespace qv {

class TTableLayout {
 public:
  enum class ColumnKind { Number, Time, Channel };

  // The 32 channel positions of the main window (null: empty), the interval
  // in ms from the start of the instrument data, the table settings (the
  // minimal step is stored there when it was 0) and the channel parameters
  // (decimals).
  void Build(const std::array<const TChanel*, kChannelCount>& channels, int64_t start, int64_t end, TableProp& prop,
             const std::array<PropChan, kChannelCount>& chans);

  int Rows() const { return rows_; }      // grid rows, the caption row included
  int Cols() const { return static_cast<int>(columns_.size()); }
  int DataRows() const { return dataRows_; }
  bool HasCaptionRow() const { return captionRow_; }
  int64_t Period() const { return period_; }
  int64_t Start() const { return start_; }
  ColumnKind Kind(int col) const { return columns_[static_cast<size_t>(col)].kind; }
  // Engine slot (channel number) of a channel column.
  int Slot(int col) const { return columns_[static_cast<size_t>(col)].slot; }
  const TGraphicU& Engine() const { return engine_; }
  // Why the table has no data row, said for the user ("В таблице нет ни
  // одного канала...", a step longer than the interval, or data too damaged
  // for a table: a sample period of 0 ms, or millions of rows that the data
  // cannot fill, which Build refuses); empty when it has one. A saved table
  // without rows would hold nothing useful.
  std::string EmptyText() const;

  // The cell's text in UTF-8; empty outside the grid.
  std::string CellText(int col, int row) const;
  // The same in Windows-1251, written into out (at least kCellMax bytes);
  // returns its length.
  static constexpr size_t kCellMax = 400;
  size_t CellBytes(int col, int row, char* out) const;

  // Decimal separator of the values (the workstation's locale uses a comma).
  char decimalPoint = ',';

  // The cells of the table row after row (rows in increasing order), as
  // the savers read them: the same texts as CellBytes without a search per
  // cell.
  class RowReader {
   public:
    explicit RowReader(const TTableLayout& table);
    size_t Cell(int col, int row, char* out);
    // The length of that text (cheaper for values).
    size_t CellLength(int col, int row);

   private:
    const TTableLayout& t_;
    std::vector<SequentialValues> values_;  // per column (channel columns only)
  };

 private:
  size_t Cell(int col, int row, char* out, SequentialValues* values, bool lengthOnly = false) const;

  struct Column {
    ColumnKind kind;
    int slot = -1;
    int decimals = 0;
    std::string caption;      // UTF-8
    std::string caption1251;
  };
  THorizGT engine_;
  std::vector<Column> columns_;
  int rows_ = 0;
  int dataRows_ = 0;
  bool captionRow_ = false;
  int64_t start_ = 0;
  int64_t end_ = 0;
  int64_t period_ = 0;
  std::string refusal_;  // why Build made no rows of damaged data
};

// "%2d:%02d:%02d" of whole seconds (hours not limited to 24); returns the length.
size_t ClockCellText(long long seconds, char* out);

}  // namespace qv
