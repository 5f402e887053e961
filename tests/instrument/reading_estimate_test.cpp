#include <gtest/gtest.h>

#include <cmath>

#include "instrument/reading_estimate.h"

namespace qv {
namespace {

constexpr size_t kPage = 256;

// A paced reading in virtual time: each page takes `pageMs` (38400 baud and
// the page command), a stall of `stallMs` (a retried page) after page
// `stallAt`; it starts with `donePages` already in (a resumed reading).
struct PacedReading {
  const char* name;
  int pages;
  int donePages;
  double pageMs;
  int stallAt;
  int stallMs;
};

TEST(ReadingTimeEstimate, AtHalfOfAPacedReadingTheEstimateIsWithinAFifthOfTheRealRest) {
  const PacedReading readings[] = {
      {"steady 25-minute reading", 22000, 0, 68.0, -1, 0},
      {"short reading", 120, 0, 70.0, -1, 0},
      {"a retried page early on", 2000, 0, 68.0, 30, 2500},
      {"resumed at 60 %", 5000, 3000, 68.0, -1, 0},
  };
  for (const PacedReading& r : readings) {
    SCOPED_TRACE(r.name);
    // When each page is in, ms from the reading's start.
    std::vector<double> at(r.pages + 1, 0);
    double t = 0;
    for (int p = r.donePages + 1; p <= r.pages; ++p) {
      t += r.pageMs + ((p * 7919) % 11 - 5) * 0.4;  // a little jitter
      if (p == r.stallAt) t += r.stallMs;
      at[p] = t;
    }
    const size_t total = static_cast<size_t>(r.pages) * kPage;
    ReadingTimeEstimate estimate;
    EXPECT_EQ(estimate.Update(0, static_cast<size_t>(r.donePages) * kPage, total), -1) << "the first report begins";
    const int half = r.donePages + (r.pages - r.donePages) / 2;
    int64_t told = -1;
    for (int p = r.donePages + 1; p <= half; ++p)
      told = estimate.Update(static_cast<int64_t>(at[p]), static_cast<size_t>(p) * kPage, total);
    const double real = at[r.pages] - at[half];
    ASSERT_GT(told, 0);
    EXPECT_LE(std::abs(static_cast<double>(told) - real), 0.2 * real) << "told " << told << " ms, real " << real;
    EXPECT_EQ(estimate.Update(static_cast<int64_t>(at[r.pages]), total, total), 0);
  }
}

TEST(ReadingTimeEstimate, TellsNothingUntilEnoughHasComeAndBeginsAgainForANewReading) {
  ReadingTimeEstimate e;
  const size_t total = 100 * kPage;
  EXPECT_EQ(e.Update(1000, 0, total), -1);
  // Three pages in two seconds: too few pages.
  EXPECT_EQ(e.Update(3000, 3 * kPage, total), -1);
  // Four pages in 2.2 s.
  EXPECT_GT(e.Update(3200, 4 * kPage, total), 0);
  // A report of fewer bytes is another reading: it begins the estimate again.
  EXPECT_EQ(e.Update(10000, kPage, total), -1);
  EXPECT_EQ(e.Update(10500, 10 * kPage, total), -1) << "only 500 ms into it";
  // 9 pages in 2 s: 90 pages left take 20 s.
  EXPECT_EQ(e.Update(12000, 10 * kPage, total), 20000);
  e.Reset();
  EXPECT_EQ(e.Update(20000, 50 * kPage, total), -1);
}

TEST(ReadingTimeEstimate, RemainingTimeTexts) {
  struct Case {
    int64_t ms;
    const char* text;
  } cases[] = {
      {-1, ""},
      {0, "осталось 0 c."},
      {1, "осталось 1 c."},  // a started second counts
      {59500, "осталось 1 мин."},
      {119000, "осталось 1 мин. 59 c."},
      {125000, "осталось 2 мин. 10 c."},  // steps of 10 s above two minutes
      {3725000, "осталось 1 ч. 02 мин. 10 c."},
  };
  for (const auto& c : cases) EXPECT_EQ(RemainingTimeText(c.ms), c.text) << c.ms;
}

}  // namespace
}  // namespace qv
