/*
 * Checks what the plots do whichever way they are turned: holding series in numbered slots,
 * looking up samples by time, scaling the value axis, formatting times and surviving a failed
 * drawing. A test sizes a plot with Reset, gives it series and a time window, then asks it for
 * values or draws it on a recording surface and inspects the operations. Reset has to come before
 * SetSeries, which refuses a slot that does not exist. Each test builds its own plots, so the
 * tests do not depend on each other's order.
 */
#include "graph/graphic.h"
#include "settings/settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <stdexcept>

#include "common/filetime.h"
#include "graph/horizontal_renderer.h"
#include "graph/vertical_renderer.h"
#include "graph_fixtures.h"
#include "support/recording_surface.h"
#include "support/scripted_services.h"

namespace qv {
namespace {

using test::FragmentSpec;
using test::MakeSeries;

// Step drawing and curve colours answer for slots 31, 14 and 15 although only one slot exists: the
// look is kept per slot number, apart from the channel count.
TEST(TGraphicU, StartsWithOneEmptySlotAndTheDefaultLook) {
  THorizGT g;
  EXPECT_FALSE(g.Ready());
  EXPECT_EQ(g.ChannelCount(), 1);
  EXPECT_TRUE(g.Show(0));
  EXPECT_TRUE(g.StepDrawing(31));
  EXPECT_EQ(g.CurveColour(0), Rgb(0, 255, 255));
  EXPECT_EQ(g.CurveColour(14), Rgb(0, 0, 255));
  EXPECT_EQ(g.CurveColour(15), Rgb(0, 0, 0));
  EXPECT_EQ(g.GridColour(), Rgb(32, 32, 32));
  EXPECT_EQ(g.AxisColour(), Rgb(224, 224, 224));
  EXPECT_EQ(g.BackgroundColour(), Rgb(0, 0, 0));
  EXPECT_EQ(g.SecondAxisColour(), Rgb(224, 224, 224));
  EXPECT_EQ(g.Font().height, 16);
  EXPECT_EQ(g.Font().weight, 400);
  EXPECT_EQ(g.Font().charSet, 204);
  EXPECT_EQ(g.Font().outPrecision, 7);
  EXPECT_EQ(g.Font().pitchAndFamily, 2);
  EXPECT_TRUE(g.TimeLabels());
  EXPECT_FALSE(g.LegendLines());
  EXPECT_EQ(g.Margin(kMarginLeft), -1);
}

TEST(TGraphicU, ResetRefusesCountsOutside0To32) {
  THorizGT g;
  ASSERT_TRUE(g.Reset(3));
  ASSERT_TRUE(g.SetSeries(1, MakeSeries({{0, 10, {1, 2, 3}}})));
  g.SetTimeRange(0, 30);
  // A refused Reset must change nothing: the three slots, the series in slot 1 and the window all
  // have to be there after it.
  for (int bad : {33, -1}) {
    EXPECT_FALSE(g.Reset(bad));
    EXPECT_EQ(g.ChannelCount(), 3);
    EXPECT_TRUE(g.Ready());
    EXPECT_NE(g.Series(1), nullptr);
    EXPECT_EQ(g.End(), 30);
  }
  // Zero is a valid count, unlike -1. It drops the series and leaves no slot to fill, and a
  // drawing then records nothing, not even a background.
  ASSERT_TRUE(g.Reset(0));
  EXPECT_FALSE(g.Ready());
  EXPECT_EQ(g.Series(1), nullptr);
  EXPECT_FALSE(g.SetSeries(0, MakeSeries({{0, 1, {1}}})));
  test::RecordingSurface s;
  g.DrawInRect(s, {0, 0, 500, 300});
  EXPECT_TRUE(s.ops.empty());
}

TEST(TGraphicU, SeriesAreSharedCopiesKeptSortedByStart) {
  TYTFragmentList channel = MakeSeries({{100, 10, {7, 8}}, {0, 10, {1, 2, 3}}});
  THorizGT g;
  ASSERT_TRUE(g.Reset(2));
  ASSERT_TRUE(g.SetSeries(0, channel));
  // One reference is the channel's own fragment and the other the plot's copy, so the samples
  // exist once. Sorting reorders the plot's list of fragments and leaves the channel's list alone;
  // removing the series brings the count back to 1.
  EXPECT_EQ(channel[0].References(), 2);
  const TYTFragmentList* copy = g.Series(0);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ((*copy)[0].start, 0);
  EXPECT_EQ((*copy)[1].start, 100);
  EXPECT_EQ(channel[0].start, 100);  // the channel's own order is untouched
  EXPECT_FALSE(g.SetSeries(2, channel));
  EXPECT_FALSE(g.RemoveSeries(-1));
  ASSERT_TRUE(g.RemoveSeries(0));
  EXPECT_EQ(channel[0].References(), 1);
}

TEST(TGraphicU, SetTimeRangeOrdersItsEndsAndTruncatesTicks) {
  THorizGT g;
  g.SetTimeRange(20, 10);
  EXPECT_EQ(g.Begin(), 10);
  EXPECT_EQ(g.End(), 20);
  // The format must be set before the window, because only the FileTime window is cut to whole
  // steps of 10000 ticks, one millisecond: 1234567 becomes 1230000. The window 10 to 20 above, in
  // the default format, stays as it is.
  g.SetTimeFormat(PlotTimeFormat::FileTime);
  g.SetTimeRange(1234567, 98765432);
  EXPECT_EQ(g.Begin(), 1230000);
  EXPECT_EQ(g.End(), 98760000);
}

TEST(TGraphicU, ValueAtReadsTheSampleCoveringTheTime) {
  THorizGT g;
  ASSERT_TRUE(g.Reset(2));
  // Samples at 0, 10, 20 and, after a gap, at 100, 110; unsorted on purpose.
  ASSERT_TRUE(g.SetSeries(0, MakeSeries({{100, 10, {7, 8}}, {0, 10, {1, 2, 3}}})));
  // A sample holds from its own time up to, but not including, the next step. The sample at 20
  // still answers at 29, while 30 falls in the gap and finds nothing; the end of the last fragment
  // at 120 works the same way.
  struct Case {
    int64_t t;
    bool found;
    float value;
  };
  const Case cases[] = {
      {0, true, 1},   {9, true, 1},    {10, true, 2},  {29, true, 3},  {30, false, 0},
      {-1, false, 0}, {99, false, 0},  {100, true, 7}, {119, true, 8}, {120, false, 0},
  };
  for (const Case& c : cases) {
    float v = -99;
    EXPECT_EQ(g.ValueAt(0, c.t, v), c.found) << c.t;
    if (c.found) {
      EXPECT_EQ(v, c.value) << c.t;
    }
  }
  float v;
  EXPECT_FALSE(g.ValueAt(1, 0, v));   // empty slot
  EXPECT_FALSE(g.ValueAt(2, 0, v));   // bad slot
  g.SetTimeRange(1000, 2000);         // the window does not matter
  EXPECT_TRUE(g.ValueAt(0, 10, v));
}

TEST(TGraphicU, NeighbourSampleTimesAroundSamplesAndGaps) {
  THorizGT g;
  ASSERT_TRUE(g.Reset(1));
  // Samples 0, 10, 20; gap; 50, 60.
  ASSERT_TRUE(g.SetSeries(0, MakeSeries({{0, 10, {1, 2, 3}}, {50, 10, {4, 5}}})));
  // With nearest set, both outputs receive the same time: 27 is 7 from 20 and 23 from 50, so both
  // become 20. Past the last sample one full period still counts, the limit included: 60 + 10 = 70
  // is found and 71 is not. ValueAt is stricter and excludes that limit.
  struct Case {
    int64_t t;
    bool nearest;
    bool found;
    int64_t before, after;
  };
  const Case cases[] = {
      {10, false, true, 10, 10},  // on a sample
      {13, false, true, 10, 20},  // between two samples
      {20, true, true, 20, 20},   // the last sample of the first fragment
      {27, false, true, 20, 50},  // in the gap: both sides
      {27, true, true, 20, 20},   // nearer to 20
      {44, true, true, 50, 50},   // nearer to 50
      {35, true, true, 20, 20},   // a tie takes the earlier
      {65, false, true, 60, 60},  // within one step past the end
      {70, false, true, 60, 60},
      {71, false, false, 0, 0},
      {-1, true, false, 0, 0},
  };
  for (const Case& c : cases) {
    // No case expects -7, so an output that was never written shows up as a mismatch.
    int64_t b = -7, a = -7;
    EXPECT_EQ(g.NeighbourSampleTimes(0, c.t, c.nearest, b, a), c.found) << c.t;
    if (c.found) {
      EXPECT_EQ(b, c.before) << c.t << " nearest " << c.nearest;
      EXPECT_EQ(a, c.after) << c.t << " nearest " << c.nearest;
    }
  }
}

TEST(TGraphicU, DataRangeCoversTheWindowOnly) {
  THorizGT g;
  ASSERT_TRUE(g.Reset(1));
  ASSERT_TRUE(g.SetSeries(0, MakeSeries({{0, 10, {5, -1.5f, 2.25f, 40, 3}}})));
  // The window takes in its begin and leaves out its end, so the values are -1.5, 2.25 and 40; the
  // 5 at time 0 and the 3 at time 40 do not count.
  g.SetTimeRange(10, 40);  // samples at 10, 20, 30
  float mx, mn;
  ASSERT_TRUE(g.DataRange(0, mx, mn));
  EXPECT_EQ(mx, 40.0f);
  EXPECT_EQ(mn, -1.5f);
  // The axis bounds are the data bounds rounded outwards to whole numbers: 40 stays, -1.5 becomes
  // -2, and further down 2.25 becomes 3.
  EXPECT_EQ(g.AxisMax(0), 40.0f);
  EXPECT_EQ(g.AxisMin(0), -2.0f);
  g.SetTimeRange(10, 30);  // the end is not inside
  ASSERT_TRUE(g.DataRange(0, mx, mn));
  EXPECT_EQ(mx, 2.25f);
  EXPECT_EQ(g.AxisMax(0), 3.0f);
  // No sample in the window: answered false, bounds kept.
  g.SetTimeRange(41, 49);
  EXPECT_FALSE(g.DataRange(0, mx, mn));
  EXPECT_EQ(g.DataMax(0), 2.25f);
}

TEST(TGraphicU, FormatTimeByFormat) {
  THorizGT g;
  struct Case {
    PlotTimeFormat format;
    int64_t t;
    const char* text;
  };
  const int64_t ticks = ToFileTimeMs({2023, 7, 5, 9, 8, 7, 0}) * kFileTimeTicksPerMs;
  // Clock rounds to the nearest second, with halves going up: 65499 ms is 1:05 and 65500 ms is
  // 1:06. 3725000 ms is 3600 + 120 + 5 seconds, hence 1:02:05. The FileTime text puts the day
  // before the month, and an extra 123 ms does not change it.
  const Case cases[] = {
      {PlotTimeFormat::RawNumber, 42, "т42"},
      {PlotTimeFormat::Clock, 65499, " 1:05"},
      {PlotTimeFormat::Clock, 65500, " 1:06"},
      {PlotTimeFormat::Clock, 3725000, " 1:02:05"},
      {PlotTimeFormat::Duration, 3725000, "1ч 02м 05с"},
      {PlotTimeFormat::Duration, 0, "0с"},
      {PlotTimeFormat::FileTime, ticks, "05/07--09:08:07"},
      {PlotTimeFormat::FileTime, ticks + 123 * kFileTimeTicksPerMs, "05/07--09:08:07"},
      {static_cast<PlotTimeFormat>(3), 5, ""},  // no such format
  };
  // The prefix is set for all the cases, but it appears only in the raw number's text.
  g.SetPrefix("т");
  for (const Case& c : cases) {
    g.SetTimeFormat(c.format);
    EXPECT_EQ(g.FormatTime(c.t), c.text) << int(c.format) << " " << c.t;
  }
}

TEST(TGraphicU, FixedTimeScaleOnACellGridOf123Millimetres) {
  THorizGT g;
  ASSERT_TRUE(g.Reset(1));
  ASSERT_TRUE(g.SetSeries(0, MakeSeries({{0, 1000, std::vector<float>(2000, 1.0f)}})));
  g.SetGridMode(-100);
  g.SetTimePerDivision(60000);
  g.SetTimeRange(5000, 6000);
  g.SetTimeLabels(false);
  g.SetDefaultColours();
  test::RecordingSurface s;  // one pixel is one unit
  // The plot is the area less the margins; make it 1230 units wide.
  g.DrawInRect(s, {0, 0, 2000, 800});
  // The margins are known only after a first drawing, so the plot is drawn twice. Clearing the
  // recording in between keeps the first drawing's grid lines out of the count below.
  const int32_t margins = g.Margin(kMarginLeft) + g.Margin(kMarginRight);
  s.ops.clear();
  g.DrawInRect(s, {0, 0, 1230 + margins, 800});
  // Only whole cells of 100 units fit: 1230 is cut to 1200, which makes 12 cells. At 60000 per
  // cell the window lasts 720000 from its begin, and the end of 6000 set above is replaced.
  EXPECT_EQ(g.PlotUnits().right - g.PlotUnits().left, 1200);
  EXPECT_EQ(g.End(), 5000 + 720000);
  // 12 cells: 11 inner vertical grid lines.
  int vertical = 0;
  for (const auto& op : s.Of(test::RecordedOp::Line, g.GridColour()))
    if (op.points[0].x == op.points[1].x) ++vertical;
  EXPECT_EQ(vertical, 11);

  // Divisions count in hundredths: 10 divisions of 60 s; ticks in format 5.
  g.SetGridMode(10);
  // With a positive grid mode the width of 1234 plays no part: the end is the begin plus 10 times
  // 60000. In FileTime the same milliseconds are multiplied by 10000 to give ticks, and a time per
  // division of 0 falls back to the window's own end.
  EXPECT_EQ(g.FixedScaleEnd(1234, 100), 100 + 600000);
  g.SetTimeFormat(PlotTimeFormat::FileTime);
  EXPECT_EQ(g.FixedScaleEnd(1234, 0), 600000LL * 10000);
  g.SetTimePerDivision(0);
  EXPECT_EQ(g.FixedScaleEnd(1234, 0), g.End());
}

TEST(TGraphicU, FitValueAxisMovesAFixedScaleByWholeSpans) {
  TVertGT g;
  ASSERT_TRUE(g.Reset(1));
  ASSERT_TRUE(g.SetSeries(0, MakeSeries({{0, 10, {25, 3}}})));
  g.SetTimeRange(0, 20);
  g.SetDataBounds(0, 100, 0);
  g.SetUnitsPerStep(0, 10);
  g.FitValueAxis(0, false, 10000, 2000);  // cells of 1000 units (x10), 2 steps: span 20
  // The axis moves in whole spans of 20 from 0, so 0 to 20 becomes 20 to 40, which holds the 25
  // and leaves the 3 below it. For -45 it takes three spans down, to -60.
  EXPECT_EQ(g.AxisMin(0), 20.0f);
  EXPECT_EQ(g.AxisMax(0), 40.0f);
  // Below the window it moves down; a far value jumps without looping.
  g.SetSeries(0, MakeSeries({{0, 10, {-45}}}));
  g.SetDataBounds(0, 100, 0);
  g.FitValueAxis(0, false, 10000, 2000);
  EXPECT_EQ(g.AxisMin(0), -60.0f);
  EXPECT_EQ(g.AxisMax(0), -40.0f);
  g.SetSeries(0, MakeSeries({{0, 10, {1e9f}}}));
  g.SetDataBounds(0, 100, 0);
  g.FitValueAxis(0, false, 10000, 2000);
  // Near 1e9 neighbouring floats are 64 apart, wider than the span of 20, so exact bounds cannot
  // be expected. The check asks only that the axis encloses the value.
  EXPECT_LE(g.AxisMin(0), 1e9f);
  EXPECT_GE(g.AxisMax(0), 1e9f);
  // Divided: data bounds with the near-zero rule.
  g.SetSeries(0, MakeSeries({{0, 10, {3}}}));
  g.SetDataBounds(0, 8, -0.1f);
  g.FitValueAxis(0, true, 10, 10);
  // A minimum of -0.1 becomes 0 here, whereas rounding outwards would have given -1.
  EXPECT_EQ(g.AxisMin(0), 0.0f);
  EXPECT_EQ(g.AxisMax(0), 8.0f);
}

TEST(TGraphicU, ShiftSeriesStartMovesEveryFragmentOfItsCopy) {
  TYTFragmentList channel = MakeSeries({{100, 10, {1}}, {300, 10, {2}}});
  THorizGT g;
  ASSERT_TRUE(g.Reset(1));
  ASSERT_TRUE(g.SetSeries(0, channel));
  // A positive shift moves the series to earlier times: 100 becomes 50 and 300 becomes 250, so the
  // distance between the fragments is kept.
  g.ShiftSeriesStart(0, 50);
  EXPECT_EQ((*g.Series(0))[0].start, 50);
  EXPECT_EQ((*g.Series(0))[1].start, 250);
  EXPECT_EQ(channel[0].start, 100);
}

TEST(TGraphicU, AssignCopiesLookWindowNamesSeriesAndBounds) {
  THorizGT a;
  ASSERT_TRUE(a.Reset(3));
  ASSERT_TRUE(a.SetSeries(2, MakeSeries({{0, 10, {1, 2}}})));
  a.SetName(2, "Давление");
  a.SetTimeFormat(PlotTimeFormat::Clock);
  a.SetTimeRange(0, 20);
  a.SetGridMode(-200);
  a.SetCurveColour(2, Rgb(1, 2, 3));
  a.SetDataBounds(2, 50, 10);
  // The target is a vertical plot with its single initial slot, so Assign has to work across the
  // two plot types and bring the slot count along.
  TVertGT b;
  b.Assign(a);
  EXPECT_EQ(b.ChannelCount(), 3);
  EXPECT_TRUE(b.Ready());
  ASSERT_NE(b.Name(2), nullptr);
  EXPECT_EQ(*b.Name(2), "Давление");
  EXPECT_EQ(b.GridMode(), -200);
  EXPECT_EQ(b.CurveColour(2), Rgb(1, 2, 3));
  EXPECT_EQ(b.End(), 20);
  EXPECT_EQ(b.DataMax(2), 50.0f);
  // Equal buffer addresses prove that the samples are shared between the two plots and not copied.
  EXPECT_EQ((*b.Series(2))[0].Buffer(), (*a.Series(2))[0].Buffer());
}

TEST(TGraphicU, PlotFontFollowsTheRecordAndTheAreaWidth) {
  THorizGT g;
  TLogFont f = g.Font();
  f.height = -12;
  f.escapement = 900;
  g.SetFont(f);
  const TLogFont narrow = g.CreatePlotFont(999, 500);
  // -8640 / 254 in integers is -34, truncated towards zero; the sign of the height is kept. The
  // escapement of 900 is dropped for the plot font.
  EXPECT_EQ(narrow.height, -12 * 720 / 254);
  EXPECT_EQ(narrow.escapement, 0);
  // An area width below 1000 gets the light weight of 200; from 1000 on the font keeps its own
  // 400.
  EXPECT_EQ(narrow.weight, 200);
  EXPECT_EQ(g.CreatePlotFont(1000, 500).weight, 400);
}

TEST(TLogFont, RoundTripsThe60ByteRecord) {
  uint8_t raw[sizeof(TLogFont)] = {};
  // The numbers are stored low byte first: F4 FF FF FF is -12 and 90 01 is 400. The bytes left at
  // zero also end the face name after its two characters.
  raw[0] = 0xF4;  // height -12
  raw[1] = raw[2] = raw[3] = 0xFF;
  raw[16] = 0x90;  // weight 400
  raw[17] = 0x01;
  raw[20] = 1;     // italic
  raw[23] = 204;
  raw[28] = static_cast<uint8_t>('\xC0');  // "А" in 1251
  raw[29] = 'b';
  TLogFont f;
  OverlayBytes(f, raw, sizeof raw);
  EXPECT_EQ(f.height, -12);
  EXPECT_EQ(f.weight, 400);
  EXPECT_EQ(f.italic, 1);
  EXPECT_EQ(f.charSet, 204);
  EXPECT_EQ(f.FaceName(), "Аb");
  // Comparing the whole record also covers the fields not checked above, so no byte may be lost or
  // changed on the way through.
  EXPECT_EQ(ToBytes(f), std::vector<uint8_t>(raw, raw + sizeof raw));
}

TEST(TGraphicU, AFailureWhileDrawingBeepsAndRestoresTheSurface) {
  // The curve is drawn with Polyline, so the exception strikes in the middle of DrawInRect, when
  // the mapping and the saved state of the surface have already changed.
  struct Throwing : test::RecordingSurface {
    void Polyline(const GPoint*, int) override { throw std::runtime_error("device lost"); }
  } s;
  test::ScriptedNotifier notifier;
  THorizGT g;
  g.SetNotifier(&notifier);
  ASSERT_TRUE(g.Reset(1));
  ASSERT_TRUE(g.SetSeries(0, MakeSeries({{0, 10, {1, 2, 3, 4}}})));
  g.SetTimeRange(0, 40);
  g.DrawInRect(s, {0, 0, 600, 400});
  // The exception must not leave DrawInRect, or the test would end here. A depth of 0 means that
  // each saved state was restored, and the mapping has to be back in pixels for whoever draws
  // next.
  EXPECT_EQ(s.depth(), 0);
  EXPECT_EQ(s.Mapping(), SurfaceMapping::Pixels);
  ASSERT_EQ(notifier.beeps().size(), 1u);
  EXPECT_EQ(notifier.beeps()[0], BeepKind::Error);
}

}  // namespace
}  // namespace qv
