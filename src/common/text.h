#pragma once
// Shared text functions of the workstation's views.
#include <cstdint>
#include <string>

namespace qv {

// n with at least `digits` digits, zero-padded; digits is limited to 1..9.
std::string ZeroPadded(long long n, int digits);

// "%2d:%02d:%02d" from 3600 s, "%2d:%02d" from 60 s, else "%2d".
std::string ClockText(long long seconds);

// "1ч 02м 05с" (short) or "1 ч. 05 c." (long; the last letter is a Latin c).
std::string DurationText(long long seconds, bool longForm);

// printf into a std::string.
std::string Format(const char* fmt, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

}  // namespace qv
