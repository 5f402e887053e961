#include "graph/horizontal_renderer.h"

#include <gtest/gtest.h>

#include "common/text.h"
#include "graph_fixtures.h"
#include "support/recording_surface.h"

namespace qv {
namespace {

using test::MakeSeries;
using test::RecordedOp;
using test::RecordingSurface;
using Points = std::vector<GPoint>;

constexpr Colour kCurve = Rgb(10, 200, 30);
// A 100 x 100 plot at the origin: with the axis 0..100 a value v sits at y = v.
constexpr GRect kPlot{0, 100, 100, 0};

// A plot over [begin, end] with the series in slot 0, drawn once so that it
// has an area, then given the axis 0..100.
struct CurveFixture {
  THorizGT g;
  RecordingSurface s;

  CurveFixture(const TYTFragmentList& series, int64_t begin, int64_t end, bool steps = false) {
    EXPECT_TRUE(g.Reset(1));
    EXPECT_TRUE(g.SetSeries(0, series));
    g.SetTimeRange(begin, end);
    g.SetStepDrawing(0, steps);
    g.SetCurveColour(0, kCurve);
    g.DrawInRect(s, {0, 0, 800, 600});
    g.SetAxisBounds(0, 100, 0);
    s.ops.clear();
    s.SetPen(kPenSolid, 0, kCurve);
  }
  std::vector<Points> Curve(const GRect& plot = kPlot) {
    g.DrawCurve(s, plot, 0);
    std::vector<Points> runs;
    for (const RecordedOp& op : s.ops) {
      if (op.kind == RecordedOp::Polyline || op.kind == RecordedOp::Line) runs.push_back(op.points);
      if (op.kind == RecordedOp::Pixel) runs.push_back({op.points[0]});
    }
    return runs;
  }
};

TEST(THorizGT, AColumnOfSeveralSamplesIsAStrokeFromMaxToMin) {
  // Samples 3, 9, 1 at 0, 2, 4 share the column [0, 5); 4 at 6 is alone in the next.
  CurveFixture f(MakeSeries({{0, 2, {30, 90, 10, 40}}}), 0, 100);
  EXPECT_EQ(f.Curve(), (std::vector<Points>{{{0, 90}, {0, 10}, {5, 40}}}));
}

TEST(THorizGT, FragmentsAcrossAGapAreSeparateLines) {
  CurveFixture f(MakeSeries({{0, 5, {10, 20}}, {50, 5, {30, 40}}}), 0, 100);
  EXPECT_EQ(f.Curve(), (std::vector<Points>{{{0, 10}, {5, 20}}, {{50, 30}, {55, 40}}}));
}

TEST(THorizGT, StaircaseHoldsEachValueUntilTheNextPoint) {
  CurveFixture f(MakeSeries({{0, 5, {1, 3}}}), 0, 100, true);
  EXPECT_EQ(f.Curve(), (std::vector<Points>{{{0, 1}, {5, 1}, {5, 3}, {10, 3}}}));
  // A staircase never runs past the plot's right edge.
  CurveFixture edge(MakeSeries({{90, 5, {1, 3}}}), 0, 100, true);
  EXPECT_EQ(edge.Curve(), (std::vector<Points>{{{90, 1}, {95, 1}, {95, 3}, {100, 3}}}));
}

TEST(THorizGT, ALoneSampleIsAShortHorizontalLine) {
  // Alone in its fragment, followed by another: a line to the next column.
  CurveFixture f(MakeSeries({{10, 5, {50}}, {60, 5, {20, 30}}}), 0, 100);
  const auto runs = f.Curve();
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0], (Points{{10, 50}, {15, 50}}));
  // The last sample of all is alone too: still a visible line.
  CurveFixture last(MakeSeries({{40, 5, {70}}}), 0, 100);
  EXPECT_EQ(last.Curve(), (std::vector<Points>{{{40, 70}, {45, 70}}}));
}

TEST(THorizGT, ValuesOutsideTheAxisStayOnItsEdges) {
  CurveFixture f(MakeSeries({{0, 5, {150, -20, 50}}}), 0, 100);
  EXPECT_EQ(f.Curve(), (std::vector<Points>{{{0, 100}, {5, 0}, {10, 50}}}));
}

TEST(THorizGT, APlotNarrowerThanOneColumnDrawsNoCurve) {
  CurveFixture f(MakeSeries({{0, 1, {1, 2, 3, 4, 5}}}), 0, 5);
  EXPECT_TRUE(f.Curve({0, 100, 4, 0}).empty());
  EXPECT_TRUE(f.Curve({0, 100, 0, 0}).empty());
}

TEST(THorizGT, TheWindowCutsTheSeriesAndKeepsTheSampleAtItsEnd) {
  // Plot 12 wide over [100, 112]: columns at 0, 5, 10 and the right edge 12.
  std::vector<float> ramp;
  for (int i = 0; i < 40; ++i) ramp.push_back(static_cast<float>(i));
  CurveFixture f(MakeSeries({{90, 1, ramp}}), 100, 112);
  const auto runs = f.Curve({0, 100, 12, 0});
  ASSERT_EQ(runs.size(), 1u);
  // Column 0 takes 100..104, 5 takes 105..109, 10 takes 110..112: the
  // sample at the window's end is drawn, nothing after it.
  EXPECT_EQ(runs[0], (Points{{0, 14}, {0, 10}, {5, 19}, {5, 15}, {10, 22}, {10, 20}}));
}

TEST(THorizGT, UnsortedFragmentsDrawLikeSortedOnes) {
  CurveFixture sorted(MakeSeries({{0, 5, {10, 20}}, {40, 5, {30}}, {70, 5, {60, 50}}}), 0, 100);
  CurveFixture shuffled(MakeSeries({{70, 5, {60, 50}}, {0, 5, {10, 20}}, {40, 5, {30}}}), 0, 100);
  const auto expected = sorted.Curve();
  EXPECT_EQ(expected.size(), 3u);
  EXPECT_EQ(shuffled.Curve(), expected);
}

struct LabelCase {
  int32_t spacing;  // units between division positions
  size_t labels;
};

TEST(THorizGT, TimeLabelsNeedTwentyUnitsOfRoomOnBothSides) {
  // Labels are 5 characters of 10 units: half width 25.
  const LabelCase cases[] = {{71, 11}, {70, 6}, {8, 2}};
  for (const LabelCase& c : cases) {
    THorizGT g;
    ASSERT_TRUE(g.Reset(1));
    ASSERT_TRUE(g.SetSeries(0, MakeSeries({{0, 1, {1}}})));
    g.SetTimeRange(10000, 10100);
    RecordingSurface s;
    TLogFont font;
    font.height = 20;
    s.SetFont(font);
    const int32_t R = c.spacing * 10;
    g.DrawTimeLabels(s, c.spacing * 10, {0, 300, R, 100}, 0);
    const auto texts = s.Texts();
    ASSERT_EQ(texts.size(), c.labels) << c.spacing;
    EXPECT_EQ(texts.front(), "10000");
    EXPECT_EQ(texts.back(), "10100");
    const RecordedOp* first = s.FindText("10000");
    EXPECT_EQ(first->points[0], (GPoint{0, 80}));  // centred, its top 20 below the plot
    EXPECT_EQ(first->align, kAlignCenter | kAlignTop);
  }
}

TEST(THorizGT, TimeLabelsOfAnEmptyWindowOrARepeatedTime) {
  THorizGT g;
  ASSERT_TRUE(g.Reset(1));
  ASSERT_TRUE(g.SetSeries(0, MakeSeries({{0, 1, {1}}})));
  RecordingSurface s;
  g.SetTimeRange(500, 500);
  g.DrawTimeLabels(s, 1000, {0, 300, 1000, 100}, 0);
  EXPECT_EQ(s.Texts(), (std::vector<std::string>{"500"}));
  // A window of 3 over 10 divisions repeats times: those positions are skipped.
  s.ops.clear();
  g.SetTimeRange(0, 3);
  g.DrawTimeLabels(s, 10000, {0, 300, 10000, 100}, 0);
  EXPECT_EQ(s.Texts(), (std::vector<std::string>{"0", "1", "2", "3"}));
}

// Value labels of a divided axis, 0..100 over 10 divisions, on an area `height` high.
std::vector<std::string> ValueLabels(int32_t height) {
  THorizGT g;
  EXPECT_TRUE(g.Reset(1));
  g.SetTimeRange(0, 2);
  EXPECT_TRUE(g.SetSeries(0, MakeSeries({{0, 1, {0, 100}}})));
  g.SetTimeLabels(false);
  RecordingSurface s;
  g.DrawInRect(s, {0, 0, 1500, height});
  std::vector<std::string> out;
  for (const RecordedOp& op : s.Of(RecordedOp::Text))
    if (op.align == (kAlignRight | kAlignBottom)) out.push_back(op.text);
  return out;
}

TEST(THorizGT, CrowdedValueAxisKeepsOnlyItsEndLabels) {
  // The plot font is 45 units high: ten labels need 450 units of plot.
  EXPECT_EQ(ValueLabels(400), (std::vector<std::string>{"0.0", "100.0"}));
  EXPECT_EQ(ValueLabels(1000).size(), 11u);
  EXPECT_EQ(ValueLabels(1000)[5], "50.0");
}

TEST(THorizGT, MarginsAndLegendOffsetsFollowTheTexts) {
  THorizGT g;
  ASSERT_TRUE(g.Reset(3));
  g.SetTimeFormat(PlotTimeFormat::Clock);
  g.SetTimeRange(0, 3725000);
  ASSERT_TRUE(g.SetSeries(0, MakeSeries({{0, 1000, {1, 2}}})));
  ASSERT_TRUE(g.SetSeries(2, MakeSeries({{0, 1000, {-3, 7}}})));
  g.SetName(0, "Давление");
  g.SetName(2, "T");
  g.SetShow(1, false);
  RecordingSurface s;
  TLogFont font;
  font.height = 20;  // 10 units per character
  s.SetFont(font);
  g.MeasureMargins(s);
  // Labels " 0" and " 1:02:05": halves 10 and 40, + 10, + 10.
  EXPECT_EQ(g.Margin(kMarginRight), 60);
  EXPECT_EQ(g.Margin(kMarginBottom), 40);
  // Slot 0: axis texts "2.000"/"1.000" 50 wide, name 80 (half 40):
  // W = max(0, 0 + 40) + 50 + 50 = 140.
  // Slot 2 stands at 140; axis "7.000"/"-3.000" 60 wide: W = 140 + 60 + 50.
  EXPECT_EQ(g.LegendOffset(0), 0);
  EXPECT_EQ(g.LegendOffset(2), 140);
  EXPECT_EQ(g.Margin(kMarginLeft), 140 + 60 + 50 + 10);
  EXPECT_EQ(g.Margin(kMarginTop), 26 + 20);  // the name's height and a third: 20 + 6

  // Long names on narrow axes: each axis moves out so the centred names
  // keep 20 units between them.
  g.SetName(0, "Шум");
  g.SetName(1, "Температура, °C");
  g.SetName(2, "Давление, атм");
  g.SetShow(1, true);
  g.MeasureMargins(s);
  // "Шум" half 15, axis texts 50: the next axis at 15 + 50 + 50 = 115.
  EXPECT_EQ(g.LegendOffset(1), 115);
  // Slot 1 has no series, its name is 150 wide: 115 + 75 + 50 = 240 would
  // let the halves 75 and 65 overlap; the names need 115 + 75 + 65 + 20.
  EXPECT_EQ(g.LegendOffset(2), 275);
}

TEST(THorizGT, DrawingSequenceOnTheSurface) {
  THorizGT g;
  ASSERT_TRUE(g.Reset(2));
  g.SetTimeRange(0, 30);
  ASSERT_TRUE(g.SetSeries(0, MakeSeries({{0, 10, {1, 5, 2}}})));
  ASSERT_TRUE(g.SetSeries(1, MakeSeries({{0, 10, {3, 3, 3}}})));
  g.SetName(0, "P");
  g.SetShow(1, false);
  g.SetGridMode(5);
  g.SetLegendLines(true);
  g.SetCurveColour(0, kCurve);
  RecordingSurface s;  // 254 dpi: a pixel is a unit
  g.DrawInRect(s, {0, 0, 1000, 500});
  EXPECT_EQ(s.depth(), 0);
  ASSERT_GE(s.ops.size(), 3u);
  // Background over the whole area in units (y up), then the frame.
  EXPECT_EQ(s.ops[0].kind, RecordedOp::Polygon);
  EXPECT_TRUE(s.ops[0].brushSolid);
  EXPECT_EQ(s.ops[0].brushColour, g.BackgroundColour());
  EXPECT_EQ(s.ops[0].penStyle, kPenNull);
  EXPECT_EQ(s.ops[0].mapping, SurfaceMapping::Metric);
  EXPECT_EQ(s.ops[0].points, (Points{{0, 0}, {1000, 0}, {1000, -500}, {0, -500}}));
  const GRect p = g.PlotUnits();
  EXPECT_EQ(s.ops[1].points, (Points{{p.left, p.top}, {p.right, p.top}, {p.right, p.bottom}, {p.left, p.bottom}}));
  EXPECT_FALSE(s.ops[1].brushSolid);
  EXPECT_EQ(s.ops[1].penColour, g.AxisColour());
  // The plot in device pixels is the same rectangle with y down.
  EXPECT_EQ(g.PlotDevice(), (GRect{p.left, -p.top, p.right, -p.bottom}));
  // Text is opaque on the background; grid dotted; the curve in its colour.
  for (const RecordedOp& op : s.Of(RecordedOp::Text)) {
    EXPECT_TRUE(op.opaque);
    EXPECT_EQ(op.backgroundColour, g.BackgroundColour());
    EXPECT_EQ(op.fontHeight, 16 * 720 / 254);
  }
  EXPECT_FALSE(s.Of(RecordedOp::Line, g.GridColour()).empty());
  for (const RecordedOp& op : s.Of(RecordedOp::Line, g.GridColour())) EXPECT_EQ(op.penStyle, kPenDot);
  EXPECT_EQ(s.Of(RecordedOp::Polyline, kCurve).size(), 1u);
  // Slot 1 is hidden: no axis or curve in its colour.
  EXPECT_TRUE(s.Of(RecordedOp::Polyline, g.CurveColour(1)).empty());
  // The name sits centred above its axis, 20 below the area's top.
  const RecordedOp* name = s.FindText("P");
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->points[0], (GPoint{p.left, -20}));
  // Margins answered in device pixels.
  int32_t h = 0, v = 0;
  ASSERT_TRUE(g.GetMarginsDevice(s, h, v));
  EXPECT_EQ(h, g.Margin(kMarginLeft) + g.Margin(kMarginRight));
  EXPECT_EQ(v, g.Margin(kMarginTop) + g.Margin(kMarginBottom));
}

TEST(THorizGT, PlotRectAndMarginsOnAScreenOfAnotherResolution) {
  THorizGT g;
  ASSERT_TRUE(g.Reset(1));
  ASSERT_TRUE(g.SetSeries(0, MakeSeries({{0, 10, {1, 5, 2}}})));
  g.SetTimeRange(0, 30);
  RecordingSurface s(127);  // a pixel is two units
  GRect device;
  EXPECT_FALSE(g.GetPlotRectDevice(s, device));  // no area yet
  g.DrawInRect(s, {0, 0, 500, 250});
  ASSERT_TRUE(g.GetPlotRectDevice(s, device));
  const GRect p = g.PlotUnits();
  EXPECT_EQ(device.left * 2, p.left + p.left % 2);
  EXPECT_EQ(device.right, (p.right + 1) / 2);
  EXPECT_LT(device.top, device.bottom);
  EXPECT_GT(device.right, device.left);
  EXPECT_LE(device.right, 500);
}

TEST(THorizGT, SampleToPointAndBackInDevicePixels) {
  THorizGT g;
  ASSERT_TRUE(g.Reset(1));
  g.SetTimeRange(0, 100);
  ASSERT_TRUE(g.SetSeries(0, MakeSeries({{0, 10, {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100}}})));
  int32_t x, y;
  EXPECT_FALSE(g.SampleToPoint(0, 5, 50, x, y));  // not drawn yet
  RecordingSurface s;
  g.DrawInRect(s, {0, 0, 1200, 600});
  const GRect p = g.PlotDevice();
  ASSERT_TRUE(g.SampleToPoint(0, 50.0, 50, x, y));
  EXPECT_EQ(x, p.left + (p.right - p.left) / 2);
  // The axis took the data bounds of the window [0, 100): 0..90.
  EXPECT_EQ(g.AxisMax(0), 90.0f);
  EXPECT_EQ(y, p.bottom + static_cast<int32_t>((p.top - p.bottom) * 50.0 / 90.0));
  EXPECT_FALSE(g.SampleToPoint(0, 50.0, 101, x, y));
  int64_t t;
  float v;
  ASSERT_TRUE(g.PointToSample(0, p.right, t, v));
  EXPECT_EQ(t, 100);
  EXPECT_EQ(v, 100.0f);
  EXPECT_FALSE(g.PointToSample(0, p.right + 1, t, v));
}

TEST(THorizGT, CursorAndBandInvertTheScreenAndAnswerTimes) {
  THorizGT g;
  ASSERT_TRUE(g.Reset(1));
  ASSERT_TRUE(g.SetSeries(0, MakeSeries({{0, 10, {1, 2, 3}}})));
  g.SetTimeRange(0, 1000);
  RecordingSurface s;
  int64_t t = -1, t1 = -1, t2 = -1;
  EXPECT_FALSE(g.DrawCursorLine(s, 10, false, 0, t));  // no area, unmeasured
  g.DrawInRect(s, {0, 0, 1000, 400});
  const GRect p = g.PlotDevice();
  s.ops.clear();
  const int32_t mid = p.left + (p.right - p.left) / 2;
  ASSERT_TRUE(g.DrawCursorLine(s, mid, true, p.left - 1, t));  // the old one was outside
  EXPECT_EQ(t, static_cast<int64_t>((mid - p.left) / ((p.right - p.left) / 1000.0)));
  EXPECT_NEAR(static_cast<double>(t), 500.0, 2.0);
  ASSERT_EQ(s.ops.size(), 1u);
  EXPECT_TRUE(s.ops[0].invert);
  EXPECT_EQ(s.ops[0].penColour, Rgb(255, 255, 255));
  EXPECT_EQ(s.ops[0].mapping, SurfaceMapping::Pixels);
  EXPECT_EQ(s.ops[0].points, (Points{{mid, p.top}, {mid, p.bottom}}));
  EXPECT_FALSE(s.Mapping() == SurfaceMapping::Metric);
  EXPECT_EQ(s.depth(), 0);

  // A wide band: two ends, the bar and four arrow strokes; the old band is
  // drawn again to remove it.
  s.ops.clear();
  ASSERT_TRUE(g.DrawSelectionBand(s, p.right, true, p.left, p.left + 10, p.left, t1, t2));
  EXPECT_EQ(t1, 1000);
  EXPECT_EQ(t2, 0);
  ASSERT_EQ(s.ops.size(), 3u + 7u);  // narrow old band: no arrows
  const int32_t y = (p.top + p.bottom) / 3;
  EXPECT_EQ(s.ops[5].points, (Points{{p.left, y}, {p.right, y}}));
  EXPECT_EQ(s.ops[6].points, (Points{{p.left, y}, {p.left + 6, y + 4}}));
  // Ends outside the plot draw nothing new.
  s.ops.clear();
  EXPECT_FALSE(g.DrawSelectionBand(s, p.left, false, 0, 0, p.right + 5, t1, t2));
  EXPECT_TRUE(s.ops.empty());
}

}  // namespace
}  // namespace qv
