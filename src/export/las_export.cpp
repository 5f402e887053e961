/*
 * Turns plotted series into LAS 2.0 text files indexed by depth or by time. A setup step copies
 * channels and settings into curve lists that share one index, and reads the depth at both ends of
 * the interval to decide whether a depth export is possible. Each exporter then picks the instant
 * of every row, samples the curves into one table on worker threads, collects the header text and
 * formats the rows in two passes, counting before writing. All header text must be collected
 * before the file is mapped, because its size fixes where the rows begin. Failures inside an
 * exporter are thrown and become one message box and a Failed result.
 */
#include "export/las_export.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>

#include "common/codepage.h"
#include "common/filetime.h"
#include "common/last_error.h"
#include "common/output_file.h"
#include "common/services.h"
#include "depth/depth_channels.h"
#include "export/mapped_output_file.h"
#include "export/number_text.h"
#include "export/output_bounds.h"
#include "export/row_blocks.h"
#include "export/sequential_values.h"
#include "settings/settings.h"

namespace qv {

namespace {

constexpr float kNull = std::numeric_limits<float>::quiet_NaN();
// Has to agree with the NULL line spelled out in Block3 and with the literal that ExportLasByTime
// puts for a missing mark; a reader would otherwise take the filler for a measurement.
constexpr char kNullText[] = "-9999";
// The cell table may not grow beyond this (bytes); the user is told instead.
constexpr int64_t kMaxCellBytes = int64_t{1} << 30;

// The cells do not fit: the message gives the size in K.
struct OutOfCellMemory {
  // Worked out by the exporter from rows and curves, carried unchanged through AllocateCells and
  // printed by LasFile::Run.
  int64_t kilobytes;
};

// Characters of a UTF-8 text (one byte each in code page 866).
size_t CharCount(const std::string& s) {
  // Continuation bytes have the form 10xxxxxx and are skipped, so "Поле" is 8 bytes but counts as
  // 4. Padding by bytes would leave Cyrillic values short of their column once converted to code
  // page 866.
  size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}
// Text already at or over the width comes back whole, never cut, so a long company name pushes the
// rest of its header line to the right instead of losing letters.
std::string PadLeft(const std::string& s, size_t width) {
  size_t n = CharCount(s);
  return n >= width ? s : std::string(width - n, ' ') + s;
}
std::string PadRight(const std::string& s, size_t width) {
  size_t n = CharCount(s);
  return n >= width ? s : s + std::string(width - n, ' ');
}
// "%w.df" with a point whatever the locale.
std::string Fixed(double v, int width, int decimals) {
  return PadLeft(FixedText(v, 0, decimals, '.'), static_cast<size_t>(width));
}
std::string Two(int v) { return (v < 10 ? "0" : "") + std::to_string(v); }
std::string Four(int v) {
  std::string s = std::to_string(v);
  return s.size() < 4 ? std::string(4 - s.size(), '0') + s : s;
}

// WRAP NO holds because WriteLines ends each row with a single CR LF, however many curves it has.
const char kBlock1[] =
    "~Version information\r\n"
    "  VERS.                             2.0: CWLS LAS  -  VERSION 2.0\r\n"
    "  WRAP.                              NO: One line per depth step \r\n"
    "~Well information\r\n"
    "# MNEM.UNIT                   DATA TYPE  INFORMATION\r\n"
    "# ====.================================: ===================\r\n";

// The sign of `step` is the caller's business: a depth export that runs upwards passes it
// negative. `what` goes into the first and last lines, `What` into the increment line.
std::string Block2(char unit, double strt, double stop, double step, const char* what, const char* What) {
  std::string u(1, unit);
  return "  STRT." + u + "      " + Fixed(strt, 25, 3) + ": First " + what + " in file\r\n" + "  STOP." + u +
         "      " + Fixed(stop, 25, 3) + ": Last  " + what + " in file\r\n" + "  STEP." + u + "      " +
         Fixed(step, 25, 3) + ": " + What + " increment\r\n";
}

std::string Block3(const TLasWellInformation& w) {
  auto line = [](const char* mnem, const std::string& value, const char* info) {
    return std::string("  ") + mnem + ".       " + PadLeft(value, 25) + ": " + info + "\r\n";
  };
  return "  NULL.M                          -9999: Null  values\r\n" + line("COMP", w.COMP, "COMPANY") +
         line("WELL", w.WELL, "WELL") + line("FLD ", w.FLD, "FIELD") + line("LOC ", w.LOC, "LOCATION") +
         line("CNTY", w.CNTY, "COUNTY") + line("STAT", w.STAT, "STATE") + line("CTRY", w.CTRY, "COUNTRY") +
         line("SRVC", w.SRVC, "SERVICE COMPANY") + "  DATE.                      " + Two(w.day) + "." + Two(w.month) +
         "." + Four(w.year) + ": LOG DATE\r\n" + "  API .                                : API NUMBER\r\n" +
         "~Curve information\r\n" + "# MNEM.UNIT                              TZ CURVE DESCRIPTION\r\n" +
         "# ====.================================: ====================\r\n";
}

const char kBlock4End[] = "# ==========================================================\r\n~ASCII Log Data\r\n";

// An index of -1 or past the end gives an empty text, so a curve without a mnemonic or comment
// still gets its header line and the columns stay aligned with the header.
std::string At(const std::vector<std::string>& v, int k) {
  return k >= 0 && static_cast<size_t>(k) < v.size() ? v[static_cast<size_t>(k)] : std::string();
}

// The file, the progress bar and the failures shared by both writers. The
// header blocks are collected, then header and data lines go through one
// writable mapping of the whole file, so the lines of many blocks can be
// formatted into it at once.
class LasFile {
 public:
  // Services and progress are held by reference and must outlive this object; only the path is
  // copied.
  LasFile(const std::string& path, Services& s, const LasProgress& p) : path_(path), s_(s), p_(p) {}

  void Create() {
    if (!file_.Create(path_)) throw LastErrorMsg("Произошла ошибка:");
  }
  // A header block: code page 866.
  void Header(const std::string& utf8) { head_ += Utf8ToCp866(utf8); }
  // Sizes the file for the header and `lineBytes` of data lines, writes the
  // header and answers where the lines go.
  char* MapLines(int64_t lineBytes) {
    // The header length is taken here and again in Finish, so no Header call may come after this
    // one: the text would not reach the file and the final size would be wrong.
    const int64_t total = static_cast<int64_t>(head_.size()) + lineBytes;
    view_ = file_.Map(total);
    if (!view_) throw LastErrorMsg("Произошла ошибка:");
    std::memcpy(view_, head_.data(), head_.size());
    return reinterpret_cast<char*>(view_) + head_.size();
  }
  // Ends the file after the header and `lineBytes` of lines.
  void Finish(int64_t lineBytes) {
    // A cancel before the rows are mapped arrives here without a view. Mapping zero line bytes
    // first still writes the header blocks collected so far.
    if (!view_) MapLines(0);
    if (!file_.Close(static_cast<int64_t>(head_.size()) + lineBytes)) throw LastErrorMsg("Произошла ошибка:");
  }
  // Moves the bar, serves the user interface; false when cancelled.
  bool Progress(int percent) {
    // The position callback runs only when the percentage changes, but messages are pumped on
    // every call. Cancellation is asked after the pump, so a click handled by it takes effect at
    // once. Both callbacks and the pacer may be absent.
    if (percent != last_ && p_.position) p_.position(percent);
    last_ = percent;
    if (s_.pacer) s_.pacer->Pump();
    return !(p_.cancelled && p_.cancelled());
  }
  int LastPercent() const { return last_; }

  // Done and Cancelled pass through untouched. The exporters throw from any depth and rely on the
  // order here: errors with their own text first, then the cell table, then everything else,
  // including the std::logic_error checks, under one general text.
  static LasResult Run(Services& s, const std::function<LasResult()>& body) {
    std::string text;
    try {
      return body();
    } catch (const LastErrorMsg& e) {
      text = e.Message();
    } catch (const TextError& e) {
      text = e.Message();
    } catch (const OutOfCellMemory& e) {
      text = "Ошибка:\nНе хватает памяти для сохранения всех данных, необходимо " + std::to_string(e.kilobytes) + "K";
    } catch (...) {
      text = "Сбой в программе";
    }
    if (s.notifier) s.notifier->Show(kLasCaption, text, MsgIcon::Warning);
    return LasResult::Failed;
  }

 private:
  std::string path_;
  Services& s_;
  const LasProgress& p_;
  MappedOutputFile file_;
  std::string head_;
  uint8_t* view_ = nullptr;
  // Starting at -1 makes the first Progress(0) count as a change, so the bar is set to zero.
  int last_ = -1;
};

// rows × curves float cells (NaN is the null value) and the instant of
// every row, left unset: the rows taken are filled, the others never read.
struct CellTable {
  // Stored row by row: curve k of row r is at r * curves + k.
  std::unique_ptr<float[]> cells;
  std::unique_ptr<int64_t[]> rowT;
};
CellTable AllocateCells(int64_t rows, int curves, int64_t reportedKilobytes) {
  // Dividing the limit instead of multiplying the sizes keeps this test from overflowing. With 10
  // curves, 2^30 / 4 / 10 allows 26843545 rows. The test for curves comes before the division, so
  // zero curves is refused rather than divided by.
  if (rows < 0 || curves <= 0 || rows > kMaxCellBytes / 4 / curves) throw OutOfCellMemory{reportedKilobytes};
  try {
    CellTable t;
    t.cells = std::make_unique_for_overwrite<float[]>(static_cast<size_t>(rows * curves));
    t.rowT = std::make_unique_for_overwrite<int64_t[]>(static_cast<size_t>(rows));
    return t;
  } catch (const std::bad_alloc&) {
    throw OutOfCellMemory{reportedKilobytes};
  }
}

// Fills the cells of every curve but `skip` at the row instants (which never
// go backwards), in blocks on worker threads; the column `skip` takes
// `skipValues` when given. Marks become 1 or 0 (missingMarkIsNull: a mark
// without a value stays null).
void SampleCells(const LasExportParams& p, const int64_t* rowT, int64_t rows, float* cells, int skip,
                 const float* skipValues, bool marksAs01, bool missingMarkIsNull) {
  const int n = p.curveCount;
  RowBlockJob job;
  job.rows = rows;
  // A block holds about 65536 cells whatever the curve count: 10 curves give 6553 rows. Both lower
  // bounds of 1 matter, for no curves and for more curves than cells in a block. Blocks cover
  // separate rows, so the workers need no lock on the table.
  job.blockRows = std::max<int64_t>(1, 65536 / std::max(n, 1));
  job.threads = rows * n <= 100000 ? 1 : 0;
  job.produce = [&](int64_t, int64_t first, int64_t last) {
    for (int k = 0; k < n; ++k) {
      if (k == skip) {
        if (skipValues)
          for (int64_t r = first; r < last; ++r) cells[static_cast<size_t>(r * n + k)] = skipValues[r];
        continue;
      }
      // Each block and curve gets its own reader, so workers share no reading position. Curves are
      // the outer loop because a reader follows one curve through the rising row instants.
      SequentialValues values(*p.engine, k);
      const bool mark = marksAs01 && k == p.markCurve;
      for (int64_t r = first; r < last; ++r) {
        float v;
        bool found = values.At(rowT[static_cast<size_t>(r)], v);
        float& cell = cells[static_cast<size_t>(r * n + k)];
        if (mark) {
          // A mark of 0.5 becomes 1 and one of 0.005 becomes 0. Without a value, the depth export
          // gets 0 and the time export keeps null, as the caller chooses.
          cell = found ? (v > 0.01f ? 1.0f : 0.0f) : (missingMarkIsNull ? kNull : 0.0f);
        } else {
          cell = found ? v : kNull;
        }
      }
    }
  };
  RunRowBlocks(job);
}

// Where a data line goes: counted (the first pass sizes the file) or written.
struct CountedLine {
  int64_t n = 0;
  void Put(char) { ++n; }
  void Put(const char*, size_t k) { n += static_cast<int64_t>(k); }
  void Value(double v, int decimals) { n += static_cast<int64_t>(FixedTextLength(v, 0, decimals)); }
};
// Offers the same calls as CountedLine so that one generic line function serves both passes. A
// change in what one of them puts must be made in the other too, or WriteLines throws on the
// mismatch. Nothing is bounds-checked here: the buffer behind `p` has to hold the longest line.
struct WrittenLine {
  char* p;
  void Put(char c) { *p++ = c; }
  void Put(const char* s, size_t k) {
    std::memcpy(p, s, k);
    p += k;
  }
  void Value(double v, int decimals) { p += FixedText(v, 0, decimals, '.', p); }
};

// The blank goes in front of the value, not after it, so the first column also starts with one and
// no line ends in a stray separator.
template <class Out>
void PutValue(Out& out, float v, int decimals) {
  out.Put(' ');
  // Every value that is no number (NaN, or an overflow to an infinity) is null.
  if (!std::isfinite(v)) {
    out.Put(kNullText, sizeof kNullText - 1);
    return;
  }
  out.Value(v, decimals);
}

// Writes the data lines of rows [0, rows): `line(r, out)` puts one line.
// The lines are counted in a first pass, then formatted straight into the
// file's mapping, both in blocks on worker threads; progress r × 99 / rows as
// the blocks are done in order. False when cancelled (the file then ends with
// the whole lines of the blocks done).
template <class LineFn>
bool WriteLines(LasFile& file, int64_t rows, int columns, LineFn line) {
  // `columns` only sizes the blocks and the line buffer, so it may exceed the number of values a
  // line really has, but must not be below it by more than the one spare column.
  RowBlockJob job;
  job.rows = rows;
  const bool small = rows * columns <= 100000;
  job.threads = small ? 1 : 0;
  // Small exports line by line, so the bar moves and cancels per line.
  job.blockRows = small ? 1 : std::max<int64_t>(1, 65536 / std::max(columns, 1));
  const int64_t blocks = rows > 0 ? (rows + job.blockRows - 1) / job.blockRows : 0;
  std::vector<int64_t> bytes(static_cast<size_t>(blocks) + 1, 0);

  // The length of block b goes into slot b + 1 and slot 0 stays 0, so the running sum below turns
  // lengths into starts. Lengths 30, 20, 25 become 0, 30, 50, 75: block 1 fills bytes 30 to 50,
  // and the last entry is the size to map.
  job.produce = [&](int64_t b, int64_t first, int64_t last) {
    CountedLine c;
    for (int64_t r = first; r < last; ++r) line(r, c);
    bytes[static_cast<size_t>(b) + 1] = c.n;
  };
  // Counting keeps the bar where it stood but still pumps messages and can be cancelled; the file
  // then holds its header and no rows.
  const int before = std::max(file.LastPercent(), 0);
  job.progress = [&](int64_t) { return file.Progress(before); };
  if (!RunRowBlocks(job)) {
    file.Finish(0);
    return false;
  }
  for (size_t b = 1; b < bytes.size(); ++b) bytes[b] += bytes[b - 1];  // block starts
  char* lines = file.MapLines(bytes.back());

  // The longest line: every value at its longest, a blank before each, CR LF.
  const size_t longest = static_cast<size_t>(columns + 1) * (kFixedTextMax + 1) + 2;
  job.produce = [&](int64_t b, int64_t first, int64_t last) {
    std::vector<char> buf(longest);
    // Blocks own separate byte ranges of the mapping, so workers may finish them in any order.
    char* at = lines + bytes[static_cast<size_t>(b)];
    char* const end = lines + bytes[static_cast<size_t>(b) + 1];
    for (int64_t r = first; r < last; ++r) {
      WrittenLine w{buf.data()};
      line(r, w);
      const size_t n = static_cast<size_t>(w.p - buf.data());
      // The counted and the written line must agree; never write past the block.
      if (n > static_cast<size_t>(end - at)) throw std::logic_error("line longer than counted");
      std::memcpy(at, buf.data(), n);
      at += n;
    }
    // A shortfall would leave bytes that were never written between this block and the next.
    if (at != end) throw std::logic_error("lines shorter than counted");
  };
  int64_t written = 0, doneBytes = 0;
  job.consume = [&](int64_t b) {
    // The last block may be short, hence the minimum. For 250 rows in blocks of 100, the second
    // block gives 200 * 99 / 250 = 79 percent and the third min(250, 300), which is 99.
    // `doneBytes` is where a cancelled file is cut, so it has to move together with `written`.
    written = std::min(rows, (b + 1) * job.blockRows);
    doneBytes = bytes[static_cast<size_t>(b) + 1];
  };
  job.progress = [&](int64_t) { return file.Progress(static_cast<int>(written * 99 / std::max<int64_t>(rows, 1))); };
  const bool done = RunRowBlocks(job);
  file.Finish(doneBytes);
  return done;
}

// Rounds down to a multiple of `m`, for negative values too, where plain division would round
// towards zero: -1500 by 1000 gives -2000, not -1000. `m` must be positive.
int64_t CutDown(int64_t v, int64_t m) {
  int64_t q = v / m;
  if (v % m != 0 && v < 0) --q;
  return q * m;
}

}  // namespace

// Drops blanks found among the first four characters, then takes up to four of what is left,
// stopping at a comma or point, since a point ends the mnemonic in a LAS line. "Вес на крюке"
// gives "Весн" and "ГК, мкР" gives "ГК". The result can be empty.
std::string LasMnemonic(const std::string& caption) {
  // Characters (UTF-8 sequences) of the caption.
  std::vector<std::string> chars;
  for (size_t i = 0; i < caption.size();) {
    size_t j = i + 1;
    while (j < caption.size() && (static_cast<unsigned char>(caption[j]) & 0xC0) == 0x80) ++j;
    chars.push_back(caption.substr(i, j - i));
    i = j;
  }
  std::vector<std::string> kept;
  for (size_t i = 0; i < chars.size(); ++i)
    if (!(i < 4 && chars[i] == " ")) kept.push_back(chars[i]);
  std::string out;
  for (size_t i = 0; i < kept.size() && i < 4; ++i) {
    if (kept[i] == "," || kept[i] == ".") break;
    out += kept[i];
  }
  return out;
}

// Rows lie on an even depth grid, and each takes the values of the first instant at which the
// depth reached it. Depth that turns back adds no rows.
LasResult ExportLasByDepth(const std::string& path, const TLasWellInformation& well,
                           const TLasCurvesInformation& curves, const LasExportParams& p, Services& services,
                           const LasProgress& progress) {
  if (!p.engine || !p.hasGraphStart || path.empty()) return LasResult::NotRun;
  LasFile file(path, services, progress);
  return LasFile::Run(services, [&]() -> LasResult {
    const int n = p.curveCount;
    if (p.depthCurve < 0 || p.depthCurve >= n) throw std::logic_error("no depth curve");
    const int dc = p.depthCurve;
    const bool marks = curves.exportMarks && p.markCurve >= 0 && p.markCurve < n;
    // Depths in whole centimetres.
    const double start = well.startDepth, end = well.endDepth;
    // These two serve only to find the direction; equal depths count as going down.
    const int64_t a = static_cast<int64_t>(start * 100), b = static_cast<int64_t>(end * 100);
    const int64_t dir = b < a ? -1 : 1;
    // The added 0.1 keeps a product that falls just below a whole centimetre from losing one when
    // it is truncated.
    const int64_t step = static_cast<int64_t>(well.depthStep * 100.0 + 0.1);
    if (step <= 0) throw std::logic_error("depth step");
    // Going down, half a step is added and the sum is cut to the grid. With a step of 20, a start
    // of 1000.13 m gives 100013 + 10, cut to 100020, and an end of 1003.47 m gives 100340. That
    // makes 320 / 20 + 1 = 17 rows, both ends included.
    const double half = static_cast<double>(step / 2);
    int64_t first = static_cast<int64_t>(start * 100 + half * static_cast<double>(dir) + 0.001);
    int64_t last = static_cast<int64_t>(end * 100 + half * static_cast<double>(dir) + 0.001);
    if (step > 1) {
      first = first / step * step;
      last = last / step * step;
    }
    const int64_t rows = (first > last ? first - last : last - first) / step + 1;
    CellTable table = AllocateCells(rows, n, rows * n * 4 / 1024);
    float* const cells = table.cells.get();
    int64_t* const rowT = table.rowT.get();
    // The depth of every row, apart from the cells while the time is walked.
    std::unique_ptr<float[]> rowDepth;
    try {
      rowDepth = std::make_unique_for_overwrite<float[]>(static_cast<size_t>(rows));
    } catch (const std::bad_alloc&) {
      throw OutOfCellMemory{rows * n * 4 / 1024};
    }

    // Comes after both allocations, so a lack of memory is reported before the output file is
    // touched.
    file.Create();
    file.Progress(0);
    file.Header(kBlock1);
    if (!file.Progress(5)) {
      file.Finish(0);
      return LasResult::Cancelled;
    }

    // Walk the time in 250 ms steps; each depth step reached takes a row.
    SequentialValues depth(*p.engine, dc);
    // `rows` is only the upper limit; the walk may stop earlier, and from then on `filled` is the
    // row count.
    int64_t cursor = first, firstDepth = first, lastDepth = first, filled = 0;
    bool started = false;
    for (int64_t t = p.intervalStart; t < p.intervalEnd && filled < rows; t += kDepthSamplePeriodMs) {
      float d;
      if (!depth.At(t, d)) break;
      int64_t j = static_cast<int64_t>(static_cast<double>(d) * 100 + 0.001);
      if (step > 1) j = j / step * step;
      // Depths not yet at the next row are passed over, which also ignores any movement back over
      // rows already taken.
      if (dir > 0 ? j < cursor : j > cursor) continue;
      // The first depth reached can lie beyond the planned start. The grid then begins there, and
      // STRT is printed from it, rather than filling rows that were never measured.
      if (!started) {
        firstDepth = cursor = j;
        started = true;
      }
      lastDepth = j;
      // The rows up to this depth share the values sampled at t.
      do {
        // A jump over several steps fills them all from one instant: with the next row at 100040,
        // a step of 20 and a depth of 100080, three rows share `t`.
        rowT[filled] = t;
        rowDepth[static_cast<size_t>(filled)] = static_cast<float>(static_cast<double>(cursor) * 0.01);
        ++filled;
        cursor += step * dir;
      } while (filled < rows && (dir > 0 ? cursor <= j : cursor >= j));
    }
    // The depth column takes the grid depths instead of sampled ones, so the printed index moves
    // evenly.
    SampleCells(p, rowT, filled, cells, dc, rowDepth.get(), true, false);
    rowDepth.reset();

    // Can only be written after the walk, which finds the first and last depth and so the sign of
    // the step.
    file.Header(Block2('M', static_cast<double>(firstDepth) * 0.01, static_cast<double>(lastDepth) * 0.01,
                       (lastDepth < firstDepth ? -1.0 : 1.0) * well.depthStep, "depth", "Depth"));
    std::string block3 = Block3(well);
    block3 += "  DEPT.M                               : 0.00" + At(curves.comments, dc) + "\r\n";
    if (marks)
      block3 += "  " + PadRight("MM", 4) + ".                                : " + Fixed(0.0, 5, 2) + " " +
                At(curves.comments, p.markCurve) + "\r\n";
    // Curve lines and data columns must keep one order: depth, marks if exported, then this list.
    // The mark curve is left out of the list even when marks are off, so it then appears in
    // neither.
    std::vector<int> others;
    std::vector<int64_t> shift(static_cast<size_t>(n), 0);
    for (int k = 0; k < n; ++k) {
      if (k == dc || k == p.markCurve) continue;
      others.push_back(k);
      const float rp = static_cast<size_t>(k) < curves.recordPoints.size() ? curves.recordPoints[static_cast<size_t>(k)] : 0.0f;
      block3 += "  " + PadRight(At(curves.mnemonics, k), 4) + ".                                : " +
                Fixed(curves.useRecordPoints ? rp : 0.0, 5, 2) + " " + At(curves.comments, k) + "\r\n";
      // The sensor's offset from the recording point of the depth, in rows.
      if (curves.useRecordPoints && k != p.speedCurve)
        shift[static_cast<size_t>(k)] =
            static_cast<int64_t>(static_cast<double>(rp) * 100 / static_cast<double>(step) + 0.5001);
    }
    file.Header(block3 + kBlock4End);

    auto decimals = [&](int k) { return static_cast<size_t>(k) < p.decimals.size() ? p.decimals[static_cast<size_t>(k)] : 3; };
    const bool done = WriteLines(file, filled, n + 1, [&](int64_t r, auto& out) {
      PutValue(out, cells[static_cast<size_t>(r * n + dc)], 3);
      if (marks) out.Put(cells[static_cast<size_t>(r * n + p.markCurve)] > 0.5f ? " 1" : " 0", 2);
      for (int k : others) {
        // A record point of 2.5 m with a step of 20 cm shifts by 12.5 + 0.5001, cut to 13 rows.
        // Going down, row 20 takes row 7, and the first 13 rows have no source and print null;
        // going up, the source lies 13 rows further on.
        const int64_t src = r - shift[static_cast<size_t>(k)] * dir;
        PutValue(out, src < 0 || src >= filled ? kNull : cells[static_cast<size_t>(src * n + k)], decimals(k));
      }
      out.Put("\r\n", 2);
    });
    // WriteLines has already closed the file at a whole line. The bar reaches 100 only once the
    // closing succeeded, and a cancel at that point is too late to count.
    if (!done) return LasResult::Cancelled;
    file.Progress(100);
    return LasResult::Done;
  });
}

// Rows lie on an even time grid and every curve is sampled, depth included. The index counts from
// midnight of the day the graph starts.
LasResult ExportLasByTime(const std::string& path, const TLasWellInformation& well,
                          const TLasCurvesInformation& curves, const LasExportParams& p, Services& services,
                          const LasProgress& progress) {
  if (!p.engine || !p.hasGraphStart || path.empty()) return LasResult::NotRun;
  LasFile file(path, services, progress);
  return LasFile::Run(services, [&]() -> LasResult {
    const int n = p.curveCount;
    const int64_t T = p.timeStepS;
    if (T <= 0) throw std::logic_error("time step");
    const int64_t tms = T * 1000;
    CivilTime day = FromFileTimeMs(p.graphStartMs);
    day.hour = day.minute = day.second = day.ms = 0;
    // Added to a graph time, this gives milliseconds since that midnight. A graph started at 08:30
    // has 30600000, so one minute into it prints as 511.0 minutes. The count does not wrap and
    // goes on past 1440 on the next day.
    const int64_t dayOffset = p.graphStartMs - ToFileTimeMs(day);
    // One choice governs the unit in STRT, STOP, STEP and the TIME curve line as well as the scale
    // and decimals of the index column, so they must change together.
    const bool minutes = T > 5;
    const char unit = minutes ? 'M' : 'S';
    const int64_t s = CutDown(p.intervalStart + dayOffset, tms), e = CutDown(p.intervalEnd + dayOffset, tms);
    auto inUnit = [&](int64_t ms) { return minutes ? static_cast<double>(ms) / 60000.0 : static_cast<double>(ms) * 0.001; };
    const int64_t rows = (e > s ? e - s : s - e) / 1000 / T + 1;
    if (rows > kRowsWrittenUnchecked) {
      // Inside this block the name hides the `curves` parameter and means the indices 0 to n - 1.
      // An empty refusal text lets the export go on; any other text reaches the user through Run.
      std::vector<int> curves(static_cast<size_t>(std::max(n, 0)));
      for (int k = 0; k < n; ++k) curves[static_cast<size_t>(k)] = k;
      const std::string why =
          RowCountRefusal(rows, FillableRows(*p.engine, curves, CutDown(p.intervalStart, tms), tms, rows));
      if (!why.empty()) throw TextError("Ошибка:\n" + why);
    }
    // Depth is optional here: -1 leaves the DEPT line out of the header and its column out of the
    // rows alike.
    const int dc = p.depthCurve >= 0 && p.depthCurve < n ? p.depthCurve : -1;
    const bool marks = curves.exportMarks && p.markCurve >= 0 && p.markCurve < n;
    // AllocateCells refuses zero curves, hence at least one. The extra 1 keeps a small table from
    // being reported as 0K.
    CellTable table = AllocateCells(rows, std::max(n, 1), rows * n * 4 / 1024 + 1);
    float* const cells = table.cells.get();
    int64_t* const rowT = table.rowT.get();

    file.Create();
    file.Progress(0);
    file.Header(kBlock1);
    if (!file.Progress(5)) {
      file.Finish(0);
      return LasResult::Cancelled;
    }

    int64_t filled = 0;
    for (int64_t t = CutDown(p.intervalStart, tms); t < p.intervalEnd && filled < rows; t += tms)
      rowT[static_cast<size_t>(filled++)] = t;
    // No column is replaced, and a mark without a value stays null, so it prints as -9999 where
    // the depth export prints 0.
    SampleCells(p, rowT, filled, cells, -1, nullptr, true, true);

    file.Header(Block2(unit, inUnit(s), inUnit(e), minutes ? static_cast<double>(T) / 60.0 : static_cast<double>(T),
                       "time", "Time"));
    std::string block3 = Block3(well);
    block3 += std::string("  TIME.") + unit + "                               : Время от начала суток\r\n";
    if (dc >= 0) block3 += "  DEPT.M                               : " + At(curves.comments, dc) + "\r\n";
    if (marks)
      block3 += "  " + PadRight("MM", 4) + ".                                : " + At(curves.comments, p.markCurve) + "\r\n";
    std::vector<int> others;
    for (int k = 0; k < n; ++k) {
      if (k == dc || k == p.markCurve) continue;
      others.push_back(k);
      block3 += "  " + PadRight(At(curves.mnemonics, k), 4) + ".                                : " +
                At(curves.comments, k) + "\r\n";
    }
    file.Header(block3 + kBlock4End);

    auto decimals = [&](int k) { return static_cast<size_t>(k) < p.decimals.size() ? p.decimals[static_cast<size_t>(k)] : 3; };
    const bool done = WriteLines(file, filled, n + 1, [&](int64_t r, auto& out) {
      const int64_t tod = CutDown(rowT[static_cast<size_t>(r)] + dayOffset, tms);
      out.Put(' ');
      out.Value(inUnit(tod), minutes ? 1 : 0);
      if (dc >= 0) PutValue(out, cells[static_cast<size_t>(r * n + dc)], 3);
      if (marks) {
        const float m = cells[static_cast<size_t>(r * n + p.markCurve)];
        if (std::isnan(m)) out.Put(" -9999", 6);
        else out.Put(m > 0.5f ? " 1" : " 0", 2);
      }
      for (int k : others) PutValue(out, cells[static_cast<size_t>(r * n + k)], decimals(k));
      out.Put("\r\n", 2);
    });
    if (!done) return LasResult::Cancelled;
    file.Progress(100);
    return LasResult::Done;
  });
}

// Returns true when a depth export is possible. On false, the engine, parameters, curve lists and
// well data are still filled, so they remain usable for a time export. The user gets a message
// only when a depth channel exists but has no value at an end of the interval.
bool TLasExportSetup::Prepare(const LasSource& source, const CXQVLparams& settings, Notifier& notifier) {
  channels.clear();
  for (const TChanel* ch : source.channels)
    if (ch && ch->series.ValidCount() > 0) channels.push_back(ch);
  // Channels without valid samples are dropped before the cut to the slot limit, so they use up no
  // slot. From here on k means the same channel in the engine, mnemonics, comments, record points
  // and decimals.
  const int n = static_cast<int>(std::min<size_t>(channels.size(), kPlotSlots));
  channels.resize(static_cast<size_t>(n));
  params = LasExportParams();
  // Points into this object, so the parameters must not be used after it is gone.
  params.engine = &engine;
  params.curveCount = n;
  params.hasGraphStart = true;
  params.graphStartMs = source.graphStartMs;
  params.intervalStart = source.intervalStart;
  params.intervalEnd = source.intervalEnd;
  engine.Reset(n);
  engine.SetTimeRange(source.intervalStart, source.intervalEnd);
  curves = TLasCurvesInformation();
  for (int k = 0; k < n; ++k) {
    const TChanel& ch = *channels[static_cast<size_t>(k)];
    engine.SetSeries(k, ch.series);
    engine.SetName(k, ch.caption);
    if (ch.number == kSpeedChannel || ch.number == kDepthChannel || ch.number == kMarkChannel)
      engine.ShiftSeriesStart(k, source.depthOffset + source.depthShift);
    if (ch.number == kSpeedChannel) params.speedCurve = k;
    if (ch.number == kDepthChannel) params.depthCurve = k;
    if (ch.number == kMarkChannel) params.markCurve = k;
    // A number outside the settings table is still exported, with 3 decimals, the channel's own
    // text and no record point.
    const bool known = ch.number >= 0 && ch.number < kChannelCount;
    const PropChan* prop = known ? &settings.PropChan[static_cast<size_t>(ch.number)] : nullptr;
    params.decimals.push_back(prop ? prop->decimals : 3);
    curves.mnemonics.push_back(LasMnemonic(ch.caption));
    std::string comment = prop ? prop->Comment() : std::string();
    curves.comments.push_back(comment.empty() ? ch.text : comment);
    // The setting is in thousandths of a metre: 2500 becomes 2.5. Channels numbered from
    // kSpeedChannel upwards get 0, so the depth export does not shift them.
    curves.recordPoints.push_back(prop && ch.number < kSpeedChannel ? static_cast<float>(prop->recordPoint * 0.001)
                                                                    : 0.0f);
  }
  curves.exportMarks = settings.LasMarks && params.markCurve >= 0;
  curves.useRecordPoints = settings.LasRecordPoints;

  well = TLasWellInformation();
  well.COMP = settings.Company;
  well.WELL = settings.Well;
  well.FLD = settings.Field;
  well.LOC = settings.Location;
  well.CTRY = settings.Country;
  well.SRVC = settings.SrvCompany;
  const CivilTime date = FromFileTimeMs(source.graphStartMs);
  well.day = date.day;
  well.month = date.month;
  well.year = date.year;
  // One setting holds both choices: 0 to 3 picks a depth step, -1 to -8 picks time entries 0 to 7.
  // The kind not chosen falls back to its default, so -4 gives time entry 3 with depth step 3, and
  // 1 gives depth step 1 with time entry 2.
  const int step = settings.LasStep;
  well.depthStep = step >= 0 && step < 4 ? kLasDepthSteps[step] : kLasDepthSteps[3];
  const int timeEntry = step < 0 && -step - 1 < 8 ? -step - 1 : 2;
  params.timeStepS = kLasTimeSteps[timeEntry];

  // Cleared before the early returns, so an earlier successful call leaves no stale answer.
  byDepth_ = false;
  if (params.depthCurve < 0) return false;
  // Both calls have to succeed; the two neighbour times themselves are not used. The depths read
  // go straight into the well data, where the exporter takes its direction and row count from
  // them.
  auto read = [&](int64_t t, float& v) {
    int64_t before, after;
    return engine.NeighbourSampleTimes(params.depthCurve, t, false, before, after) &&
           engine.ValueAt(params.depthCurve, t, v);
  };
  if (!read(source.intervalStart, well.startDepth)) {
    notifier.Show("Экспорт по глубине невозможен", "В выбранном интервале в начале графика нет информации о глубине",
                  MsgIcon::Error);
    return false;
  }
  if (!read(source.intervalEnd, well.endDepth)) {
    notifier.Show("Экспорт по глубине невозможен", "В выбранном интервале в конце графика нет информации о глубине",
                  MsgIcon::Error);
    return false;
  }
  byDepth_ = true;
  return true;
}

}  // namespace qv
