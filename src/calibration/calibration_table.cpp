/*
 * Converts raw codes into pressure and temperature and back, using polynomials from a text file or
 * knot tables from a stored area; the variant given at construction picks the route. Build or
 * LoadText fills the coefficients once, and a file failure that Build keeps is raised later by
 * CheckError. Pressure needs temperature and temperature needs pressure, so the forward
 * conversions iterate until the two agree, while the inverse ones bisect over codes using the same
 * forward functions. Const methods still change the mutable switch point, last result and cache,
 * so earlier calls can affect how a later one starts.
 */
#include "calibration/calibration_table.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "common/binary.h"
#include "common/last_error.h"
#include "calibration/profile_reader.h"

namespace qv {

const char* const calib::kTableErrorText = "Была ошибка в CTable";

namespace {

// c0 x^n + c1 x^(n-1) + ... + cn.
double Poly(const double* c, int degree, double x) {
  // Horner's scheme, highest power first, reading degree + 1 coefficients: for {2, 3, 4}, degree 2
  // and x = 10, r goes 2, 23, 234.
  double r = 0;
  for (int i = 0; i <= degree; ++i) r = r * x + c[i];
  return r;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// The calibration text read as a stream: numbers skip the blanks before
// them; a number that cannot be read, or the end of the text, fails the
// stream and every later read then does nothing (the values stay 0).
class NumberStream {
 public:
  explicit NumberStream(std::string_view text) : s_(text) {}

  // The newline is consumed but not returned, while a '\r' before it stays in the result. A last
  // line without a newline is still returned; only a call made at the end of the text fails the
  // stream.
  std::string Line() {
    if (failed_ || pos_ >= s_.size()) {
      failed_ = true;
      return {};
    }
    size_t end = s_.find('\n', pos_);
    std::string line(s_.substr(pos_, end == std::string_view::npos ? std::string_view::npos : end - pos_));
    pos_ = end == std::string_view::npos ? s_.size() : end + 1;
    return line;
  }

  // Reaching the end of the text here is not a failure; the next read is what fails.
  void SkipLine() {
    if (failed_) return;
    size_t end = s_.find('\n', pos_);
    pos_ = end == std::string_view::npos ? s_.size() : end + 1;
  }

  // Fails at the end of the text, so a text that ends right after its last number fails the stream
  // here; the numbers already stored stay valid.
  void SkipChar() {
    if (failed_) return;
    if (pos_ >= s_.size()) {
      failed_ = true;
      return;
    }
    ++pos_;
  }

  // Whether one of the first three characters of the coming line is a digit.
  bool NextLineStartsWithDigit() const {
    // Only peeks, without moving the position. Blanks and signs count among the three characters:
    // " -1.5" gives true because the digit is third, "  -1.5" gives false.
    if (failed_) return false;
    for (size_t i = pos_; i < s_.size() && i < pos_ + 3 && s_[i] != '\n'; ++i)
      if (s_[i] >= '0' && s_[i] <= '9') return true;
    return false;
  }

  double Number() {
    if (failed_) return 0;
    while (pos_ < s_.size() && IsBlank(s_[pos_])) ++pos_;
    size_t start = pos_;
    // std::from_chars does not accept a leading plus, so it is stepped over by hand.
    if (start < s_.size() && s_[start] == '+') ++start;
    const char* first = s_.data() + start;
    const char* last = s_.data() + s_.size();
    const char* digits = first;
    if (digits < last && *digits == '-') ++digits;
    // Requires a digit or a point after the optional minus, because std::from_chars would also
    // accept words such as "inf" and "nan" as numbers.
    if (digits >= last || !((*digits >= '0' && *digits <= '9') || *digits == '.')) {
      failed_ = true;
      return 0;
    }
    double v = 0;
    auto res = std::from_chars(first, last, v, std::chars_format::general);
    if (res.ec == std::errc::invalid_argument || res.ptr == first) {
      failed_ = true;
      return 0;
    }
    pos_ = static_cast<size_t>(res.ptr - s_.data());
    if (res.ec == std::errc::result_out_of_range) {
      failed_ = true;
      return 0;
    }
    return v;
  }

  bool Failed() const { return failed_; }

 private:
  // Only a view: the text must outlive the stream.
  std::string_view s_;
  size_t pos_ = 0;
  bool failed_ = false;
};

// A line without '=' means an offset of 0, and so does the empty string that Line returns once the
// text has run out.
double OffsetOfLine(const std::string& line) {
  const size_t eq = line.find('=');
  if (eq == std::string::npos) return 0;
  return LeadingNumber(std::string_view(line).substr(eq + 1));
}

// A signed quantity of the stored calibration area.
double Signed(uint16_t w) { return w < 0xE001 ? static_cast<double>(w) : -static_cast<double>(w - 0xE000); }

// The result stays within 0..hi, fractions dropped: 3.7 gives 3. Comparing with hi before the cast
// matters, since converting a double too large for int is undefined.
int ClampIndex(double s, int hi) {
  if (!(s > 0)) return 0;  // also a NaN
  if (s >= hi) return hi;
  return static_cast<int>(s);
}

// Clamping to two thousand million keeps the value inside a 32-bit int before it is converted;
// infinities and NaN become 0.
int RoundToInt(double v) {
  if (!std::isfinite(v)) return 0;
  return static_cast<int>(std::lround(std::clamp(v, -2.0e9, 2.0e9)));
}

int TruncToInt(double v) {
  if (!std::isfinite(v)) return 0;
  return static_cast<int>(std::clamp(v, -2.0e9, 2.0e9));
}

// Bisection over integer codes lo..hi starting at `start` for the code whose
// f is nearest to target; stops once the deviation is at most tolerance.
template <typename F>
uint16_t Bisect(F f, double target, int hi, int start, double tolerance) {
  int lo = 0;
  // The direction is taken from the two end codes, so f must be monotonic between them. Example
  // with f(c) = 2c, target 9.2, hi = 7, start 4: 8 is too low, so lo = 5; code 6 gives 12, so hi =
  // 5; code 5 gives 10, the nearest, and the range then runs empty.
  const bool rising = f(hi) >= f(0);
  int code = start;
  int best = code;
  double bestDev = std::numeric_limits<double>::infinity();
  for (int h = 0; h < calib::kMaxHalvings; ++h) {
    const double v = f(code);
    const double dev = std::fabs(v - target);
    if (dev < bestDev) {
      bestDev = dev;
      best = code;
    }
    // A value that is not finite gives no direction to continue in, so the search ends with the
    // best code found so far.
    if (bestDev <= tolerance || !std::isfinite(v)) break;
    if ((v < target) == rising)
      lo = code + 1;
    else
      hi = code - 1;
    if (lo > hi) break;
    code = lo + (hi - lo) / 2;
  }
  if (bestDev > tolerance) {
    // The crossing lies between two codes; the bisection may have looked at one side only.
    for (int n : {best - 1, best + 1}) {
      if (n < 0 || n > 0xFFFF) continue;
      const double dev = std::fabs(f(n) - target);
      if (dev < bestDev) {
        bestDev = dev;
        best = n;
      }
    }
  }
  // A target outside the range of f does not fail: the code with the nearest value seen is
  // returned, so callers that care must check the deviation themselves.
  return static_cast<uint16_t>(best);
}

}  // namespace

CTable::CTable(uint32_t instrumentNumber, int variant, std::span<const uint8_t> storedArea,
               const std::string& calibrationDir)
    : number_(instrumentNumber), variant_(variant) {
  Build(storedArea, calibrationDir, true);
}

CTable::CTable(uint32_t instrumentNumber, int variant, std::span<const uint8_t> storedArea,
               const std::string& calibrationDir, std::nothrow_t)
    : number_(instrumentNumber), variant_(variant) {
  Build(storedArea, calibrationDir, false);
}

std::string CTable::FilePath(const std::string& calibrationDir, uint32_t instrumentNumber) {
  std::string name = std::to_string(instrumentNumber) + ".rez";
  if (calibrationDir.empty()) return name;
  const char last = calibrationDir.back();
  // Either kind of slash at the end is accepted on every platform, so no second separator is
  // added. An empty directory gives the bare file name, which is relative to the current
  // directory.
  if (last == '/' || last == '\\') return calibrationDir + name;
#if defined(_WIN32)
  return calibrationDir + "\\" + name;
#else
  return calibrationDir + "/" + name;
#endif
}

// The stored variant never touches the file system, so its channel calibrations and supply factor
// keep the defaults from the class. On a file failure LoadText is skipped and the coefficients
// stay 0; fileError_ is what stops the conversions from using them.
void CTable::Build(std::span<const uint8_t> storedArea, const std::string& calibrationDir, bool throwOnError) {
  if (variant_ == calib::kStored) {
    DecodeStoredArea(storedArea);
    return;
  }
  const std::string path = FilePath(calibrationDir, number_);
  calib::FileBytes file = calib::ReadWholeFile(path);
  if (file.error != 0) {
    fileError_ = file.error;
    const char* what = file.error == calib::kOpenFailed   ? "Ошибка при открытии файла\n"
                       : file.error == calib::kSizeFailed ? "Ошибка при получении размера файла\n"
                                                          : "Ошибка при чтении файла\n";
    LastErrorMsg error(what + path, file.systemCode);
    buildError_ = error.Message();
    if (throwOnError) throw error;
    return;
  }
  LoadText(file.bytes);
}

// Shares LoadText with the file constructors but reads no file, so fileError_ stays 0. The variant
// must be a file variant, because the stored tables are not filled here.
CTable CTable::FromText(uint32_t instrumentNumber, int variant, std::string_view text) {
  CTable t;
  t.number_ = instrumentNumber;
  t.variant_ = variant;
  t.LoadText(text);
  return t;
}

// The same text is read twice: by position for the offsets and polynomials, then by section and
// key for the channel calibrations.
void CTable::LoadText(std::string_view text) {
  ParseCalibrationText(text);
  const ProfileReader ini(text);
  // The fallback pair k = 0, b = -1111 makes the channel give -1111 for every code. Each of the
  // three channels has its own such constant.
  rist_ = {LeadingNumber(ini.GetString("rist", "k", "0")), LeadingNumber(ini.GetString("rist", "b", "-1111"))};
  vlag_ = {LeadingNumber(ini.GetString("vlag", "k", "0")), LeadingNumber(ini.GetString("vlag", "b", "-2222"))};
  sti_ = {LeadingNumber(ini.GetString("sti", "k", "0")), LeadingNumber(ini.GetString("sti", "b", "-3333"))};
  upowerK_ = LeadingNumber(ini.GetString("upower", "k", "0.0392"));
}

// Reads strictly in file order: two offset lines, an ignored line, four numbers, then a block
// whose layout depends on the line after them. If the text ends early or a number is unreadable,
// the coefficients from there on stay 0.
void CTable::ParseCalibrationText(std::string_view text) {
  NumberStream in(text);
  pOffset_ = OffsetOfLine(in.Line());
  tOffset_ = OffsetOfLine(in.Line());
  in.Line();  // ignored
  double* a = a_.data();
  for (int i = 0; i < 4; ++i) a[i] = in.Number();
  // The layout check looks at the start of a line, so the rest of the line holding A0..A3 has to
  // be dropped first.
  in.SkipLine();
  fiveColumn_ = in.NextLineStartsWithDigit();
  // Stores row by row, so column c of row r lands at first + r * width + c: rows(10, 5, 5) puts
  // row 2, column 3 into a[23]. FileTemperature and FilePressure rely on this order.
  auto rows = [&](int first, int count, int width) {
    for (int r = 0; r < count; ++r) {
      for (int c = 0; c < width; ++c) a[first + r * width + c] = in.Number();
      in.SkipChar();
    }
  };
  if (fiveColumn_) {
    a[4] = in.Number();
    in.SkipChar();
    rows(5, 1, 5);    // A5..A9
    rows(10, 5, 5);   // temperature coefficients, polynomials in pressure
    rows(35, 5, 5);   // pressure coefficients, polynomials in temperature
    for (int i = 60; i < 65; ++i) a[i] = in.Number();  // fast thermometer
  } else {
    rows(4, 1, 4);    // A4..A7
    rows(8, 4, 5);    // temperature coefficients, polynomials in pressure
    rows(28, 4, 4);   // pressure coefficients above the switch point
    rows(44, 4, 4);   // ... at or below it
    rows(60, 4, 1);   // fast thermometer
  }
}

void CTable::DecodeStoredArea(std::span<const uint8_t> area) {
  // A shorter area is padded with zeros and a longer one is cut, so every word index used below
  // stays inside the buffer.
  std::array<uint8_t, calib::kStoredAreaSize> bytes{};
  std::copy_n(area.begin(), std::min(area.size(), bytes.size()), bytes.begin());
  auto word = [&](int i) { return GetU16(&bytes[2 * i]); };
  for (int t = 0; t < 2; ++t) {
    for (int k = 0; k < 8; ++k) {
      // Three words per knot and eight knots per table: table 1, knot 2 starts at word 30. A
      // signed word of 0xE064 stands for -100, which as an intercept becomes -0.25.
      const int w = 24 * t + 3 * k;
      tempTables_[t][k] = {static_cast<double>(word(w)), Signed(word(w + 1)) * 0.0025,
                           Signed(word(w + 2)) * 2.44140625e-6};
    }
  }
  for (int j = 0; j < 3; ++j) {
    for (int k = 0; k < 8; ++k) {
      // Six words per knot; the three tables follow the temperature tables and fill words 48 to
      // 191.
      const int w = 48 + 48 * j + 6 * k;
      pressTables_[j][k] = {static_cast<double>(word(w)),
                            Signed(word(w + 1)) * 0.001,
                            Signed(word(w + 2)) * 9.765625e-7,
                            static_cast<double>(word(w + 3)) * 3.125e-5,
                            Signed(word(w + 4)) * 6.103515625e-8,
                            Signed(word(w + 5)) * 1.4901161193847656e-6};
    }
  }
  for (int i = 0; i < 3; ++i) tLimits_[i] = Signed(word(192 + i)) * 0.0025;
  // The division is done in integers before the conversion, so a remainder is dropped: 10000 and
  // 10100 both give 40.
  fullScale_ = static_cast<double>(word(197) / 250);
  for (int i = 0; i < 8; ++i) weights_[i] = Signed(word(200 + i)) / 4096.0;
  // The blending in ComputeStored reads weights_[i + 1] with i up to 8, so these two extra entries
  // must exist.
  weights_[8] = weights_[9] = 0;
}

void CTable::CheckError() const {
  if (fileError_ != 0) throw TextError(calib::kTableErrorText);
}

// Works in two stages: each row is a polynomial in pressure, and its value becomes one coefficient
// of the polynomial in the code. Both p and the result are without the file's offsets.
double CTable::FileTemperature(double tcode, double p) const {
  const double* a = a_.data();
  if (fiveColumn_) {
    double c[5];
    for (int i = 0; i < 5; ++i) c[i] = Poly(a + 10 + 5 * i, 4, p);
    return Poly(c, 4, tcode);
  }
  double c[4];
  for (int i = 0; i < 4; ++i) c[i] = Poly(a + 8 + 5 * i, 4, p);
  return Poly(c, 3, tcode);
}

double CTable::FilePressure(double pcode, double t, bool upperTable) const {
  const double* a = a_.data();
  if (fiveColumn_) {
    double d[5];
    for (int i = 0; i < 5; ++i) d[i] = Poly(a + 35 + 5 * i, 4, t);
    return Poly(d, 4, pcode);
  }
  // Only the four-column layout has two pressure blocks; upperTable has no effect on a five-column
  // table.
  const int base = upperTable ? 28 : 44;
  double d[4];
  for (int j = 0; j < 4; ++j) d[j] = Poly(a + base + 4 * j, 3, t);
  return Poly(d, 3, pcode);
}

// The inverse conversions compare a pressure with switchPoint_ to choose a block, which means
// nothing while it is still -1. Ranges is called here for its side effect, and its result is
// dropped.
void CTable::EnsureSwitchPoint() const {
  if (!fiveColumn_ && switchPoint_ == -1) Ranges();
}

PressureTemperature CTable::Convert(uint32_t pressureCode, uint32_t temperatureCode) const {
  if (variant_ == calib::kStored) return ConvertStored(pressureCode, temperatureCode);
  return ConvertFile(pressureCode, temperatureCode);
}

PressureTemperature CTable::ConvertFile(uint32_t pressureCode, uint32_t temperatureCode) const {
  const uint32_t mask = variant_ >= calib::kFile ? 0xFFFF : 0x0FFF;
  const uint32_t pc = pressureCode & mask;
  const uint32_t tc = temperatureCode & mask;
  // Tested before CheckError, so empty memory gives 0, 0 even after a file failure. The offsets
  // are not added to it.
  if (pc == mask && tc == mask) return {0, 0};  // empty memory
  CheckError();
  // Ranges may itself call Convert, but it replaces the -1 before doing so; otherwise the two
  // would call each other without end.
  if (fiveColumn_ || switchPoint_ != -1)
    switchPoint_ = 10;
  else
    Ranges();  // the first conversion with a four-column table sets the switch point
  // The previous pressure only chooses between two starting estimates, the switch point or 0; it
  // is not a starting value itself.
  double p = lastP_ <= switchPoint_ ? switchPoint_ : 0;
  double pressure = 0, temperature = 0, previous = p;
  for (int round = 0; round < calib::kMaxRounds; ++round) {
    previous = p;
    temperature = FileTemperature(tc, p);
    // The block is chosen by the previous round's pressure, so close to the switch point the
    // rounds can jump between the two blocks and never settle; kMaxRounds ends that case.
    pressure = FilePressure(pc, temperature, !(switchPoint_ >= p));
    p = pressure;
    if (std::fabs(pressure - previous) <= 0.001) {
      // Kept without the offset, because the next call compares it with switchPoint_ on the
      // polynomials' own scale.
      lastP_ = pressure;
      lastT_ = temperature;
      return {pressure + pOffset_, temperature + tOffset_};
    }
  }
  // No convergence: the mean of the last two estimates.
  const double mean = (pressure + previous) / 2;
  lastP_ = mean;
  lastT_ = temperature;
  return {mean + pOffset_, temperature + tOffset_};
}

PressureTemperature CTable::ConvertStored(uint32_t pressureCode, uint32_t temperatureCode) const {
  const uint16_t pc = static_cast<uint16_t>(pressureCode & 0x0FFF);
  const uint16_t tc = static_cast<uint16_t>(temperatureCode & 0x0FFF);
  for (auto& e : cache_) {
    // The used flag keeps an untouched entry, whose codes are 0 and 0, from answering for a real
    // pair of zero codes.
    if (e.used && e.pcode == pc && e.tcode == tc) {
      ++e.age;
      ++cacheHits_;
      return e.value;
    }
  }
  // The value depends only on the two codes and on tables that stay fixed after construction, so
  // cached entries never need invalidating.
  const PressureTemperature value = ComputeStored(pc, tc);
  CacheEntry* victim = &cache_[0];
  for (auto& e : cache_) {
    // Each miss ages all entries by one and replaces the lowest; each hit adds one. Unused entries
    // start at 0 and sink, so they are filled first, as a new entry starts at 2. An entry hit
    // three times has age 5 and outlasts one that was never hit.
    --e.age;
    if (e.age < victim->age) victim = &e;
  }
  *victim = CacheEntry{true, pc, tc, value, 2};
  return value;
}

double CTable::StoredPressure(int j, double pcode, double t) const {
  const auto& table = pressTables_[j];
  // Takes the first knot whose x is not above the code, so the knots must be stored with x
  // descending. A code below all of them extends the last knot's line.
  const StoredPressKnot* k = &table[7];
  for (const auto& knot : table) {
    if (knot.x <= pcode) {
      k = &knot;
      break;
    }
  }
  const double dx = pcode - k->x;
  // b + dx * c is the pressure at the table's limit temperature; the first term corrects for the
  // distance from it and vanishes at t = tLimits_[j]. With b = 10, c = 0.01, dx = 100, a distance
  // of 10, d = 0.5, e = 0 and f = 0.002 the result is 11 + 0.01.
  return (tLimits_[j] - t) * (dx * k->e + k->d) * k->f + dx * k->c + k->b;
}

PressureTemperature CTable::ComputeStored(uint32_t pcode, uint32_t tcode) const {
  // The limits are tested from table 2 upwards, so they are expected in descending order.
  // tLimits_[0] takes no part in the choice and serves only the correction in StoredPressure.
  auto tableFor = [&](double t) { return t <= tLimits_[2] ? 2 : t <= tLimits_[1] ? 1 : 0; };
  auto estimate = [&](int table) {
    const auto& knots = tempTables_[table];
    const StoredTempKnot* k = &knots[7];
    for (const auto& knot : knots) {
      if (knot.x <= tcode) {
        k = &knot;
        break;
      }
    }
    return (tcode - k->x) * k->slope + k->intercept;
  };
  // Avoids dividing by zero when the stored full scale is 0.
  const double fullScale = fullScale_ == 0 ? 1 : fullScale_;
  double ta = estimate(0);
  double tb = estimate(1);
  // The two estimates approach each other through the blending weights; the
  // round limit keeps a table whose estimates never meet from hanging.
  for (int round = 0; round < calib::kMaxRounds; ++round) {
    const double spread = tb - ta;
    auto refine = [&](double tk) {
      const double pk = StoredPressure(tableFor(tk), pcode, tk);
      // Pressure in eighths of full scale, and the weight is interpolated linearly between
      // neighbours: 17.5 of 40 gives s = 3.5 and i = 3, hence the mean of weights_[3] and
      // weights_[4]. From full scale upwards the weights are 0 and the estimate no longer moves.
      const double s = 8 * pk / fullScale;
      const int i = ClampIndex(s, 8);
      return tk + spread * weights_[i + 1] + spread * (weights_[i] - weights_[i + 1]) * (i + 1 - s);
    };
    // Both estimates are refined with the same spread before either is replaced.
    const double na = refine(ta);
    const double nb = refine(tb);
    ta = na;
    tb = nb;
    // The difference is signed, so estimates that have crossed also end the loop.
    if (tb - ta <= 0.01) break;
  }
  PressureTemperature r;
  r.t = (ta + tb) / 2;
  r.p = StoredPressure(tableFor(r.t), pcode, r.t);
  if (r.p < 0) r.p = 0;
  return r;
}

double CTable::FastThermometer(uint32_t code) const {
  CheckError();
  if (variant_ != calib::kFileFastThermometer) return 0;
  const double x = code & 0xFFFF;
  return fiveColumn_ ? Poly(a_.data() + 60, 4, x) : Poly(a_.data() + 60, 3, x);
}

uint16_t CTable::CodeForPressure(double p, double t, double tolerance) const {
  CheckError();
  // The stored tables give both values only from both codes together, so the pair is searched and
  // the tolerance is not used.
  if (variant_ == calib::kStored) return CodesFor(p, t).first;
  EnsureSwitchPoint();
  // ConvertFile adds the offsets last, so they are taken off first here: with an offset of 0.5, a
  // pressure of 20.5 is searched as 20. The temperature is known, so one bisection is enough and
  // no iteration is needed.
  const double target = p - pOffset_;
  const double tPoly = t - tOffset_;
  const bool upper = !(switchPoint_ >= target);
  const int hi = variant_ >= calib::kFile ? 0xFFFF : 0x0FFF;
  return Bisect([&](int code) { return FilePressure(code, tPoly, upper); }, target, hi, (hi + 1) / 2, tolerance);
}

uint16_t CTable::CodeForTemperature(double t, double p, double tolerance) const {
  CheckError();
  if (variant_ == calib::kStored) return CodesFor(p, t).second;
  const double target = t - tOffset_;
  const double pPoly = p - pOffset_;
  const int hi = variant_ >= calib::kFile ? 0xFFFF : 0x0FFF;
  return Bisect([&](int code) { return FileTemperature(code, pPoly); }, target, hi, (hi + 1) / 2, tolerance);
}

std::pair<uint16_t, uint16_t> CTable::CodesFor(double p, double t) const {
  CheckError();
  // The single-code functions call back into this one only for the stored variant, so the calls
  // cannot loop.
  if (variant_ != calib::kStored) return {CodeForPressure(p, t, 0), CodeForTemperature(t, p, 0)};
  // The stored tables couple both codes: bisect each in turn until neither moves.
  const int hi = 0x0FFF;
  uint16_t pc = 0x800, tc = 0x800;
  for (int round = 0; round < 16; ++round) {
    // Each search starts from the last code found, and the new temperature code is used at once
    // for the pressure. ComputeStored is called directly, so these trial codes do not push entries
    // out of the cache.
    const uint16_t ntc = Bisect([&](int c) { return ComputeStored(pc, c).t; }, t, hi, tc, 0);
    const uint16_t npc = Bisect([&](int c) { return ComputeStored(c, ntc).p; }, p, hi, pc, 0);
    const bool same = npc == pc && ntc == tc;
    pc = npc;
    tc = ntc;
    if (same) break;
  }
  return {pc, tc};
}

int CTable::PressureOfCodeAt40(uint32_t code) const {
  CheckError();
  EnsureSwitchPoint();
  const double x = code & 0xFFFF;
  // The lower block is tried first; a result above the switch point shows that the code belongs to
  // the upper block, so it is computed again there.
  double pressure = FilePressure(x, 40, false);
  if (!fiveColumn_ && pressure > switchPoint_) pressure = FilePressure(x, 40, true);
  return RoundToInt(pressure + pOffset_);
}

int CTable::TemperatureOfCodeAtZeroPressure(uint32_t code) const {
  CheckError();
  // The extra 0.1 matches the tolerance of CodeForTemperatureThreshold: a code written for 25 may
  // stand for 24.95, which becomes 25.05 and reads back as 25 instead of 24.
  return TruncToInt(FileTemperature(code & 0xFFFF, 0) + tOffset_ + 0.1);
}

uint16_t CTable::CodeForPressureThreshold(double mpa) const {
  CheckError();
  if (variant_ == calib::kStored) return CodesFor(mpa, 40).first;
  EnsureSwitchPoint();
  const bool upper = !(switchPoint_ >= mpa);
  const int hi = variant_ >= calib::kFile ? 0xFFFF : 0x0FFF;
  return Bisect([&](int code) { return FilePressure(code, 40, upper) + pOffset_; }, mpa, hi, (hi + 1) / 2, 0.1);
}

uint16_t CTable::CodeForTemperatureThreshold(double celsius) const {
  CheckError();
  if (variant_ == calib::kStored) return CodesFor(0, celsius).second;
  const int hi = variant_ >= calib::kFile ? 0xFFFF : 0x0FFF;
  return Bisect([&](int code) { return FileTemperature(code, 0) + tOffset_; }, celsius, hi, (hi + 1) / 2, 0.1);
}

// Besides returning the ranges, this sets switchPoint_, on which the choice of pressure block
// depends.
CalibrationRanges CTable::Ranges() const {
  CalibrationRanges r;
  if (variant_ >= calib::kFile) {
    switchPoint_ = 10;
    r.maxPressure = 40;
    const double* a = a_.data();
    if (fiveColumn_) {
      r.tMin = Poly(a + 0, 4, 0);
      r.tMax = Poly(a + 5, 4, 0xFFFE);
    } else {
      r.tMin = Poly(a + 4, 3, 0);
      r.tMax = Poly(a + 0, 3, 0xFFFE);
    }
  } else {
    // A scan of the code grid; conversions inside it use the switch point 10.
    if (switchPoint_ == -1) switchPoint_ = 10;
    bool found = false;
    // Steps of 816 and 408 give 6 pressure codes by 11 temperature codes, with both ends included.
    const int span = 4095 - 15;
    for (int pc = 15; pc <= 4095; pc += span / 5) {
      for (int tc = 15; tc <= 4095; tc += span / 10) {
        PressureTemperature v;
        try {
          v = Convert(pc, tc);
        } catch (const TextError&) {
          // Skipping the failed pairs means that after a file failure this branch returns zero
          // ranges instead of throwing.
          continue;
        }
        // Written as a negated test so that NaN values are dropped along with implausible ones.
        if (!(v.t >= -70 && v.t <= 150 && v.p <= 150)) continue;
        if (!found) {
          r.maxPressure = v.p;
          r.tMin = r.tMax = v.t;
          found = true;
        } else {
          r.maxPressure = std::max(r.maxPressure, v.p);
          r.tMin = std::min(r.tMin, v.t);
          r.tMax = std::max(r.tMax, v.t);
        }
      }
    }
    int c = 16;
    for (int candidate : {100, 60, 40, 26}) {
      if (candidate < r.maxPressure) {
        c = candidate;
        break;
      }
    }
    // Integer division: a highest pressure of 65 picks 60 and gives 16, while 30 picks 26 and
    // gives 6 + 1 = 7. With nothing above 26, c stays 16 and gives 5.
    switchPoint_ = c / 4 + 1;
  }
  // Values beyond the limits are squeezed rather than cut, so they still differ slightly: -60
  // becomes -40.06 and, below, 150 becomes 120.15.
  if (r.tMin < -40) r.tMin = r.tMin * 0.001 - 40;
  if (r.tMax > 120) r.tMax = r.tMax * 0.001 + 120;
  return r;
}

int CTable::SupplyVoltage(int code) const {
  if (variant_ < calib::kFile) return 0;
  // With the default factor 0.0392, code 200 gives 784, which is 7.84 V. There is no CheckError
  // here, so after a file failure the default factor is used.
  return RoundToInt(upowerK_ * std::clamp(code, 0, 255) * 100);
}

}  // namespace qv
