/*
 * Saves a laid-out table as a text file in one of two formats and reports progress, errors and the
 * outcome through the services. The aligned format runs over the table twice, first to find the
 * column widths and then to write each line at its computed offset in a mapped file; both passes
 * go through RunRowBlocks. The old format is written line after line through a buffer, in code
 * page 866 with fixed columns. The dialog entry asks for the name and passes it to one of the two.
 */
#include "export/table_files.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <new>
#include <stdexcept>
#include <vector>

#include "common/codepage.h"
#include "common/last_error.h"
#include "common/output_file.h"
#include "common/services.h"
#include "common/text.h"
#include "export/mapped_output_file.h"
#include "export/number_text.h"
#include "export/row_blocks.h"
#include "export/table_layout.h"

namespace qv {

namespace {

constexpr char kPrepareText[] = "Подготовка к сохранению";
constexpr char kSaveText[] = "Сохранение таблицы в файле";

// Progress in the status bar: the percentage every `every` steps, the user
// interface served and the stop request asked at the same points.
class Progress {
 public:
  // Both references are kept, so the services and the stop request must outlive this object. A
  // total of 0 becomes 1 to keep the percentage from dividing by zero.
  Progress(Services& s, const StopRequest& stop, int64_t total, int64_t every)
      : s_(s), stop_(stop), total_(total > 0 ? total : 1), every_(every), next_(every) {}
  void Operation(const char* text) {
    if (s_.status) s_.status->Status(kStatusOperationPanel, text);
    // No percentage equals -1, so the next report is shown even if the number is unchanged.
    lastPercent_ = -1;
  }
  // Counts n more steps; false when the save is to stop.
  bool Step(int64_t n = 1) {
    done_ += n;
    // Between reporting points the stop request is not asked, which keeps this cheap enough to
    // call per row.
    if (done_ < next_) return true;
    next_ = done_ + every_;
    int64_t percent = done_ * 100 / total_;
    if (percent != lastPercent_ && s_.status) {
      s_.status->Status(kStatusPercentPanel, std::to_string(percent) + " %");
      lastPercent_ = percent;
    }
    if (s_.pacer) s_.pacer->Pump();
    return !(stop_ && stop_());
  }
  void Restart(int64_t total) {
    total_ = total > 0 ? total : 1;
    done_ = 0;
    next_ = every_;
  }
  void ClearStatus() {
    if (!s_.status) return;
    s_.status->Status(kStatusOperationPanel, "");
    s_.status->Status(kStatusPercentPanel, "");
  }

 private:
  Services& s_;
  const StopRequest& stop_;
  int64_t total_;
  int64_t every_;
  int64_t next_;
  int64_t done_ = 0;
  int64_t lastPercent_ = -1;
};

// Without a notifier the message is dropped; the caller still learns of the failure from the
// result.
void Warn(Services& s, const std::string& text) {
  if (s.notifier) s.notifier->Show("Ошибка", text, MsgIcon::Warning);
}

// 866 bytes of the box-drawing characters.
constexpr char kBar = static_cast<char>(179);   // │
constexpr char kRule = static_cast<char>(196);  // ─
constexpr char kCross = static_cast<char>(197); // ┼
constexpr size_t kOldLineWidth = 40;

void PadRight(std::string& line, size_t width) {
  if (line.size() < width) line.append(width - line.size(), ' ');
}
// A text longer than the width is not cut: it goes in whole and pushes the rest of the line to the
// right.
void AppendRight(std::string& out, const std::string& text, size_t width) {
  if (text.size() < width) out.append(width - text.size(), ' ');
  out += text;
}

// A value cell of the old format: at most 7 characters, the first "," as ".".
std::string OldValue(const TTableLayout& t, int col, int row) {
  char buf[TTableLayout::kCellMax];
  std::string v(buf, t.CellBytes(col, row, buf));
  // Cut before the comma is replaced: "12345,678" becomes "12345,6" and then "12345.6".
  if (v.size() > 7) v.resize(7);
  size_t comma = v.find(',');
  if (comma != std::string::npos) v[comma] = '.';
  return Cp1251ToCp866(v);
}

}  // namespace

// Turns a clock text into days, hours, minutes and seconds with unit letters, leaving out zero
// hours and minutes: "27:05:09" gives "1сут.3ч.5м.9с." and "00:00:00" gives "0с.". Anything before
// the first digit is skipped, and a text without a colon is read as hours alone.
std::string OldFormatTime(const std::string& clock) {
  size_t i = 0;
  const size_t n = clock.size();
  while (i < n && !std::isdigit(static_cast<unsigned char>(clock[i]))) ++i;
  size_t colon = clock.find(':', i);
  long long h = 0;
  for (size_t k = i; k < (colon == std::string::npos ? n : colon); ++k) {
    if (!std::isdigit(static_cast<unsigned char>(clock[k]))) break;
    // Once h reaches the limit further digits are ignored, so a damaged text cannot overflow it.
    if (h < 100000000000LL) h = h * 10 + (clock[k] - '0');
  }
  std::string out;
  // Exactly 24 hours stay "24ч."; days appear from 25 on.
  if (h > 24) {
    out += std::to_string(h / 24) + "сут.";
    h %= 24;
  }
  if (h > 0) out += std::to_string(h) + "ч.";
  if (colon == std::string::npos) return out;
  size_t mStart = colon + 1;
  size_t colon2 = clock.find(':', mStart);
  std::string minutes = clock.substr(mStart, colon2 == std::string::npos ? std::string::npos : colon2 - mStart);
  // Only one leading zero goes: "05" becomes "5", while "00" becomes "0", which the next test
  // leaves out.
  if (!minutes.empty() && minutes[0] == '0') minutes.erase(0, 1);
  if (!minutes.empty() && minutes[0] != '0') out += minutes + "м.";
  if (colon2 == std::string::npos) return out;
  std::string seconds = clock.substr(colon2 + 1);
  if (!seconds.empty() && seconds[0] == '0') seconds.erase(0, 1);
  out += seconds + "с.";
  return out;
}

namespace {
TableSaveResult WriteAligned(const TTableLayout& t, const std::string& path, char separator, Services& s,
                             const StopRequest& stop);
}  // namespace

// Runs WriteAligned and turns its exceptions into a warning and Failed. Those thrown on worker
// threads arrive here too, because RunRowBlocks throws them again on the calling thread.
TableSaveResult SaveAlignedTable(const TTableLayout& t, const std::string& path, char separator, Services& s,
                                 const StopRequest& stop) {
  try {
    return WriteAligned(t, path, separator, s, stop);
  } catch (const std::bad_alloc&) {
    Warn(s, "При попытке записать в файл " + path + " произошла ошибка " + "Не хватает памяти");
  } catch (const std::exception& e) {
    Warn(s, "При попытке записать в файл " + path + " произошла ошибка " + e.what());
  }
  // The Progress object was destroyed when the exception left WriteAligned, so the panels are
  // cleared directly.
  if (s.status) {
    s.status->Status(kStatusOperationPanel, "");
    s.status->Status(kStatusPercentPanel, "");
  }
  return TableSaveResult::Failed;
}

namespace {
TableSaveResult WriteAligned(const TTableLayout& t, const std::string& path, char separator, Services& s,
                             const StopRequest& stop) {
  const int rows = t.Rows(), cols = t.Cols();
  const int64_t cells = static_cast<int64_t>(rows) * cols;
  Progress progress(s, stop, rows, 1);
  // Small tables row after row on this thread, progress every 100 cells;
  // large ones in blocks of some 64 K cells on worker threads.
  RowBlockJob job;
  job.rows = rows;
  const bool small = cells <= 100000;
  job.threads = small ? 1 : 0;
  // Five columns give 20 rows a block in a small table and 13107 in a large one. The inner max
  // guards against zero columns, the outer one against more columns than cells in a block.
  job.blockRows = std::max<int64_t>(1, (small ? 100 : 65536) / std::max(cols, 1));
  int64_t reported = 0;
  // RunRowBlocks reports the running total while Step wants the increase, so the difference is
  // passed on.
  job.progress = [&](int64_t done) {
    bool go = progress.Step(done - reported);
    reported = done;
    return go;
  };

  // Pass 1: the width of every column.
  progress.Operation(kPrepareText);
  // Must match the block count RunRowBlocks computes, since its block numbers index blockWidth.
  const int64_t blocks = (rows + job.blockRows - 1) / job.blockRows;
  std::vector<std::vector<size_t>> blockWidth(static_cast<size_t>(blocks));
  job.produce = [&](int64_t b, int64_t first, int64_t last) {
    std::vector<size_t> w(static_cast<size_t>(cols), 0);
    TTableLayout::RowReader reader(t);
    for (int64_t r = first; r < last; ++r)
      for (int c = 0; c < cols; ++c)
        w[static_cast<size_t>(c)] = std::max(w[static_cast<size_t>(c)], reader.CellLength(c, static_cast<int>(r)));
    // Each block has its own element, so workers need no lock here; consume merges them on the
    // calling thread.
    blockWidth[static_cast<size_t>(b)] = std::move(w);
  };
  std::vector<size_t> width(static_cast<size_t>(cols), 0);
  job.consume = [&](int64_t b) {
    for (int c = 0; c < cols; ++c)
      width[static_cast<size_t>(c)] = std::max(width[static_cast<size_t>(c)], blockWidth[static_cast<size_t>(b)][static_cast<size_t>(c)]);
  };
  if (!RunRowBlocks(job)) {
    progress.ClearStatus();
    return TableSaveResult::Stopped;
  }
  blockWidth.clear();
  int64_t line = 0;
  for (size_t w : width) line += static_cast<int64_t>(w);
  // That is cols - 1 separators and 2 bytes of line end. Widths 8 and 6 give lines of 17 bytes, so
  // row r starts at byte 17 × r.
  line += cols + 1;  // separators and CR LF
  const int64_t size = cols > 0 ? static_cast<int64_t>(rows) * line : 0;

  MappedOutputFile file;
  if (!file.Create(path)) {
    Warn(s, "При создании файла " + path + " произошла ошибка " + SystemErrorText(LastSystemError()));
    progress.ClearStatus();
    return TableSaveResult::Failed;
  }
  uint8_t* view = nullptr;
  // A table without rows skips Map, which refuses a length of 0, and leaves an empty file.
  if (size > 0 && !(view = file.Map(size))) {
    // Read first, because Close makes system calls that may replace the code. Close(0) then
    // empties the file, which may already have its full length.
    uint32_t code = LastSystemError();
    file.Close(0);
    Warn(s, "При попытке записать в файл " + path + " произошла ошибка " + SystemErrorText(code));
    progress.ClearStatus();
    return TableSaveResult::Failed;
  }

  // Pass 2: every line at its place in the mapping.
  progress.Operation(kSaveText);
  progress.Restart(rows);
  // Reset together with Restart, since the second pass counts its rows from 0 again.
  reported = 0;
  job.produce = [&](int64_t, int64_t first, int64_t last) {
    TTableLayout::RowReader reader(t);
    char cell[TTableLayout::kCellMax];
    for (int64_t r = first; r < last; ++r) {
      // Every line has the same length, so workers write to separate parts of the view in whatever
      // order they run.
      char* p = reinterpret_cast<char*>(view + r * line);
      for (int c = 0; c < cols; ++c) {
        const size_t w = width[static_cast<size_t>(c)];
        const size_t n = reader.Cell(c, static_cast<int>(r), cell);
        // Relies on Cell returning no more bytes than CellLength gave in the first pass; otherwise
        // w - n would wrap around to a huge size.
        std::memset(p, ' ', w - n);
        std::memcpy(p + (w - n), cell, n);
        p += w;
        if (c + 1 < cols) *p++ = separator;
      }
      p[0] = '\r';
      p[1] = '\n';
    }
  };
  int64_t linesDone = 0;  // lines of the blocks handed on: a prefix of the file
  // The last block may be short, hence the limit to rows. Blocks that workers filled beyond this
  // prefix are cut off when the save is stopped.
  job.consume = [&](int64_t b) { linesDone = std::min<int64_t>(rows, (b + 1) * job.blockRows); };
  if (!RunRowBlocks(job)) {
    // Keep the whole lines written so far.
    file.Close(linesDone * line);
    progress.ClearStatus();
    return TableSaveResult::Stopped;
  }
  if (!file.Close()) {
    Warn(s, "При попытке записать в файл " + path + " произошла ошибка " + SystemErrorText(LastSystemError()));
    progress.ClearStatus();
    return TableSaveResult::Failed;
  }
  progress.ClearStatus();
  if (s.notifier) s.notifier->Beep(BeepKind::Simple);
  return TableSaveResult::Saved;
}
}  // namespace

// Writes the fixed four-column format: row number, time, and the values of table columns 2 and 3.
// Write errors and exceptions are gathered in one flag and end in a single general message.
TableSaveResult SaveOldFormatTable(const TTableLayout& t, const std::string& path, Services& s,
                                   const StopRequest& stop) {
  OutputFile file;
  if (!file.Create(path)) {
    // A file that cannot be made is said so, like the aligned format does.
    Warn(s, "При создании файла " + path + " произошла ошибка " + SystemErrorText(LastSystemError()));
    return TableSaveResult::Failed;
  }
  Progress progress(s, stop, t.Rows(), 100);
  progress.Operation(kSaveText);
  // A normal line is 42 bytes with its line end, so the buffer reaches at most 32542 before a
  // flush and stays within the reserved space.
  constexpr size_t kBufferSize = 32700, kFlushAbove = 32500;
  std::string out;
  out.reserve(kBufferSize);
  bool failed = false;
  auto flush = [&] {
    // A failed write is only noted here; the row loop tests the flag and ends.
    if (!out.empty() && !file.Write(out.data(), out.size())) failed = true;
    out.clear();
  };
  auto endLine = [&](std::string& line) {
    PadRight(line, kOldLineWidth);
    out += line;
    out += "\r\n";
    if (out.size() > kFlushAbove) flush();
  };
  try {
    // Converted before padding, because PadRight counts bytes and a bar takes one byte in code
    // page 866 but three in UTF-8.
    std::string bars = Utf8ToCp866("     │                  │       │      ");
    std::string title = Utf8ToCp866("  N  │       Время      │ Давл. │ Темп. ");
    std::string rule(kOldLineWidth, kRule);
    // The crosses stand under the bars: column widths 5, 18, 7 and 7 with three bars put those at
    // 5, 24 and 32 and make 40 in all.
    rule[5] = rule[24] = rule[32] = kCross;
    std::string line = bars;
    endLine(line);
    line = title;
    endLine(line);
    line = bars;
    endLine(line);
    line = rule;
    endLine(line);
    char num[32];
    // Row 0 of the table is left out; the fixed heading above stands at the top, and g doubles as
    // the printed row number.
    for (int g = 1; g < t.Rows() && !failed; ++g) {
      line.clear();
      std::string n(num, IntegerText(g, num));
      AppendRight(line, n, 5);
      line += kBar;
      // OldFormatTime adds its unit letters in UTF-8, so the conversion has to follow it and come
      // before the padding to 18.
      AppendRight(line, Utf8ToCp866(OldFormatTime(t.CellText(1, g))), 18);
      line += kBar;
      AppendRight(line, OldValue(t, 2, g), 7);
      line += kBar;
      AppendRight(line, OldValue(t, 3, g), 7);
      endLine(line);
      if (!progress.Step()) {
        // Sends the buffered lines to the file, so that a stopped save keeps the rows formatted so
        // far.
        flush();
        progress.ClearStatus();
        return TableSaveResult::Stopped;
      }
    }
    flush();
    // An error that shows up only on closing also counts as a failed save.
    if (!file.Close()) failed = true;
  } catch (const std::exception&) {
    failed = true;
  }
  progress.ClearStatus();
  if (failed) {
    if (s.notifier) s.notifier->Show("Ошибка", "Сбой в программе при формировании файла таблицы", MsgIcon::Warning);
    return TableSaveResult::Failed;
  }
  return TableSaveResult::Saved;
}

TableSaveResult SaveTableWithDialog(const TTableLayout& table, bool oldFormat, const std::string& suggestedName,
                                    const std::string& dataDir, char separator, Services& services,
                                    const StopRequest& stop) {
  FileDialogRequest rq;
  rq.title = "Сохранить таблицу в файл";
  rq.filter = "Файлы таблицы|*.tbl|Файлы табл. старого формата|*.lst|Текстовые файлы|*.txt|Все файлы|*.*";
  rq.defaultExt = "tbl";
  rq.initialDir = dataDir;
  rq.fileName = suggestedName;
  rq.options = kOverwritePrompt | kHideReadOnly;
  // The dialog service must be present here, unlike the status, notifier and pacer, which are
  // tested before use.
  FileDialogResult chosen = services.dialogs->Save(rq);
  // Cancelling the dialog gives the same result as stopping a save, and no file is touched.
  if (!chosen.accepted) return TableSaveResult::Stopped;
  // The format follows oldFormat alone; the extension chosen in the dialog does not change it.
  return oldFormat ? SaveOldFormatTable(table, chosen.fileName, services, stop)
                   : SaveAlignedTable(table, chosen.fileName, separator, services, stop);
}

}  // namespace qv
