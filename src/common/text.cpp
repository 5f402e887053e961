/*
 * Turns numbers and durations in seconds into display text, built on the printf-style Format.
 */
#include "common/text.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace qv {

std::string Format(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  // The measuring pass uses up its argument list, so it gets a copy and the writing pass the
  // original.
  va_list copy;
  va_copy(copy, args);
  int n = std::vsnprintf(nullptr, 0, fmt, copy);
  va_end(copy);
  std::string out;
  if (n > 0) {
    // One character more for the terminator that vsnprintf writes; the second resize cuts it off.
    out.resize(static_cast<size_t>(n) + 1);
    std::vsnprintf(out.data(), out.size(), fmt, args);
    out.resize(static_cast<size_t>(n));
  }
  va_end(args);
  return out;
}

std::string ZeroPadded(long long n, int digits) {
  if (digits < 1) digits = 1;
  if (digits > 9) digits = 9;
  return Format("%0*lld", digits, n);
}

std::string ClockText(long long s) {
  if (s >= 3600) return Format("%2lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
  if (s >= 60) return Format("%2lld:%02lld", s / 60, s % 60);
  return Format("%2lld", s);
}

// Zero parts are left out and later parts get two digits: 3605 gives "1ч 05с" in the short form,
// 3600 gives "1ч", and 0 still gives "0с".
std::string DurationText(long long s, bool longForm) {
  static const char* const kShort[3] = {"ч", "м", "с"};
  static const char* const kLong[3] = {" ч.", " мин.", " c."};
  const char* const* units = longForm ? kLong : kShort;
  std::string out;
  auto part = [&](long long value, int unit) {
    if (out.empty())
      out += Format("%lld", value);
    else
      out += Format(" %02lld", value);
    out += units[unit];
  };
  long long rest = s;
  if (s >= 3600) {
    part(s / 3600, 0);
    rest = s % 3600;
  }
  if (rest >= 60) {
    part(rest / 60, 1);
    rest %= 60;
  }
  if (rest != 0 || out.empty()) part(rest, 2);
  return out;
}

}  // namespace qv
