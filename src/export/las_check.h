#pragma once
// A LAS 2.0 file read back and held against the rules that LAS readers rely
// on: the ~V section first with VERS 2.0 and WRAP NO; ~W with STRT, STOP,
// STEP and NULL, consistent with the index column; ~C with one curve line per
// data column and the index curve first; ~A rows of one column count, numbers
// only; nothing but the characters of code page 866 text.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

enum class LasRule {
  Bytes,        // a byte that 866 text does not hold (control byte, pseudo-graphics)
  VersionFirst, // ~V is the first section
  Version,      // VERS 2.0 in ~V
  Wrap,         // WRAP NO in ~V
  Sections,     // ~V, ~W, ~C and ~A each once (a section after ~A reads as values that are no numbers)
  HeaderLine,   // "MNEM.UNIT DATA : DESCRIPTION" in ~V, ~W, ~C, ~P
  WellItems,    // STRT, STOP, STEP, NULL in ~W, each a number
  IndexCurve,   // the first curve is DEPT, DEPTH, TIME or INDEX, in the unit of STRT
  Columns,      // every data row has one value per curve
  Numbers,      // every value is a number
  IndexNull,    // the index is never the NULL value
  IndexRange,   // the first and last index equal STRT and STOP
  Step,         // the index moves by STEP from row to row (when STEP is not 0)
  NoData,       // at least one data row
};

// One rule broken: where first (1-based line; 0: the whole file), what was
// found, and on how many further lines the same rule breaks.
struct LasDeviation {
  LasRule rule;
  int64_t line = 0;
  std::string text;  // UTF-8
  int64_t more = 0;
};

struct LasCheckResult {
  std::vector<LasDeviation> deviations;  // in the order of the rules above
  int curves = 0;          // curve lines of ~C
  int64_t dataRows = 0;    // lines of ~A
  bool ok() const { return deviations.empty(); }
};

// Checks the bytes of a LAS file. The data lines are scanned in runs of
// about `runBytes` on worker threads; the result does not depend on it.
LasCheckResult CheckLas(std::string_view bytes, size_t runBytes = size_t{4} << 20);
// Maps the file and checks it; throws LastErrorMsg when it cannot be read.
LasCheckResult CheckLasFile(const std::string& path);

// "строка 12: ..." and, when the rule breaks again, "(и ещё N строк)".
std::string LasDeviationText(const LasDeviation& d);
// Every deviation on a line of its own.
std::string LasCheckReport(const LasCheckResult& r);

// The information box shown after a successful export whose file breaks a
// rule: caption and the text before the list.
inline constexpr char kLasCheckCaption[] = "Проверка LAS-файла";
inline constexpr char kLasCheckIntro[] = "Файл отступает от правил LAS 2.0, на которые полагаются программы чтения:";

}  // namespace qv
