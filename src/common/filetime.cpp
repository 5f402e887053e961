/*
 * Converts between calendar fields and milliseconds counted from 1601-01-01, going through a day
 * number in both directions. The day arithmetic uses eras of 400 years, or 146097 days, after
 * which the Gregorian calendar repeats. No time zone is applied: a count means whatever clock its
 * fields came from, and the current time is taken from the local one.
 */
#include "common/filetime.h"

#include <chrono>
#include <ctime>

#include "common/text.h"

namespace qv {

namespace {
// Howard Hinnant's days-from-civil, relative to 1970-01-01.
int64_t DaysFromCivil1970(int64_t y, unsigned m, unsigned d) {
  // Years run from March here, so January and February belong to the year before and the leap day
  // comes last.
  y -= m <= 2;
  // Division truncates toward zero; the -399 makes it round down, so year -1 falls in era -1.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Days before the month, with March as 0: April gives (153 * 1 + 2) / 5 = 31.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}
// 369 years of 365 days and 89 leap days.
constexpr int64_t kDays1601To1970 = 134774;
}  // namespace

int64_t DaysFrom1601(int year, int month, int day) {
  return DaysFromCivil1970(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) + kDays1601To1970;
}

// The fields are not checked, and too large a time carries over: hour 24 gives midnight of the
// next day.
int64_t ToFileTimeMs(const CivilTime& t) {
  return DaysFrom1601(t.year, t.month, t.day) * kMsPerDay +
         ((t.hour * 60LL + t.minute) * 60 + t.second) * 1000 + t.ms;
}

CivilTime FromFileTimeMs(int64_t ms) {
  // Rounds down for negative times too, so that rest stays within the day: -1 ms gives day -1 and
  // rest 86399999, the last millisecond of 1600.
  int64_t days = ms >= 0 ? ms / kMsPerDay : -((-ms + kMsPerDay - 1) / kMsPerDay);
  int64_t rest = ms - days * kMsPerDay;
  int64_t z = days - kDays1601To1970 + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Takes the leap days out before dividing. The era's last day, 146096, gives (146096 - 100 + 4 -
  // 1) / 365 = 399, not a year 400.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t y = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  CivilTime t;
  // January and February go back to the following calendar year.
  t.year = static_cast<int>(y + (m <= 2));
  t.month = static_cast<int>(m);
  t.day = static_cast<int>(d);
  t.hour = static_cast<int>(rest / 3600000);
  t.minute = static_cast<int>(rest / 60000 % 60);
  t.second = static_cast<int>(rest / 1000 % 60);
  t.ms = static_cast<int>(rest % 1000);
  // 1601-01-01 was a Monday.
  int64_t dow = (days % 7 + 7 + 1) % 7;
  // Sunday is 0: day 0 gives 1, and day -1 gives 0 because the added 7 keeps the remainder from
  // being negative.
  t.dayOfWeek = static_cast<int>(dow);
  return t;
}

bool IsValidCivil(const CivilTime& t) {
  static const int kDays[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (t.month < 1 || t.month > 12 || t.day < 1 || t.day > kDays[t.month - 1]) return false;
  if (t.month == 2 && t.day == 29) {
    // 2000 is a leap year, 1900 is not.
    bool leap = (t.year % 4 == 0 && t.year % 100 != 0) || t.year % 400 == 0;
    if (!leap) return false;
  }
  return t.hour >= 0 && t.hour < 24 && t.minute >= 0 && t.minute < 60 && t.second >= 0 && t.second < 60 &&
         t.ms >= 0 && t.ms < 1000;
}

int64_t LocalNowFileTimeMs() {
  using namespace std::chrono;
  auto now = system_clock::now();
  std::time_t tt = system_clock::to_time_t(now);
  std::tm local{};
#if defined(_WIN32)
  localtime_s(&local, &tt);
#else
  localtime_r(&tt, &local);
#endif
  CivilTime t;
  t.year = local.tm_year + 1900;
  t.month = local.tm_mon + 1;
  t.day = local.tm_mday;
  t.hour = local.tm_hour;
  t.minute = local.tm_min;
  t.second = local.tm_sec;
  // Taken from the same instant as the other fields, so the milliseconds belong to that second.
  t.ms = static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
  return ToFileTimeMs(t);
}

std::string IsoText(int64_t fileTimeMs) {
  CivilTime t = FromFileTimeMs(fileTimeMs);
  return Format("%04d-%02d-%02dT%02d:%02d:%02d.%03d", t.year, t.month, t.day, t.hour, t.minute, t.second, t.ms);
}

}  // namespace qv
