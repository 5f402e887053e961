#include <gtest/gtest.h>

#include "common/progress_text.h"

namespace qv {
namespace {

TEST(ProgressText, ThePercentPanelsOfTheLongJobsAreRead) {
  struct Case {
    const char* text;
    double percent;
  } cases[] = {
      {"35 %", 35},           // reading, initialisation, calculation, table saving
      {"12.3 %", 12.3},       // splitting, with one decimal
      {"0 %", 0},             {"100 %", 100},
      {"  7%", 7},            {"65.5% - 12", 65.5},  // a percent sign with nothing between
      {"12,5 %", 12.5},       {"150 %", 100},        // never above a full bar
      {"", -1},               {"35", -1},            // cleared, or no percent sign
      {"Чтение завершено", -1}, {"% 35", -1},        {"-5 %", -1},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(PercentOfPanelText(c.text), c.percent) << '"' << c.text << '"';
}

}  // namespace
}  // namespace qv
