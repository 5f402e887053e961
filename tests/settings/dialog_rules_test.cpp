/*
 * Pins down the rules that turn dialog text into setting values and back: number fields with
 * limits and fallbacks, the list items for line types and grids, the time step split into hours,
 * minutes and seconds, and the font label. Unusable input yields a usable value in these
 * conversions, not an error.
 */
#include "settings/dialog_rules.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(ParameterFields, ReadingRulesAndLimits) {
  EXPECT_EQ(ReadAveraging("250"), 100);
  EXPECT_EQ(ReadAveraging("0"), 1);
  EXPECT_EQ(ReadAveraging("x"), 1);
  EXPECT_EQ(ReadAveraging(" 7 "), 7);
  EXPECT_EQ(ReadAveraging("7x"), 1);
  EXPECT_EQ(ReadDigits("9"), 5);
  EXPECT_EQ(ReadDigits("-1"), 0);
  EXPECT_EQ(ReadDigits(""), 3);
  EXPECT_DOUBLE_EQ(ReadMultiplier("2,5"), 2.5);
  EXPECT_DOUBLE_EQ(ReadMultiplier("2.5"), 2.5);
  EXPECT_DOUBLE_EQ(ReadMultiplier("0"), 1.0);
  EXPECT_DOUBLE_EQ(ReadMultiplier("abc"), 1.0);
  EXPECT_DOUBLE_EQ(ReadMultiplier("-0,125"), -0.125);
  EXPECT_FLOAT_EQ(ReadLevel("x"), 0.0f);
  EXPECT_FLOAT_EQ(ReadLevel("512,5"), 512.5f);
  EXPECT_EQ(ReadTrack("4"), -1);
  EXPECT_EQ(ReadTrack("2"), 2);
  // 4 is no valid track, so it reads as -1, which is shown as "любая".
  EXPECT_EQ(TrackText(ReadTrack("4")), "любая");
  EXPECT_EQ(TrackText(3), "3");
  EXPECT_EQ(ReadMinTimeStep("x"), 0);
  EXPECT_EQ(ReadMinTimeStep("30"), 30);
  // The limit counts characters, not UTF-8 bytes: the sixteenth, the full stop, is dropped.
  EXPECT_EQ(KeepCharacters("Температура ман.", 15), "Температура ман");
  EXPECT_EQ(KeepCharacters("P", 15), "P");
  EXPECT_EQ(FixedText(1.0, 6), "1.000000");
  EXPECT_EQ(FixedText(512.04, 1), "512.0");
}

TEST(GraphLookFields, LineTypesBothWays) {
  const int32_t codes[11] = {0, 2, 1, 3, 4, -1, -2, -5, -8, -10, -15};
  for (int i = 0; i < 11; ++i) {
    EXPECT_EQ(LineTypeCode(i), codes[i]);
    EXPECT_EQ(LineTypeItem(codes[i]), i) << i;
  }
  EXPECT_EQ(kLineTypeItems[LineTypeItem(-3)], std::string("сплошная 0,2 мм"));
  EXPECT_EQ(LineTypeItem(6), 5);
  // Codes outside the table still select an item, so the mapping is not reversible for them: 12
  // selects item 9, whose own code is -10.
  EXPECT_EQ(LineTypeItem(7), 8);
  EXPECT_EQ(LineTypeItem(12), 9);
  EXPECT_EQ(LineTypeItem(-40), 10);
}

TEST(GraphLookFields, GridAndTimeStep) {
  EXPECT_EQ(kGridItems[GridItem(-200)], std::string("сетка - 2 см"));
  EXPECT_EQ(kGridItems[GridItem(7)], std::string("нет сетки"));
  EXPECT_EQ(GridItem(10), 2);
  EXPECT_EQ(GridItem(0), 0);
  const int32_t modes[5] = {0, 5, 10, -100, -200};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(GridMode(i), modes[i]);
  auto hms = SplitTimeStep(5400000);
  EXPECT_EQ(hms.hours, 1);
  EXPECT_EQ(hms.minutes, 30);
  EXPECT_EQ(hms.seconds, 0);
  // Minutes are not limited to 59: 90 * 60000 ms gives the same step as 1 h 30 min. In the next
  // check "x" counts as 0, leaving 60000 + 5000.
  EXPECT_EQ(JoinTimeStep("0", "90", "0"), 5400000);
  EXPECT_EQ(JoinTimeStep("x", "1", "5"), 65000);
}

TEST(GraphLookFields, FontLabel) {
  LogFontRecord f;
  EXPECT_EQ(FontLabel(f), "автовыбор");
  EXPECT_EQ(f.pitchAndFamily, 2);
  EXPECT_EQ(f.charSet, 204);
  f.SetFaceName("Arial");
  f.height = -12;
  EXPECT_EQ(FontLabel(f), "Arial, высота 12");
}

}  // namespace
}  // namespace qv
