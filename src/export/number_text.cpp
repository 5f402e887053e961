#include "export/number_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace qv {

namespace {

constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,
                             1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18};
constexpr uint64_t kPow10U[] = {1ull,
                                10ull,
                                100ull,
                                1000ull,
                                10000ull,
                                100000ull,
                                1000000ull,
                                10000000ull,
                                100000000ull,
                                1000000000ull,
                                10000000000ull,
                                100000000000ull,
                                1000000000000ull,
                                10000000000000ull,
                                100000000000000ull,
                                1000000000000000ull,
                                10000000000000000ull,
                                100000000000000000ull,
                                1000000000000000000ull,
                                10000000000000000000ull};

// Digits of an unsigned integer, at least 1.
int DigitCount(uint64_t v) {
  int n = 1;
  while (n < 20 && v >= kPow10U[n]) ++n;
  return n;
}

// Writes v with exactly `width` digits (leading zeros).
void PutDigits(uint64_t v, int width, char* out) {
  for (int i = width - 1; i >= 0; --i) {
    out[i] = static_cast<char>('0' + v % 10);
    v /= 10;
  }
}

size_t Copy(const char* s, char* out) {
  size_t n = std::strlen(s);
  std::memcpy(out, s, n);
  return n;
}

size_t Scientific(double v, int precision, char point, char* out) {
  char buf[64];
  int n = std::snprintf(buf, sizeof buf, "%.*E", std::clamp(precision - 1, 0, 17), v);
  n = std::clamp(n, 0, static_cast<int>(sizeof buf) - 1);
  for (int i = 0; i < n; ++i)
    if (buf[i] == '.') buf[i] = point;
  std::memcpy(out, buf, static_cast<size_t>(n));
  return static_cast<size_t>(n);
}

}  // namespace

size_t IntegerText(long long v, char* out) {
  char* p = out;
  uint64_t u;
  if (v < 0) {
    *p++ = '-';
    u = static_cast<uint64_t>(-(v + 1)) + 1;
  } else {
    u = static_cast<uint64_t>(v);
  }
  int n = DigitCount(u);
  PutDigits(u, n, p);
  return static_cast<size_t>(p - out + n);
}

namespace {

constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// A value rounded for the integer path: r = |v| × 10^d rounded half away from
// zero, written with `digits` digits (at least d + 1).
struct Rounded {
  bool neg;
  uint64_t r;
  int d;         // significant digits after the point
  int decimals;  // digits after the point in the text
  int digits;
};

// False when the value takes another path: NaN, infinities, the scientific
// form, magnitudes beyond 64-bit integers.
bool Round(double v, int precision, int decimals, Rounded& out) {
  if (!std::isfinite(v)) return false;
  out.decimals = decimals < 0 ? 0 : decimals > 18 ? 18 : decimals;
  out.neg = v < 0;
  const double a = out.neg ? -v : v;
  int d = out.decimals;
  // The precision only limits the digits after the point from 10^(precision - decimals) up.
  if (precision > 0 && a >= kPow10[precision > d ? std::min(precision - d, 18) : 0]) {
    int intDigits = 1;  // 19 stands for 19 or more
    while (intDigits < 19 && a >= kPow10[intDigits]) ++intDigits;
    if (intDigits > precision) return false;
    d = std::min(d, precision - intDigits);
  }
  const double scaled = a * kPow10[d];
  if (!(scaled < 9.0e18)) return false;
  // scaled is not negative, so the cast is the floor.
  out.r = static_cast<uint64_t>(scaled + 0.5);
  out.d = d;
  int digits = d + 1;
  while (digits < 20 && out.r >= kPow10U[digits]) ++digits;
  out.digits = digits;
  // Rounding may carry into one more integer digit than the precision allows.
  if (precision > 0 && digits - d > precision) return false;
  return true;
}

// Writes the last `n` digits of v (leading zeros included) ending at `end`.
inline void PutDigitsBack(uint64_t v, int n, char* end) {
  while (n >= 2) {
    const size_t i = static_cast<size_t>(v % 100) * 2;
    v /= 100;
    *--end = kDigitPairs[i + 1];
    *--end = kDigitPairs[i];
    n -= 2;
  }
  if (n > 0) *--end = static_cast<char>('0' + v % 10);
}

size_t OtherPath(double v, int precision, int decimals, char point, char* out) {
  if (std::isnan(v)) return Copy("NAN", out);
  if (std::isinf(v)) return Copy(v < 0 ? "-INF" : "INF", out);
  if (precision > 0) return Scientific(v, precision, point, out);
  char buf[kFixedTextMax];
  int n = std::snprintf(buf, sizeof buf, "%.*f", std::clamp(decimals, 0, 18), v);
  n = std::clamp(n, 0, static_cast<int>(sizeof buf) - 1);
  for (int i = 0; i < n; ++i)
    if (buf[i] == '.') buf[i] = point;
  std::memcpy(out, buf, static_cast<size_t>(n));
  return static_cast<size_t>(n);
}

}  // namespace

size_t FixedText(double v, int precision, int decimals, char point, char* out) {
  Rounded x;
  if (!Round(v, precision, decimals, x)) return OtherPath(v, precision, decimals, point, out);
  const bool sign = x.neg && x.r != 0;
  const int intLen = x.digits - x.d;
  const size_t total = static_cast<size_t>(sign + intLen + (x.decimals > 0 ? 1 + x.decimals : 0));
  char* end = out + total;
  for (int i = x.d; i < x.decimals; ++i) *--end = '0';
  uint64_t ip = x.r;
  if (x.d > 0) {
    // Constant divisors for the usual decimals (a multiplication, not a division).
    switch (x.d) {
      case 1: ip = x.r / 10; break;
      case 2: ip = x.r / 100; break;
      case 3: ip = x.r / 1000; break;
      case 4: ip = x.r / 10000; break;
      case 5: ip = x.r / 100000; break;
      default: ip = x.r / kPow10U[x.d]; break;
    }
    PutDigitsBack(x.r - ip * kPow10U[x.d], x.d, end);
    end -= x.d;
  }
  if (x.decimals > 0) *--end = point;
  PutDigitsBack(ip, intLen, end);
  if (sign) out[0] = '-';
  return total;
}

size_t FixedTextLength(double v, int precision, int decimals) {
  Rounded x;
  if (!Round(v, precision, decimals, x)) {
    char buf[kFixedTextMax];
    return OtherPath(v, precision, decimals, '.', buf);
  }
  return static_cast<size_t>((x.neg && x.r != 0) + x.digits - x.d + (x.decimals > 0 ? 1 + x.decimals : 0));
}

size_t NineDigitText(double v, char* out) {
  if (std::isfinite(v)) {
    // The general form with a precision is printf's %g by definition, at a
    // fraction of its cost.
    return static_cast<size_t>(std::to_chars(out, out + kNineDigitTextMax, v, std::chars_format::general, 9).ptr - out);
  }
  char buf[kNineDigitTextMax];
  const int n = std::snprintf(buf, sizeof buf, "%.9g", v);
  const size_t len = static_cast<size_t>(std::clamp(n, 0, static_cast<int>(sizeof buf) - 1));
  std::memcpy(out, buf, len);
  return len;
}

std::string FixedText(double v, int precision, int decimals, char point) {
  char buf[kFixedTextMax];
  return std::string(buf, FixedText(v, precision, decimals, point, buf));
}

}  // namespace qv
