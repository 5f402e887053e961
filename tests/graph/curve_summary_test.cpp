// The min/max summaries must reduce a curve to exactly the points that a
// pass over every sample gives, whatever the series, its gaps and the window.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>

#include "graph/horizontal_renderer.h"
#include "graph/vertical_renderer.h"
#include "support/recording_surface.h"

namespace qv {
namespace {

using test::RecordedOp;
using test::RecordingSurface;

// Both passes draw the same Trial, so the summary switch is the one setting that differs between
// the two recordings.
struct Trial {
  TYTFragmentList series;
  int64_t begin, end;
  GRect area;
  int32_t grid;
  bool steps;
};

// The draws come from rng in a fixed order, so adding, removing or moving a uni call changes the
// trials that a seed gives from there on.
Trial RandomTrial(std::mt19937& rng) {
  auto uni = [&](int64_t a, int64_t b) { return std::uniform_int_distribution<int64_t>(a, b)(rng); };
  Trial t;
  int64_t start = uni(-5000, 5000);
  const int fragments = static_cast<int>(uni(1, 6));
  const uint8_t types[] = {kSampleU8, kSampleI16, kSampleU16, kSampleI32, kSampleU32, kSampleF32};
  for (int k = 0; k < fragments; ++k) {
    TYTFragment f;
    f.start = start;
    f.period = uni(1, 25);
    const uint8_t type = types[uni(0, 5)];
    f.SetType(type);
    const int32_t n = static_cast<int32_t>(uni(1, 30000));
    std::vector<uint8_t> raw(static_cast<size_t>(n) * SampleSize(type));
    // Random bytes make valid samples of the integer types, spread over their full range; for
    // floats the loop below overwrites all of them.
    for (auto& b : raw) b = static_cast<uint8_t>(uni(0, 255));
    if (type == kSampleF32) {
      // Mostly smooth floats, a few NaNs and spikes.
      double v = uni(-1000, 1000);
      // v itself never takes a spike or a NaN, so the walk goes on at its old level afterwards.
      // The spike is drawn second and replaces a NaN chosen for the same sample.
      for (int32_t i = 0; i < n; ++i) {
        v += std::normal_distribution<double>(0, 5)(rng);
        float x = static_cast<float>(v);
        if (uni(0, 2000) == 0) x = std::numeric_limits<float>::quiet_NaN();
        if (uni(0, 500) == 0) x = static_cast<float>(v * 100);
        std::memcpy(&raw[static_cast<size_t>(i) * 4], &x, 4);
      }
    }
    EXPECT_TRUE(f.SetSamples(raw.data(), n));
    t.series.Add(f);
    // With n = 100 and period 5 the samples cover 500; an offset of -2000 then starts the next
    // fragment 1500 before this one, so the list can also be out of start order.
    start += n * f.period + uni(-2000, 50000);  // a gap, sometimes an overlap
  }
  t.begin = uni(-10000, start);
  t.end = t.begin + uni(1, start - t.begin + 20000);
  t.area = {0, 0, static_cast<int32_t>(uni(60, 2500)), static_cast<int32_t>(uni(60, 1500))};
  const int32_t grids[] = {0, 5, 10, -100, -200};
  t.grid = grids[uni(0, 4)];
  t.steps = uni(0, 1) == 1;
  return t;
}

template <typename Plot>
std::vector<RecordedOp> DrawOnce(const Trial& t, bool summary, bool shuffledAxis) {
  Plot g;
  g.SetUseSummary(summary);
  EXPECT_TRUE(g.Reset(1));
  g.SetTimeRange(t.begin, t.end);
  g.SetSeries(0, t.series);
  g.SetGridMode(t.grid);
  g.SetStepDrawing(0, t.steps);
  g.SetLegendLines(true);
  g.SetUnitsPerStep(0, 7.5f);
  // Bounds of -80 and 100 become -40 and 50, which leaves samples outside the axis. This has to
  // follow SetSeries, as the bounds come from the series.
  if (shuffledAxis) g.SetDataBounds(0, g.DataMax(0) * 0.5f, g.DataMin(0) * 0.5f);
  RecordingSurface s;
  g.DrawInRect(s, t.area);
  return s.ops;
}

template <typename Plot>
void Compare(uint32_t seed) {
  std::mt19937 rng(seed);
  int drawn = 0;
  for (int trial = 0; trial < 25; ++trial) {
    const Trial t = RandomTrial(rng);
    const bool halfAxis = trial % 2 == 1;  // values beyond the axis: clamped or wrapped
    const auto linear = DrawOnce<Plot>(t, false, halfAxis);
    const auto summary = DrawOnce<Plot>(t, true, halfAxis);
    // This check is fatal because the loop below indexes both recordings with one i.
    ASSERT_EQ(linear.size(), summary.size()) << "trial " << trial;
    size_t curvePoints = 0;
    for (size_t i = 0; i < linear.size(); ++i) {
      ASSERT_EQ(linear[i].kind, summary[i].kind) << "trial " << trial << " op " << i;
      ASSERT_EQ(linear[i].points, summary[i].points) << "trial " << trial << " op " << i;
      ASSERT_EQ(linear[i].text, summary[i].text) << "trial " << trial << " op " << i;
      if (linear[i].kind == RecordedOp::Polyline || linear[i].kind == RecordedOp::Pixel) curvePoints += linear[i].points.size();
    }
    EXPECT_GT(linear.size(), 4u);
    // Two drawings without a curve would also match, so only trials with curve points count, and
    // 15 of the 25 must have them.
    if (curvePoints > 0) ++drawn;
  }
  EXPECT_GE(drawn, 15);  // most windows show some of the series
}

TEST(CurveSummary, HorizontalCurvesMatchTheLinearPass) { Compare<THorizGT>(20240601); }
TEST(CurveSummary, VerticalCurvesMatchTheLinearPass) { Compare<TVertGT>(77); }

}  // namespace
}  // namespace qv
