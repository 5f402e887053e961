#include "export/number_text.h"

#include <algorithm>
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

// Writes v with exactly `width` digits (leading zeros) ending at out + width.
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

size_t FixedText(double v, int precision, int decimals, char point, char* out) {
  if (std::isnan(v)) return Copy("NAN", out);
  if (std::isinf(v)) return Copy(v < 0 ? "-INF" : "INF", out);
  decimals = std::clamp(decimals, 0, 18);
  const bool neg = v < 0;
  const double a = neg ? -v : v;
  // Digits that are significant after the point.
  int d = decimals;
  if (precision > 0 && a >= 1) {
    int intDigits = 1;  // 19 stands for 19 or more
    while (intDigits < 19 && a >= kPow10[intDigits]) ++intDigits;
    if (intDigits > precision) return Scientific(v, precision, point, out);
    d = std::min(d, precision - intDigits);
  }
  const double scaled = a * kPow10[d];
  if (!(scaled < 9.0e18)) {
    // Too large for the integer path.
    if (precision > 0) return Scientific(v, precision, point, out);
    char buf[kFixedTextMax];
    int n = std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    n = std::clamp(n, 0, static_cast<int>(sizeof buf) - 1);
    for (int i = 0; i < n; ++i)
      if (buf[i] == '.') buf[i] = point;
    std::memcpy(out, buf, static_cast<size_t>(n));
    return static_cast<size_t>(n);
  }
  const uint64_t r = static_cast<uint64_t>(std::floor(scaled + 0.5));
  const uint64_t ip = r / kPow10U[d];
  const uint64_t fp = r % kPow10U[d];
  const int ipDigits = DigitCount(ip);
  if (precision > 0 && ip != 0 && ipDigits > precision) return Scientific(v, precision, point, out);
  char* p = out;
  if (neg && r != 0) *p++ = '-';
  PutDigits(ip, ipDigits, p);
  p += ipDigits;
  if (decimals > 0) {
    *p++ = point;
    PutDigits(fp, d, p);
    p += d;
    for (int i = d; i < decimals; ++i) *p++ = '0';
  }
  return static_cast<size_t>(p - out);
}

std::string FixedText(double v, int precision, int decimals, char point) {
  char buf[kFixedTextMax];
  return std::string(buf, FixedText(v, precision, decimals, point, buf));
}

}  // namespace qv
