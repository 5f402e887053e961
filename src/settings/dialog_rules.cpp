/*
 * Turns dialog texts and list positions into stored values and back. The field readers parse
 * through ParseInt or ParseReal, which take a text only if all of it is a number; on failure the
 * reader puts in its own default instead of reporting an error. The item functions map a stored
 * code to a list position, with a fallback for codes that the list does not hold.
 */
#include "settings/dialog_rules.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "common/codepage.h"
#include "common/text.h"

namespace qv {

namespace {

std::string_view Trim(std::string_view t) {
  while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
  return t;
}

// A whole text as a decimal integer.
bool ParseInt(std::string_view text, long long& out) {
  std::string t(Trim(text));
  if (t.empty()) return false;
  // strtoll sets errno on overflow but does not clear it, so an old error would otherwise reject a
  // good number.
  errno = 0;
  char* end = nullptr;
  long long v = std::strtoll(t.c_str(), &end, 10);
  if (errno != 0 || end == t.c_str() || *end != 0) return false;
  out = v;
  return true;
}

// A whole text as a real number, with "," or "." as decimal point.
bool ParseReal(std::string_view text, double& out) {
  // The cut to 31 bytes comes before the trim, so leading blanks count towards it.
  std::string t(Trim(text.substr(0, 31)));
  for (char& c : t)
    if (c == ',') c = '.';
  if (t.empty()) return false;
  char* end = nullptr;
  double v = std::strtod(t.c_str(), &end);
  // strtod accepts "inf" and "nan" and returns infinity on overflow; the finiteness test refuses
  // all three.
  if (end == t.c_str() || *end != 0 || !std::isfinite(v)) return false;
  out = v;
  return true;
}

long long Clamp(long long v, long long lo, long long hi) { return v < lo ? lo : v > hi ? hi : v; }

}  // namespace

int32_t ReadAveraging(std::string_view text) {
  long long v = 1;
  if (!ParseInt(text, v)) v = 1;
  // A text of 250 gives 100, while a number too long for long long fails to parse and gives 1.
  return static_cast<int32_t>(Clamp(v, 1, 100));
}

int32_t ReadDigits(std::string_view text) {
  long long v = 3;
  if (!ParseInt(text, v)) v = 3;
  return static_cast<int32_t>(Clamp(v, 0, 5));
}

double ReadMultiplier(std::string_view text) {
  double v = 0;
  if (!ParseReal(text, v) || v == 0.0) return 1.0;
  return v;
}

float ReadLevel(std::string_view text) {
  double v = 0;
  if (!ParseReal(text, v)) return 0.0f;
  return static_cast<float>(v);
}

int32_t ReadTrack(std::string_view text) {
  long long v = 0;
  if (ParseInt(text, v) && v >= 1 && v <= 3) return static_cast<int32_t>(v);
  return -1;
}

std::string TrackText(int32_t track) { return track < 0 ? "любая" : std::to_string(track); }

int32_t ReadMinTimeStep(std::string_view text) {
  long long v = 0;
  if (!ParseInt(text, v)) return 0;
  return static_cast<int32_t>(Clamp(v, INT32_MIN, INT32_MAX));
}

std::string KeepCharacters(std::string_view text, size_t count) {
  size_t pos = 0, n = 0;
  while (pos < text.size() && n < count) {
    NextUtf8(text, pos);
    ++n;
  }
  return std::string(text.substr(0, pos));
}

std::string FixedText(double value, int decimals) { return Format("%.*f", decimals, value); }

int32_t LineTypeCode(int item) {
  static const int32_t kCodes[11] = {0, 2, 1, 3, 4, -1, -2, -5, -8, -10, -15};
  return item >= 0 && item < 11 ? kCodes[item] : 0;
}

// Undoes LineTypeCode for the codes in its table. Other codes go by absolute value to a band
// around a listed width: -3 gives item 6, -12 gives item 9.
int LineTypeItem(int32_t code) {
  switch (code) {
    case 0: return 0;
    case 1: return 2;
    case 2: return 1;
    case 3: return 3;
    case 4: return 4;
    case 6: return 5;
    default: break;
  }
  // Widened before the negation, because the smallest int32_t has no positive counterpart.
  long long c = code < 0 ? -static_cast<long long>(code) : code;
  if (c <= 1) return 5;
  if (c <= 3) return 6;
  if (c <= 5) return 7;
  if (c <= 8) return 8;
  if (c <= 12) return 9;
  return 10;
}

int GridItem(int32_t mode) {
  // -100 becomes "сетка - 1 см" and matches item 3. 0 becomes "сетка - 0 см", which matches no
  // item and so ends at 0, the right item for it.
  std::string text = mode <= 0 ? "сетка - " + std::to_string(-mode / 100) + " см" : std::to_string(mode);
  for (size_t i = 0; i < kGridItems.size(); ++i)
    if (text == kGridItems[i]) return static_cast<int>(i);
  return 0;
}

// Items 3 and 4 give 200 - 300 = -100 and 200 - 400 = -200.
int32_t GridMode(int item) { return item <= 2 ? item * 5 : 200 - item * 100; }

HoursMinutesSeconds SplitTimeStep(int32_t ms) {
  HoursMinutesSeconds r;
  r.hours = ms / 3600000;
  // 3723000 ms is 1 hour with s = 123, so 2 minutes and 3 seconds; a part below one second is
  // dropped.
  int32_t s = ms / 1000 % 3600;
  r.minutes = s / 60;
  r.seconds = s % 60;
  return r;
}

int32_t JoinTimeStep(std::string_view hours, std::string_view minutes, std::string_view seconds) {
  auto field = [](std::string_view t) {
    long long v = 0;
    return ParseInt(t, v) ? v : 0LL;
  };
  long long ms = field(hours) * 3600000LL + field(minutes) * 60000LL + field(seconds) * 1000LL;
  // The sum is made in 64 bits, so 600 hours, 2160000000 ms, is limited to 2147483647 instead of
  // wrapping.
  return static_cast<int32_t>(Clamp(ms, INT32_MIN, INT32_MAX));
}

std::string FontLabel(LogFontRecord& font) {
  font.pitchAndFamily = 2;
  font.charSet = 204;
  std::string label = font.FaceName().empty() ? "автовыбор" : font.FaceName();
  if (font.height != 0) label += ", высота " + std::to_string(-static_cast<long long>(font.height));
  return label;
}

}  // namespace qv
