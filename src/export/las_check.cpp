/*
 * Checks the text of a LAS 2.0 file against a set of rules and reports, for each broken rule, the
 * first place and how many more there are. CheckLas first walks the header line by line up to ~A,
 * collecting the version, well and curve items, then checks those items and derives from them the
 * DataRules for the data. ScanDataInRuns cuts the data into runs of whole lines and scans them
 * independently into DataScan results. CheckLas merges these in file order, which restores file
 * line numbers and checks the index step across run borders. The findings are gathered in
 * Findings, and LasCheckReport turns the result into text.
 */
#include "export/las_check.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "data/mapped_file.h"
#include "export/row_blocks.h"

namespace qv {

namespace {

// ---- characters ----

bool Blank(char c) { return c == ' ' || c == '\t'; }

// Bytes that a LAS text in code page 866 never holds: control bytes other
// than TAB, CR and LF, and the pseudo-graphics 0xB0..0xDF, which are what
// Cyrillic text of code page 1251 or UTF-8 turns into when read as 866.
bool ForeignByte(unsigned char b) {
  if (b < 0x20) return b != '\t' && b != '\r' && b != '\n';
  return b == 0x7F || (b >= 0xB0 && b <= 0xDF);
}

std::string Hex(unsigned char b) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "0x%02X", b);
  return buf;
}

std::string ByteText(unsigned char b) {
  return "байт " + Hex(b) +
         (b >= 0xB0 && b <= 0xDF ? " — псевдографика, текст, видимо, в другой кодировке (1251 или UTF-8)"
                                 : " — управляющий символ") +
         ", а не символ текста в кодовой странице 866";
}

// "текст" quoted for a message, cut to a readable length.
std::string Quoted(std::string_view s) {
  // Takes at most 40 bytes; control bytes become "?" so that a tab or stray byte cannot upset the
  // message.
  std::string t(s.substr(0, 40));
  for (char& c : t)
    if (static_cast<unsigned char>(c) < 0x20) c = '?';
  return "«" + t + (s.size() > 40 ? "…" : "") + "»";
}

// "n" and the Russian word form for it (1 строка, 2 строки, 5 строк).
std::string Counted(int64_t n, const char* one, const char* few, const char* many) {
  const int64_t m10 = n % 10, m100 = n % 100;
  // The teens are the exception: 21 takes the first form and 22 the second, but 11 and 12 take the
  // third, as 5 does.
  const char* w = (m10 == 1 && m100 != 11) ? one : (m10 >= 2 && m10 <= 4 && (m100 < 12 || m100 > 14)) ? few : many;
  return std::to_string(n) + " " + w;
}

// ---- numbers ----

constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                             1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// A number as LAS readers take it: [+-] digits [. digits] [E [+-] digits],
// with at least one digit before the exponent. `decimals`: digits after the
// point.
bool IsNumber(const char* p, const char* e, int& decimals) {
  decimals = 0;
  // Steps through the token once, sign, digits, point, exponent; the unsigned comparison below
  // rejects characters under '0' too, because the difference wraps to a large number.
  if (p < e && (*p == '+' || *p == '-')) ++p;
  int digits = 0;
  while (p < e && static_cast<unsigned>(*p - '0') < 10) ++p, ++digits;
  if (p < e && *p == '.') {
    ++p;
    while (p < e && static_cast<unsigned>(*p - '0') < 10) ++p, ++digits, ++decimals;
  }
  // "5." and ".5" pass, since digits on either side of the point count; "." and "-" do not.
  if (digits == 0) return false;
  // An exponent mark needs digits of its own, so "1E" and "1E+" fail. Its digits do not count as
  // decimals: "1.25E3" has 2.
  if (p < e && (*p == 'e' || *p == 'E')) {
    ++p;
    if (p < e && (*p == '+' || *p == '-')) ++p;
    int exp = 0;
    while (p < e && static_cast<unsigned>(*p - '0') < 10) ++p, ++exp;
    if (exp == 0) return false;
  }
  // Leftover characters make the token no number, as in "12,5" or "1.2.3".
  return p == e;
}

// The value of a token that IsNumber accepted: exact for up to 18 digits
// without an exponent, else as strtod reads it.
double NumberValue(const char* p, const char* e) {
  // Collects the digits as one integer and divides once: "-12.50" gives m = 1250 and decimals = 2,
  // so 12.5, then the sign. At most 18 digits are taken, which fits into uint64_t and keeps the
  // divisor index inside kPow10.
  const char* s = p;
  const bool neg = *s == '-';
  if (*s == '+' || *s == '-') ++s;
  uint64_t m = 0;
  int digits = 0, decimals = 0;
  bool point = false;
  for (; s < e; ++s) {
    if (*s == '.') {
      point = true;
      continue;
    }
    if (static_cast<unsigned>(*s - '0') >= 10 || digits >= 18) break;
    m = m * 10 + static_cast<uint64_t>(*s - '0');
    ++digits;
    decimals += point;
  }
  // The loop got through the whole token, so the quick result stands; an exponent or a 19th digit
  // stops it early and leads to strtod.
  if (s == e) {
    const double v = static_cast<double>(m) / kPow10[decimals];
    return neg ? -v : v;
  }
  // strtod needs a terminated string, which a token inside the file bytes is not.
  const std::string copy(p, e);
  return std::strtod(copy.c_str(), nullptr);
}

// Half a unit of the last written digit, the most that rounding can have moved the value: 2
// decimals give 0.005. The clamp keeps the index within the table.
double Tolerance(int decimals) { return 0.5 / kPow10[std::clamp(decimals, 0, 22)]; }

// "%.*f" of a value with the point.
std::string Fixed(double v, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", std::clamp(decimals, 0, 9), v);
  return buf;
}

// ---- lines ----

std::string_view TrimLeft(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && Blank(s[i])) ++i;
  return s.substr(i);
}
std::string_view Trim(std::string_view s) {
  s = TrimLeft(s);
  while (!s.empty() && Blank(s.back())) s.remove_suffix(1);
  return s;
}
// Changes ASCII letters only, so bytes of Cyrillic text pass through unaltered.
std::string Upper(std::string_view s) {
  std::string u(s);
  for (char& c : u)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return u;
}

// "MNEM.UNIT  DATA : DESCRIPTION": the mnemonic up to the first point, the
// unit right after it up to a blank, the data up to the last colon.
struct HeaderItem {
  std::string mnemonic, unit;
  // A view into the checked bytes, valid only as long as they are; mnemonic and unit are copies.
  std::string_view data;
  int64_t line = 0;
};
// Splits "STRT.M 1670.0 : START" into STRT, M and 1670.0. Returns false when there is no point,
// nothing before it, or no colon after it.
bool ParseHeaderLine(std::string_view s, int64_t line, HeaderItem& item) {
  s = TrimLeft(s);
  const size_t dot = s.find('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  // Searching from the right lets the data itself contain colons, as a time such as 12:30 does.
  const size_t colon = s.rfind(':');
  if (colon == std::string_view::npos || colon < dot) return false;
  item.mnemonic = Upper(Trim(s.substr(0, dot)));
  if (item.mnemonic.empty()) return false;
  // The unit starts directly after the point, so a blank there means an empty unit and the rest is
  // data.
  size_t u = dot + 1;
  while (u < colon && !Blank(s[u])) ++u;
  item.unit = std::string(s.substr(dot + 1, u - dot - 1));
  item.data = Trim(s.substr(u, colon - u));
  item.line = line;
  return true;
}

// ---- the rules, as they are found ----

class Findings {
 public:
  // Counts a breach of `rule`; the first one's line and text are kept.
  void Add(LasRule rule, int64_t line, std::string text) {
    Slot& s = slots_[static_cast<size_t>(rule)];
    if (s.count++ == 0) {
      s.line = line;
      s.text = std::move(text);
    }
  }
  // A breach found by a scan of the data: `count` lines from `line` on.
  void AddCounted(LasRule rule, int64_t line, std::string text, int64_t count) {
    // Needed because a clean scan passes line -1 and an empty text, which must not fill the slot.
    if (count <= 0) return;
    Slot& s = slots_[static_cast<size_t>(rule)];
    // The first call with a breach sets the place, so runs have to be added in file order.
    if (s.count == 0) {
      s.line = line;
      s.text = std::move(text);
    }
    s.count += count;
  }
  std::vector<LasDeviation> Deviations() const {
    std::vector<LasDeviation> out;
    // The result follows the order of the LasRule values, not of the lines; the last field is the
    // number of breaches beyond the first.
    for (size_t r = 0; r < slots_.size(); ++r)
      if (slots_[r].count > 0) out.push_back({static_cast<LasRule>(r), slots_[r].line, slots_[r].text, slots_[r].count - 1});
    return out;
  }

 private:
  struct Slot {
    int64_t count = 0, line = 0;
    std::string text;
  };
  // Indexed by the rule's number, so NoData must remain the last LasRule value, or the array
  // becomes too small.
  std::array<Slot, static_cast<size_t>(LasRule::NoData) + 1> slots_;
};

// ---- the data section ----

// What the scan of a run of data lines found. Lines are counted from the
// run's first line (0).
struct DataScan {
  struct First {
    int64_t line = -1, count = 0;
    std::string text;
    // `describe` makes the text, for the first breach only.
    template <class Describe>
    void Add(int64_t l, Describe describe) {
      // Building the message only for the first breach keeps a file with very many bad lines from
      // creating a string for each.
      if (count++ == 0) {
        line = l;
        text = describe();
      }
    }
  };
  int64_t lines = 0;
  First bytes, columns, numbers, indexNull, step;
  bool hasIndex = false;
  double firstIndex = 0, lastIndex = 0;
  int firstDecimals = 0, lastDecimals = 0;
  int64_t firstLine = 0, lastLine = 0;
  // Views into the data, used to quote the index exactly as the file writes it.
  std::string_view firstText, lastText;  // as written
};

// What the header says about the data. It is fixed before the scan and then only read, so the runs
// can share it.
struct DataRules {
  int curves = 0;         // 0: unknown, no column count check
  bool hasNull = false;
  double null = 0;
  bool hasStep = false;   // a STEP other than 0
  double step = 0;
  int stepDecimals = 0;
};

bool StepHolds(const DataRules& r, double prev, int prevDecimals, double cur, int curDecimals) {
  const double tol = Tolerance(prevDecimals) + Tolerance(curDecimals) + Tolerance(r.stepDecimals) +
                     1e-9 * std::max(std::fabs(prev), std::fabs(cur));
  return std::fabs((cur - prev) - r.step) <= tol;
}

std::string StepText(double prev, int prevDecimals, double cur, int curDecimals, const DataRules& r) {
  // The difference is printed with the finest precision of the three numbers, so that rounding
  // does not hide the deviation.
  const int d = std::max({prevDecimals, curDecimals, r.stepDecimals});
  return "индекс изменился на " + Fixed(cur - prev, d) + " (с " + Fixed(prev, prevDecimals) + " на " +
         Fixed(cur, curDecimals) + "), а STEP = " + Fixed(r.step, r.stepDecimals);
}

// Scans one run and knows nothing of its neighbours: line numbers start at 0 and the first index
// has no predecessor. CheckLas adds the line offset and compares the border values later.
void ScanData(const char* p, const char* end, const DataRules& rules, DataScan& out) {
  int64_t line = 0;
  bool havePrev = false;
  double prev = 0;
  int prevDecimals = 0;
  while (p < end) {
    const char* eol = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
    // The last line may lack a newline; a newline at the very end does not start another line.
    if (!eol) eol = end;
    const char* e = eol;
    if (e > p && e[-1] == '\r') --e;
    int values = 0;
    const char* q = p;
    while (q < e) {
      while (q < e && Blank(*q)) ++q;
      if (q >= e) break;
      const char* t = q;
      while (q < e && !Blank(*q)) ++q;
      // Counts the token before judging it, so a token that is no number still fills its column.
      ++values;
      int decimals;
      if (!IsNumber(t, q, decimals)) {
        const std::string_view token(t, static_cast<size_t>(q - t));
        out.numbers.Add(line, [&] { return "значение " + Quoted(token) + " — не число"; });
        // Searching only rejected tokens is enough: an accepted number consists of digits, signs,
        // a point and E, none of which is a foreign byte.
        for (const char c : token)
          if (ForeignByte(static_cast<unsigned char>(c))) {
            out.bytes.Add(line, [&] { return ByteText(static_cast<unsigned char>(c)); });
            break;
          }
        continue;
      }
      // Columns after the first are checked for being numbers but not converted, as only the index
      // value is needed.
      if (values != 1) continue;
      // The index.
      const double v = NumberValue(t, q);
      // Exact comparison works because both sides come from NumberValue: -999.25 and -999.250 give
      // the same double. Skipping the rest leaves prev alone, so the next good index is compared
      // with the last good one.
      if (rules.hasNull && v == rules.null) {
        out.indexNull.Add(line, [&] { return "индекс равен значению NULL " + std::string(t, q); });
        continue;
      }
      if (havePrev && rules.hasStep && !StepHolds(rules, prev, prevDecimals, v, decimals))
        out.step.Add(line, [&] { return StepText(prev, prevDecimals, v, decimals, rules); });
      // Set once per run, while the last values below move on with each good index; together they
      // give the merge the run's two border values.
      if (!out.hasIndex) {
        out.hasIndex = true;
        out.firstIndex = v;
        out.firstDecimals = decimals;
        out.firstLine = line;
        out.firstText = std::string_view(t, static_cast<size_t>(q - t));
      }
      out.lastIndex = v;
      out.lastDecimals = decimals;
      out.lastLine = line;
      out.lastText = std::string_view(t, static_cast<size_t>(q - t));
      havePrev = true;
      prev = v;
      prevDecimals = decimals;
    }
    // An empty line has 0 values and therefore breaks this rule when the curves are known.
    if (rules.curves > 0 && values != rules.curves)
      out.columns.Add(line, [&] {
        return Counted(values, "значение", "значения", "значений") + ", а кривых в разделе ~C — " +
               std::to_string(rules.curves);
      });
    ++line;
    p = eol + 1;
  }
  out.lines = line;
}

// The data section split into runs of whole lines, scanned on worker threads.
std::vector<DataScan> ScanDataInRuns(const char* p, const char* end, const DataRules& rules, size_t runBytes) {
  const size_t size = static_cast<size_t>(end - p);
  const size_t kRunBytes = std::max<size_t>(runBytes, 1);
  std::vector<const char*> starts{p};
  // Jumps a run's length ahead, then on to the next newline, so no line is split. With 10-byte
  // lines and runBytes 25, the newline at 29 makes the second run start at 30 and the third at 60.
  for (size_t at = kRunBytes; at < size;) {
    const char* nl = static_cast<const char*>(std::memchr(p + at, '\n', size - at));
    // Stops without adding a run when no line follows, so the last run is not empty.
    if (!nl || nl + 1 >= end) break;
    starts.push_back(nl + 1);
    at = static_cast<size_t>(nl + 1 - p) + kRunBytes;
  }
  // Sized before the job starts: each block writes only its own element, so the scans need no lock
  // and the vector never moves.
  std::vector<DataScan> scans(starts.size());
  RowBlockJob job;
  job.rows = static_cast<int64_t>(starts.size());
  job.blockRows = 1;
  // A single run, or data of up to 1 MiB, is scanned with one thread.
  job.threads = starts.size() > 1 && size > (size_t{1} << 20) ? 0 : 1;
  job.produce = [&](int64_t b, int64_t, int64_t) {
    const char* s = starts[static_cast<size_t>(b)];
    const char* e = static_cast<size_t>(b) + 1 < starts.size() ? starts[static_cast<size_t>(b) + 1] : end;
    ScanData(s, e, rules, scans[static_cast<size_t>(b)]);
  };
  RunRowBlocks(job);
  return scans;
}

// Yields nothing both for a missing item and for data that is no number; callers that must tell
// these apart test the item first.
std::optional<double> WellNumber(const std::optional<HeaderItem>& item, int& decimals) {
  if (!item) return std::nullopt;
  const char* b = item->data.data();
  const char* e = b + item->data.size();
  if (!IsNumber(b, e, decimals)) return std::nullopt;
  return NumberValue(b, e);
}

}  // namespace

LasCheckResult CheckLas(std::string_view bytes, size_t runBytes) {
  Findings f;
  LasCheckResult result;
  const char* const begin = bytes.data();
  const char* const end = begin + bytes.size();

  // ---- the header: every line up to ~A ----
  std::array<int, 26> seen{};
  char section = 0;
  bool firstSectionSeen = false;
  std::optional<HeaderItem> vers, wrap, strt, stop, step, null;
  std::vector<HeaderItem> curves;
  const char* p = begin;
  const char* data = nullptr;
  int64_t line = 0, dataFirstLine = 0;
  while (p < end) {
    const char* eol = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
    if (!eol) eol = end;
    const char* e = eol;
    if (e > p && e[-1] == '\r') --e;
    ++line;
    const std::string_view text(p, static_cast<size_t>(e - p));
    // Moves on before the line is examined, so the `continue` statements below cannot loop on the
    // same line, and at ~A p already points at the first data byte.
    p = eol < end ? eol + 1 : end;
    for (char c : text)
      if (ForeignByte(static_cast<unsigned char>(c))) {
        f.Add(LasRule::Bytes, line, ByteText(static_cast<unsigned char>(c)));
        break;
      }
    const std::string_view t = TrimLeft(text);
    if (t.empty() || t[0] == '#') continue;
    if (t[0] == '~') {
      // A bare "~" gets a blank as its letter, which matches no known section.
      const char letter = t.size() > 1 ? Upper(t.substr(1, 1))[0] : ' ';
      if (!firstSectionSeen && letter != 'V')
        f.Add(LasRule::VersionFirst, line, "первым должен идти раздел ~V, а стоит " + Quoted(Trim(t)));
      firstSectionSeen = true;
      // The count is compared with exactly 2, so a section that appears three times is reported
      // once. The range test comes first because the letter serves as an array index.
      if (letter >= 'A' && letter <= 'Z' && ++seen[static_cast<size_t>(letter - 'A')] == 2 &&
          std::strchr("VWCA", letter))
        f.Add(LasRule::Sections, line, std::string("раздел ~") + letter + " повторяется");
      section = letter;
      if (letter == 'A') {
        // The header ends here; what follows the letter on this line is not read, and data
        // numbering starts on the next line.
        data = p;
        dataFirstLine = line + 1;
        break;
      }
      continue;
    }
    if (!firstSectionSeen) {
      f.Add(LasRule::VersionFirst, line, "до раздела ~V стоит строка " + Quoted(Trim(t)));
      continue;
    }
    // strchr also finds the terminating zero of its string, so a section of 0 needs its own test.
    if (!std::strchr("VWCP", section) || section == 0) continue;  // ~O and others: free text
    HeaderItem item;
    if (!ParseHeaderLine(text, line, item)) {
      f.Add(LasRule::HeaderLine, line,
            std::string("строка раздела ~") + section + " " + Quoted(Trim(t)) +
                " не в виде «МНЕМОНИКА.ЕДИНИЦА ЗНАЧЕНИЕ : ОПИСАНИЕ»");
      continue;
    }
    auto keep = [&](std::optional<HeaderItem>& slot) {
      // The first occurrence of a mnemonic wins; later ones in the same section are ignored.
      if (!slot) slot = item;
    };
    if (section == 'V') {
      if (item.mnemonic == "VERS") keep(vers);
      if (item.mnemonic == "WRAP") keep(wrap);
    } else if (section == 'W') {
      if (item.mnemonic == "STRT") keep(strt);
      if (item.mnemonic == "STOP") keep(stop);
      if (item.mnemonic == "STEP") keep(step);
      if (item.mnemonic == "NULL") keep(null);
    } else if (section == 'C') {
      curves.push_back(item);
    }
  }

  // ---- the sections and their items ----
  auto has = [&](char s) { return seen[static_cast<size_t>(s - 'A')] > 0; };
  if (!has('V')) f.Add(LasRule::VersionFirst, 0, "нет раздела ~V");
  if (!has('W')) f.Add(LasRule::Sections, 0, "нет раздела ~W");
  if (!has('C')) f.Add(LasRule::Sections, 0, "нет раздела ~C");
  if (!has('A')) f.Add(LasRule::Sections, 0, "нет раздела ~A");
  if (has('V')) {
    int d;
    if (!vers) {
      f.Add(LasRule::Version, 0, "в разделе ~V нет VERS");
    } else if (auto v = WellNumber(vers, d); !v || *v != 2.0) {
      f.Add(LasRule::Version, vers->line, "VERS = " + Quoted(vers->data) + ", а нужно 2.0");
    }
    if (!wrap) {
      f.Add(LasRule::Wrap, 0, "в разделе ~V нет WRAP");
    } else if (Upper(wrap->data) != "NO") {
      f.Add(LasRule::Wrap, wrap->line, "WRAP = " + Quoted(wrap->data) + ", а нужно NO (одна строка на шаг индекса)");
    }
  }
  int strtDec = 0, stopDec = 0, stepDec = 0, nullDec = 0;
  std::optional<double> strtV, stopV, stepV, nullV;
  if (has('W')) {
    // Reports a missing item and a non-numeric one differently but returns nothing for both, which
    // switches off the data checks that depend on it.
    auto item = [&](const char* name, const std::optional<HeaderItem>& it, int& dec) {
      if (!it) {
        f.Add(LasRule::WellItems, 0, std::string("в разделе ~W нет ") + name);
        return std::optional<double>();
      }
      auto v = WellNumber(it, dec);
      if (!v) f.Add(LasRule::WellItems, it->line, std::string(name) + " = " + Quoted(it->data) + " — не число");
      return v;
    };
    strtV = item("STRT", strt, strtDec);
    stopV = item("STOP", stop, stopDec);
    stepV = item("STEP", step, stepDec);
    nullV = item("NULL", null, nullDec);
  }
  if (has('C')) {
    if (curves.empty()) {
      f.Add(LasRule::IndexCurve, 0, "в разделе ~C нет ни одной кривой");
    } else {
      // The first curve of ~C describes the first data column, the index. Its unit is compared
      // with that of STRT, ignoring case, once the mnemonic is accepted and STRT exists.
      const HeaderItem& index = curves.front();
      const std::string& m = index.mnemonic;
      if (m != "DEPT" && m != "DEPTH" && m != "TIME" && m != "INDEX") {
        f.Add(LasRule::IndexCurve, index.line,
              "первая кривая — " + Quoted(m) + ", а индексом может быть только DEPT, DEPTH, TIME или INDEX");
      } else if (strt && Upper(strt->unit) != Upper(index.unit)) {
        f.Add(LasRule::IndexCurve, index.line,
              "единица индексной кривой " + Quoted(index.unit) + " не та, что у STRT " + Quoted(strt->unit));
      }
    }
  }
  result.curves = static_cast<int>(curves.size());

  // ---- the data ----
  if (data) {
    DataRules rules;
    rules.curves = result.curves;
    rules.hasNull = nullV.has_value();
    rules.null = nullV.value_or(0);
    // A STEP of 0 declares an index without a constant step, so no step is checked then.
    rules.hasStep = stepV && *stepV != 0;
    rules.step = stepV.value_or(0);
    rules.stepDecimals = stepDec;
    const std::vector<DataScan> scans = ScanDataInRuns(data, end, rules, runBytes);
    int64_t at = dataFirstLine;  // file line of the run's first line
    const DataScan* firstWithIndex = nullptr;
    const DataScan* lastWithIndex = nullptr;
    int64_t firstBase = 0, lastBase = 0;
    for (const DataScan& s : scans) {
      f.AddCounted(LasRule::Bytes, at + s.bytes.line, s.bytes.text, s.bytes.count);
      f.AddCounted(LasRule::Columns, at + s.columns.line, s.columns.text, s.columns.count);
      f.AddCounted(LasRule::Numbers, at + s.numbers.line, s.numbers.text, s.numbers.count);
      f.AddCounted(LasRule::IndexNull, at + s.indexNull.line, s.indexNull.text, s.indexNull.count);
      // The step from the last index of the runs before to this run's first.
      if (s.hasIndex && lastWithIndex && rules.hasStep &&
          !StepHolds(rules, lastWithIndex->lastIndex, lastWithIndex->lastDecimals, s.firstIndex, s.firstDecimals))
        f.Add(LasRule::Step, at + s.firstLine,
              StepText(lastWithIndex->lastIndex, lastWithIndex->lastDecimals, s.firstIndex, s.firstDecimals, rules));
      // Comes after the border check above, because the border lies before the run's own breaches
      // and the earliest line must be recorded first.
      f.AddCounted(LasRule::Step, at + s.step.line, s.step.text, s.step.count);
      // Runs without a usable index are passed over, so the border check reaches back to the last
      // run that had one.
      if (s.hasIndex) {
        if (!firstWithIndex) {
          firstWithIndex = &s;
          firstBase = at;
        }
        lastWithIndex = &s;
        lastBase = at;
      }
      at += s.lines;
      result.dataRows += s.lines;
    }
    if (result.dataRows == 0) f.Add(LasRule::NoData, 0, "в разделе ~A нет ни одной строки данных");
    if (firstWithIndex && strtV) {
      const DataScan& s = *firstWithIndex;
      // Allows for the rounding of both numbers: an index of 1670.04 agrees with STRT 1670.0
      // (limit 0.055), while 1670.06 does not.
      if (std::fabs(s.firstIndex - *strtV) > Tolerance(s.firstDecimals) + Tolerance(strtDec) + 1e-9 * std::fabs(*strtV))
        f.Add(LasRule::IndexRange, firstBase + s.firstLine,
              "первое значение индекса " + std::string(s.firstText) + ", а STRT = " + Fixed(*strtV, strtDec));
    }
    if (lastWithIndex && stopV) {
      const DataScan& s = *lastWithIndex;
      if (std::fabs(s.lastIndex - *stopV) > Tolerance(s.lastDecimals) + Tolerance(stopDec) + 1e-9 * std::fabs(*stopV))
        f.Add(LasRule::IndexRange, lastBase + s.lastLine,
              "последнее значение индекса " + std::string(s.lastText) + ", а STOP = " + Fixed(*stopV, stopDec));
    }
  }
  result.deviations = f.Deviations();
  return result;
}

LasCheckResult CheckLasFile(const std::string& path) {
  // The mapping must outlive the check, since the header items and index texts are views into it.
  auto file = MappedFile::Map(path, "Не удалось открыть файл " + path, "Не удалось прочитать файл " + path);
  return CheckLas(std::string_view(reinterpret_cast<const char*>(file->data()), file->size()));
}

std::string LasDeviationText(const LasDeviation& d) {
  std::string s = d.line > 0 ? "строка " + std::to_string(d.line) + ": " + d.text : d.text;
  // Adds the remaining count after the first breach: three in total give "(и ещё 2 строки)".
  if (d.more > 0) s += " (и ещё " + Counted(d.more, "строка", "строки", "строк") + ")";
  return s;
}

// One deviation per line with no newline at the end; a file without deviations gives an empty
// string.
std::string LasCheckReport(const LasCheckResult& r) {
  std::string s;
  for (const LasDeviation& d : r.deviations) {
    if (!s.empty()) s += "\n";
    s += LasDeviationText(d);
  }
  return s;
}

}  // namespace qv
