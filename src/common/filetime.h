#pragma once
// Calendar instants: milliseconds since 1601-01-01 00:00 on the local wall
// clock (Windows FILETIME / 10000), no time zone.
#include <cstdint>
#include <string>

namespace qv {

struct CivilTime {
  int year = 1601, month = 1, day = 1;  // month 1..12, day 1..31
  int hour = 0, minute = 0, second = 0, ms = 0;
  int dayOfWeek = 1;  // 0 Sunday .. 6 Saturday (filled by FromFileTimeMs)
};

constexpr int64_t kMsPerDay = 86400000LL;
constexpr int64_t kFileTimeTicksPerMs = 10000;  // 100-ns ticks

// Days since 1601-01-01 of a civil date (proleptic Gregorian).
int64_t DaysFrom1601(int year, int month, int day);
int64_t ToFileTimeMs(const CivilTime& t);
CivilTime FromFileTimeMs(int64_t ms);
bool IsValidCivil(const CivilTime& t);

// The local wall clock now, in ms since 1601.
int64_t LocalNowFileTimeMs();

// "YYYY-MM-DDTHH:MM:SS.mmm"
std::string IsoText(int64_t fileTimeMs);

}  // namespace qv
