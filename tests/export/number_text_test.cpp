#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>

#include "export/number_text.h"

namespace qv {
namespace {

TEST(NumberText, FixedWithSignificantDigits) {
  struct Case {
    double v;
    int precision, decimals;
    const char* expected;
  } cases[] = {
      {12.3456, 6, 3, "12.346"},
      {0.125f, 6, 2, "0.13"},        // half away from zero
      {-0.125f, 6, 2, "-0.13"},
      {2.5, 6, 0, "3"},
      {1.005f, 6, 2, "1.00"},        // the float lies below 1.005
      {12345.678f, 6, 3, "12345.700"},  // six significant digits, then zeros
      {99999.96, 6, 3, "100000.000"},
      {123456.4, 6, 2, "123456.00"},
      {999999.7, 6, 1, "1.00000E+06"},
      {1234567.0, 6, 2, "1.23457E+06"},
      {-0.0001, 6, 3, "0.000"},      // rounds to zero: no sign
      {0.0, 6, 0, "0"},
      {-7.0, 6, 0, "-7"},
      {0.000123456, 6, 5, "0.00012"},
      {1234567.891, 0, 3, "1234567.891"},  // no limit
      {3.0e20, 0, 1, "300000000000000000000.0"},
      {std::numeric_limits<double>::quiet_NaN(), 6, 2, "NAN"},
      {-std::numeric_limits<double>::infinity(), 6, 2, "-INF"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FixedText(c.v, c.precision, c.decimals), c.expected) << c.v;
    EXPECT_EQ(FixedTextLength(c.v, c.precision, c.decimals), std::string(c.expected).size()) << c.v;
  }
  EXPECT_EQ(FixedText(1.5, 6, 2, ','), "1,50");
}

TEST(NumberText, MatchesPrintfAwayFromTies) {
  // Every float of a wide range at 0..5 decimals: the same digits as printf
  // wherever the value is not an exact tie.
  for (int i = 0; i < 200000; ++i) {
    float f = static_cast<float>((i - 100000) * 0.0137);
    for (int d = 0; d <= 5; ++d) {
      double scaled = std::fabs(static_cast<double>(f)) * std::pow(10.0, d);
      if (scaled - std::floor(scaled) == 0.5) continue;
      char buf[64];
      std::snprintf(buf, sizeof buf, "%.*f", d, static_cast<double>(f));
      std::string expected = buf;
      if (expected.find_first_not_of("-0.") == std::string::npos && expected[0] == '-') expected.erase(0, 1);
      ASSERT_EQ(FixedText(f, 0, d), expected) << f << " " << d;
      ASSERT_EQ(FixedTextLength(f, 6, d), FixedText(f, 6, d).size()) << f << " " << d;
      ASSERT_EQ(FixedTextLength(f, 0, d), expected.size()) << f << " " << d;
    }
  }
}

TEST(NumberText, Integers) {
  char buf[32];
  EXPECT_EQ(std::string(buf, IntegerText(0, buf)), "0");
  EXPECT_EQ(std::string(buf, IntegerText(-42, buf)), "-42");
  EXPECT_EQ(std::string(buf, IntegerText(std::numeric_limits<long long>::min(), buf)), "-9223372036854775808");
  EXPECT_EQ(std::string(buf, IntegerText(10000000000000000000ull / 2, buf)), "5000000000000000000");
}

// printf's "%.9g", the text the samples CSV always had.
std::string PrintfNine(double v) {
  char buf[64];
  return std::string(buf, static_cast<size_t>(std::snprintf(buf, sizeof buf, "%.9g", v)));
}
std::string NineDigits(double v) {
  char buf[kNineDigitTextMax];
  return std::string(buf, NineDigitText(v, buf));
}

TEST(NumberText, NineDigitsAreWhatPrintfWrites) {
  const double cases[] = {
      0.0, -0.0, 1.0, -1.0, 0.1f, -0.1f, 0.5, 2.5, 0.125, 1.005f, 12345.678f,
      123456789.0,    // nine digits exactly
      1234567890.0,   // ten: exponent form
      4294967295.0,   // the largest unsigned 32-bit sample
      -2147483648.0,  // the smallest signed one
      65535.0, 1e-5, 0.0001, 0.00012345678901, 9.99999999e8, 999999999.5, 0.1234567885,  // a tie in the ninth digit
      1.0000000005, 99999999.95, std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(),
      std::numeric_limits<float>::min(), std::numeric_limits<float>::denorm_min(), std::numeric_limits<double>::max(),
      std::numeric_limits<double>::denorm_min(), 1e300, -1e-300,
      std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
      std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::quiet_NaN(),
  };
  for (double v : cases) EXPECT_EQ(NineDigits(v), PrintfNine(v)) << PrintfNine(v);
  EXPECT_EQ(NineDigits(-0.0), "-0");
  EXPECT_EQ(NineDigits(0.1f), "0.100000001");

  // Every kind of float the channels hold: random bit patterns over the whole
  // range, and every 16-bit code scaled the way calibrations scale them.
  std::mt19937 bits(20240506);
  for (int i = 0; i < 300000; ++i) {
    const uint32_t b = bits();
    float f;
    std::memcpy(&f, &b, sizeof f);
    ASSERT_EQ(NineDigits(f), PrintfNine(f)) << b;
  }
  for (int code = 0; code < 65536; ++code) {
    const float f = static_cast<float>(code * 40.0 / 65535.0 - 0.3);
    ASSERT_EQ(NineDigits(f), PrintfNine(f)) << code;
    ASSERT_EQ(NineDigits(code), PrintfNine(code)) << code;
  }
}

}  // namespace
}  // namespace qv
