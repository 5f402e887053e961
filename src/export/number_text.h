#pragma once
// Fixed-point number texts of the tables and the LAS files, written straight
// into a caller's buffer (these run once per cell of files with millions of
// cells).
#include <cstddef>
#include <string>

namespace qv {

// Room a FixedText needs in the worst case.
constexpr size_t kFixedTextMax = 352;

// `v` with `decimals` digits after the point (0..18), rounded half away from
// zero, at most `precision` significant digits (0: no limit); digits past the
// significant ones are written as zeros. When the integer part needs more
// digits than `precision` the value is written in scientific form
// ("1.23457E+06"). A value that rounds to zero has no sign. NaN and
// infinities give "NAN", "INF", "-INF". Returns the length; no terminator.
size_t FixedText(double v, int precision, int decimals, char point, char* out);
std::string FixedText(double v, int precision, int decimals, char point = '.');
// The length FixedText gives, without writing it.
size_t FixedTextLength(double v, int precision, int decimals);

// Decimal text of an integer; returns the length.
size_t IntegerText(long long v, char* out);

// Room a NineDigitText needs.
constexpr size_t kNineDigitTextMax = 32;

// printf's "%.9g" of `v` (nine significant digits, which read back as the
// same float): "0.100000001", "1.5", "-3.40282347e+38", "nan", "-inf").
// Returns the length; no terminator.
size_t NineDigitText(double v, char* out);

}  // namespace qv
