/*
 * Checks how TVertGT draws series with time running down the plot and values across it, by
 * comparing the operations a RecordingSurface collects with exact coordinates. The curve tests go
 * through VertFixture, which prepares one series and leaves only DrawCurve to run on a plot of 100
 * rows; the others set a renderer up by hand and call its layout, drawing or mapping methods.
 * Operations pile up on a surface in call order, so a total count is exact only on a fresh or
 * cleared one. Unit rectangles have y growing upward, device rectangles downward.
 */
#include "graph/vertical_renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "graph_fixtures.h"
#include "support/recording_surface.h"

namespace qv {
namespace {

using test::MakeSeries;
using test::RecordedOp;
using test::RecordingSurface;
using Points = std::vector<GPoint>;

constexpr Colour kCurve = Rgb(200, 20, 30);
constexpr GRect kPlot{0, 100, 100, 0};  // 100 rows from y = 100 down to 0

struct VertFixture {
  TVertGT g;
  RecordingSurface s;
  VertFixture(const TYTFragmentList& series, int64_t begin, int64_t end, float amin, float amax,
              bool steps = false) {
    // EXPECT is used because the ASSERT macros return from the function, which a constructor does
    // not allow.
    EXPECT_TRUE(g.Reset(1));
    g.SetTimeRange(begin, end);
    EXPECT_TRUE(g.SetSeries(0, series));
    g.SetStepDrawing(0, steps);
    g.SetCurveColour(0, kCurve);
    g.DrawInRect(s, {0, 0, 800, 600});
    // The bounds go in after the full draw and with the maximum first, although the constructor
    // takes the minimum first.
    g.SetAxisBounds(0, amax, amin);
    // Drops what DrawInRect recorded, so that the indices used by the tests count from the curve's
    // first operation.
    s.ops.clear();
  }
  std::vector<RecordedOp> Curve(const GRect& plot = kPlot) {
    // Returns a copy of everything recorded so far: a second call on one fixture would return the
    // first call's operations as well.
    g.DrawCurve(s, plot, 0);
    return s.ops;
  }
};

TEST(TVertGT, ValuesWrapIntoTheAxisAndTheLineBreaksWhereTheyWrap) {
  // Over [0, 100] row y takes the sample at t = 100 - y; v(t) = 5 + t/4.
  std::vector<float> v;
  // Quarter steps are exact in a float, so rounding cannot move a wrap: 10 falls at t = 20, 10.25
  // at t = 21 and 20 at t = 60.
  for (int t = 0; t < 100; ++t) v.push_back(5.0f + t * 0.25f);
  VertFixture f(MakeSeries({{0, 1, v}}), 0, 100, 0, 10);
  const auto ops = f.Curve();
  ASSERT_EQ(ops.size(), 3u);  // 5..10, then above 10, then from 20
  for (const RecordedOp& op : ops) {
    ASSERT_EQ(op.kind, RecordedOp::Polyline);
    // The values only grow, so x may fall only where a new piece begins; a fall inside a piece
    // would be a line drawn back across the plot.
    for (size_t i = 1; i < op.points.size(); ++i) EXPECT_GE(op.points[i].x, op.points[i - 1].x);
  }
  EXPECT_EQ(ops[0].points.front(), (GPoint{50, 100}));  // 5 at the top row
  EXPECT_EQ(ops[0].points.back(), (GPoint{100, 80}));   // 10 at t = 20
  EXPECT_EQ(ops[1].points.front(), (GPoint{2, 79}));    // 10.25 wraps to 0.25
  EXPECT_EQ(ops[2].points.front(), (GPoint{0, 40}));    // 20 wraps to 0
  // 23 (t = 72) is drawn where 3 would be.
  const Points& last = ops[2].points;
  EXPECT_NE(std::find(last.begin(), last.end(), GPoint{30, 28}), last.end());
}

TEST(TVertGT, WrappedPositionTable) {
  struct Case {
    double v;
    int32_t x;
    double wrap;
  };
  // The wrap is the number of axis lengths taken off the value: 23 - 2 * 10 = 3 gives x = 30, and
  // -3 + 10 = 7 gives x = 70. The right edge belongs to the axis, so 10 stays there with wrap 0,
  // and -10 reaches it with wrap -2.
  const Case cases[] = {
      {3, 30, 0},    {10, 100, 0}, {23, 30, 2},  {-3, 70, -1},
      {-10, 100, -2}, {0, 0, 0},    {NAN, 0, 0},
  };
  for (const Case& c : cases) {
    double m;
    EXPECT_EQ(TVertGT::WrappedPosition(c.v, 0, 10, 0, 100, m), c.x) << c.v;
    EXPECT_EQ(m, c.wrap) << c.v;
  }
  double m;
  EXPECT_EQ(TVertGT::WrappedPosition(5, 3, 3, 7, 100, m), 7);  // an empty axis: the left edge
  // Only the range is checked, since a double near 1e30 cannot resolve a position within an axis
  // of length 1.
  const int32_t far = TVertGT::WrappedPosition(1e30, 0, 1, 0, 100, m);  // imprecise, but inside
  EXPECT_GE(far, 0);
  EXPECT_LE(far, 100);
}

TEST(TVertGT, RowsReduceToMaxAndMinAndALoneRowPointIsAPixel) {
  // Rows of one unit over [0, 200]: row y takes t in [200 - 2y, 202 - 2y).
  VertFixture f(MakeSeries({{0, 1, {2, 8, 5}}, {150, 1, {4}}}), 0, 200, 0, 10);
  const auto ops = f.Curve();
  ASSERT_EQ(ops.size(), 2u);
  EXPECT_EQ(ops[0].kind, RecordedOp::Polyline);
  // Row 100 holds t = 0 and t = 1, so its values 2 and 8 become the maximum at x = 80, then the
  // minimum at x = 20. Row 99 holds t = 2 alone and gives one point.
  EXPECT_EQ(ops[0].points, (Points{{80, 100}, {20, 100}, {50, 99}}));
  EXPECT_EQ(ops[1].kind, RecordedOp::Pixel);
  // t = 150 lies in row (200 - 150) / 2 = 25 and the value 4 at x = 40. The fragment has no second
  // point to draw a line to.
  EXPECT_EQ(ops[1].points[0], (GPoint{40, 25}));
  EXPECT_EQ(ops[1].pixelColour, kCurve);
}

TEST(TVertGT, StaircaseHoldsEachValueUntilTheNextRow) {
  // Samples every 10 over [0, 100]: rows 100, 90, 80.
  VertFixture f(MakeSeries({{0, 10, {1, 3, 2}}}), 0, 100, 0, 10, true);
  const auto ops = f.Curve();
  ASSERT_EQ(ops.size(), 1u);
  // Each value gives two points, at its own row and at the row where the next one starts. The last
  // value has no successor and is held for one more sampling interval, from row 80 to 70.
  EXPECT_EQ(ops[0].points,
            (Points{{10, 100}, {10, 90}, {30, 90}, {30, 80}, {20, 80}, {20, 70}}));
}

TEST(TVertGT, TimeLabelsRunDownwardFromTheTop) {
  TVertGT g;
  ASSERT_TRUE(g.Reset(1));
  g.SetTimeRange(0, 1000);
  ASSERT_TRUE(g.SetSeries(0, MakeSeries({{0, 1, {1}}})));
  RecordingSurface s;
  TLogFont font;
  font.height = 20;
  s.SetFont(font);
  g.DrawTimeLabels(s, 0, {300, 1000, 900, 0}, 1000);
  const auto texts = s.Of(RecordedOp::Text);
  ASSERT_EQ(texts.size(), 11u);
  EXPECT_EQ(texts[0].text, "0");
  EXPECT_EQ(texts[0].points[0], (GPoint{280, 1000}));
  EXPECT_EQ(texts[0].align, kAlignRight | kAlignTop);
  EXPECT_EQ(texts[1].text, "100");
  EXPECT_EQ(texts[1].points[0].y, 900);
  EXPECT_EQ(texts[10].text, "1000");
  EXPECT_EQ(texts[10].points[0].y, 0);
}

TEST(TVertGT, ScaleRowsEvenWithoutANameAndOnlyWithLegendLines) {
  TVertGT g;
  ASSERT_TRUE(g.Reset(2));
  g.SetTimeRange(0, 100);
  ASSERT_TRUE(g.SetSeries(0, MakeSeries({{0, 10, {2, 4}}})));
  ASSERT_TRUE(g.SetSeries(1, MakeSeries({{0, 10, {1, 9}}})));
  g.SetName(1, "Температура");
  // With the time labels off, the later check that no text is drawn concerns the scales alone.
  g.SetTimeLabels(false);
  g.SetLegendLines(true);
  RecordingSurface s;
  TLogFont font;
  font.height = 20;
  s.SetFont(font);
  g.MeasureMargins(s);
  EXPECT_EQ(g.LegendOffset(0), 0);
  EXPECT_EQ(g.LegendOffset(1), 40);  // slot 0 has no name: "%4.1f" text height 20, + 20
  EXPECT_EQ(g.Margin(kMarginTop), 40 + 40 + 20);
  EXPECT_EQ(g.Margin(kMarginLeft), 110 + 40 + 20);
  EXPECT_EQ(g.Margin(kMarginRight), 10);

  // Without legend lines (a printed page may ask for that) no scale at all.
  g.SetLegendLines(false);
  g.SetCurveColour(0, kCurve);
  RecordingSurface plain;
  g.DrawInRect(plain, {0, 0, 1000, 800});
  EXPECT_TRUE(plain.Texts().empty());
  EXPECT_TRUE(plain.Of(RecordedOp::Line, kCurve).empty());
  // The curve itself must still be there, or a draw that did nothing would pass the two checks
  // above.
  EXPECT_FALSE(plain.Of(RecordedOp::Polyline, kCurve).empty());
}

TEST(TVertGT, FiveDivisionsGiveFourInnerTicksAndTheBoundsAtTheEnds) {
  TVertGT g;
  ASSERT_TRUE(g.Reset(1));
  g.SetTimeRange(0, 100);
  ASSERT_TRUE(g.SetSeries(0, MakeSeries({{0, 10, {2, 4.5f, 8}}})));
  g.SetName(0, "P");
  g.SetGridMode(5);
  g.SetLegendLines(true);
  g.SetCurveColour(0, kCurve);
  RecordingSurface s;
  g.DrawInRect(s, {0, 0, 1000, 800});
  const GRect p = g.PlotUnits();
  const int32_t y = p.top + g.LegendOffset(0) + 10;
  const auto lines = s.Of(RecordedOp::Line, kCurve);
  ASSERT_EQ(lines.size(), 1u + 4u);
  EXPECT_EQ(lines[0].points, (Points{{p.left + 20, y}, {p.right - 20, y}}));
  // The step is kept in tenths of a unit, so the division error does not grow with j: a width of
  // 503 gives 1006, and tick 4 lands at 402 instead of 4 * 100 = 400.
  const int32_t stepX = (p.right - p.left) * 10 / 5;
  for (int j = 1; j <= 4; ++j) {
    const int32_t x = p.left + stepX * j / 10;
    EXPECT_EQ(lines[j].points, (Points{{x, y}, {x, y + 19}})) << j;
  }
  // No bounds were set here, so the ends show the smallest and largest sample, 2 and 8, with one
  // decimal.
  const RecordedOp* mn = s.FindText("2.0");
  const RecordedOp* mx = s.FindText("8.0");
  ASSERT_NE(mn, nullptr);
  ASSERT_NE(mx, nullptr);
  EXPECT_EQ(mn->points[0], (GPoint{p.left, y + 20}));
  EXPECT_EQ(mn->align, kAlignLeft | kAlignBottom);
  EXPECT_EQ(mx->points[0], (GPoint{p.right - 20, y + 20}));
  EXPECT_EQ(mx->align, kAlignRight | kAlignBottom);
  const RecordedOp* name = s.FindText("P");
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->points[0], (GPoint{p.left - 20, y + 20}));
}

TEST(TVertGT, GridIsAnchoredAtTheTopLeft) {
  TVertGT g;
  RecordingSurface s;
  g.DrawGrid(s, 300, {0, 100, 100, 0}, 300);  // steps of 30 units
  std::vector<Points> lines;
  for (const RecordedOp& op : s.ops) lines.push_back(op.points);
  // Verticals count from the left edge and horizontals from the top, 100 - 30 = 70, then 40 and
  // 10. The remainder of 10 is left at the right and the bottom; counting from the bottom would
  // give 30, 60 and 90.
  EXPECT_EQ(lines, (std::vector<Points>{{{30, 100}, {30, 0}}, {{0, 70}, {100, 70}},
                                        {{60, 100}, {60, 0}}, {{0, 40}, {100, 40}},
                                        {{90, 100}, {90, 0}}, {{0, 10}, {100, 10}}}));
}

TEST(TVertGT, CursorBandAndPointsAlongTheTimeAxisDownward) {
  TVertGT g;
  ASSERT_TRUE(g.Reset(1));
  g.SetTimeRange(0, 1000);
  ASSERT_TRUE(g.SetSeries(0, MakeSeries({{0, 100, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}}})));
  RecordingSurface s;
  g.SetLegendLines(true);
  g.DrawInRect(s, {0, 0, 600, 1200});
  const GRect p = g.PlotDevice();
  ASSERT_LT(p.top, p.bottom);
  int32_t x, y;
  ASSERT_TRUE(g.SampleToPoint(0, 5.0, 500, x, y));
  EXPECT_EQ(y, p.top + (p.bottom - p.top) / 2);
  int64_t t;
  float v;
  ASSERT_TRUE(g.PointToSample(0, p.top, t, v));
  EXPECT_EQ(t, 0);
  EXPECT_EQ(v, 0.0f);
  s.ops.clear();
  ASSERT_TRUE(g.DrawCursorLine(s, p.bottom, false, 0, t));
  EXPECT_EQ(t, 1000);
  ASSERT_EQ(s.ops.size(), 1u);
  EXPECT_EQ(s.ops[0].points, (Points{{p.left, p.bottom}, {p.right, p.bottom}}));
  s.ops.clear();
  int64_t t1, t2;
  // The times come back in the order of the positions passed, bottom edge first, and are not
  // sorted: t1 = 1000, t2 = 0.
  ASSERT_TRUE(g.DrawSelectionBand(s, p.bottom, false, 0, 0, p.top, t1, t2));
  EXPECT_EQ(t1, 1000);
  EXPECT_EQ(t2, 0);
  ASSERT_EQ(s.ops.size(), 7u);
  const int32_t bx = 2 * (p.left + p.right) / 3;
  EXPECT_EQ(s.ops[2].points, (Points{{bx, p.top}, {bx, p.bottom}}));
  EXPECT_EQ(s.ops[3].points, (Points{{bx, p.top}, {bx + 4, p.top + 6}}));
  for (const RecordedOp& op : s.ops) EXPECT_TRUE(op.invert);
}

}  // namespace
}  // namespace qv
