/*
 * Holds the text, code page, file time and last-error helpers to fixed results. Inputs and
 * expected outputs are mostly literals, so a changed format shows up as a differing string. The
 * last-error test also stores a code in one call and reads it back through a new LastErrorMsg, so
 * it depends on state kept outside the objects.
 */
#include <gtest/gtest.h>

#include "common/codepage.h"
#include "common/filetime.h"
#include "common/last_error.h"
#include "common/text.h"

namespace qv {
namespace {

// A zero unit drops out and a unit after a larger one gets two digits: 3605 s is 1 h, 0 min, 5 s
// and reads "1 ч. 05 c.". Zero seconds still give "0с", not an empty text.
TEST(TextFunctions, DurationTextExamples) {
  struct Case {
    long long s;
    bool longForm;
    const char* expected;
  } cases[] = {
      {3725, false, "1ч 02м 05с"}, {3605, true, "1 ч. 05 c."}, {0, false, "0с"},
      {60, false, "1м"},           {3600, true, "1 ч."},       {59, true, "59 c."},
      {7260, false, "2ч 01м"},     {61, true, "1 мин. 01 c."},
  };
  for (const auto& c : cases) EXPECT_EQ(DurationText(c.s, c.longForm), c.expected) << c.s;
}

TEST(TextFunctions, ClockTextPadsWithBlanks) {
  EXPECT_EQ(ClockText(5), " 5");
  EXPECT_EQ(ClockText(65), " 1:05");
  EXPECT_EQ(ClockText(3725), " 1:02:05");
  EXPECT_EQ(ClockText(36000), "10:00:00");
}

TEST(TextFunctions, ZeroPaddedLimitsDigits) {
  EXPECT_EQ(ZeroPadded(7, 3), "007");
  EXPECT_EQ(ZeroPadded(1234, 2), "1234");
  EXPECT_EQ(ZeroPadded(5, 0), "5");
  // The width is a minimum and stops at nine digits: 1234 keeps its four digits at width 2, while
  // width 12 pads 5 to nine.
  EXPECT_EQ(ZeroPadded(5, 12), "000000005");
}

TEST(CodePages, EveryByteSurvivesRoundTrip) {
  std::string all;
  // Covers 0 and bytes without an assigned character, such as 0x98 in CP1251; each needs a UTF-8
  // form of its own to come back.
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  EXPECT_EQ(Utf8ToCp1251(Cp1251ToUtf8(all)), all);
  EXPECT_EQ(Utf8ToCp866(Cp866ToUtf8(all)), all);
}

TEST(CodePages, KnownBytes) {
  EXPECT_EQ(Utf8ToCp1251("Манометр"), "\xCC\xE0\xED\xEE\xEC\xE5\xF2\xF0");
  EXPECT_EQ(Utf8ToCp866("Манометр"), "\x8C\xA0\xAD\xAE\xAC\xA5\xE2\xE0");
  EXPECT_EQ(Cp1251ToUtf8("\xB8\xA8\xB0"), "ёЁ°");
  EXPECT_EQ(Cp866ToUtf8("\xC9\xCD\xBB"), "╔═╗");
  EXPECT_EQ(Cp1251ToCp866("\xC3\xCA"), "\x83\x8A");  // "ГК"
  // Characters the code page lacks become '?'.
  EXPECT_EQ(Utf8ToCp1251("a╔b"), "a?b");
  // Three UTF-8 bytes give one '?': the replacement goes by character, not by byte.
  EXPECT_EQ(Utf8ToCp866("€"), "?");
}

TEST(FileTime, CivilRoundTrip) {
  CivilTime t{2024, 2, 29, 13, 45, 10, 250};
  int64_t ms = ToFileTimeMs(t);
  CivilTime back = FromFileTimeMs(ms);
  EXPECT_EQ(back.year, 2024);
  EXPECT_EQ(back.month, 2);
  EXPECT_EQ(back.day, 29);
  EXPECT_EQ(back.hour, 13);
  EXPECT_EQ(back.minute, 45);
  EXPECT_EQ(back.second, 10);
  EXPECT_EQ(back.ms, 250);
  EXPECT_EQ(back.dayOfWeek, 4);  // a Thursday
  EXPECT_EQ(ToFileTimeMs(CivilTime{1601, 1, 1}), 0);
  // 1970-01-01 is 11644473600 s after 1601-01-01.
  EXPECT_EQ(ToFileTimeMs(CivilTime{1970, 1, 1}), 11644473600000LL);
  EXPECT_EQ(IsoText(ms), "2024-02-29T13:45:10.250");
}

TEST(LastError, MessageCarriesTheSystemText) {
  LastErrorMsg e("Ошибка при чтении данных из файла x", 2);
  EXPECT_EQ(e.Code(), 2u);
  EXPECT_EQ(e.Message(), "Ошибка при чтении данных из файла x\n" + SystemErrorText(2));
  EXPECT_FALSE(SystemErrorText(2).empty());
  SetLastSystemError(13);
  // Without a code argument the constructor takes the stored one, so nothing that may change it
  // belongs between these two statements.
  LastErrorMsg taken("t");
  EXPECT_EQ(taken.Code(), 13u);
}

}  // namespace
}  // namespace qv
