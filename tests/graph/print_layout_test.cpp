#include "graph/print_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "support/recording_surface.h"

namespace qv {
namespace {

constexpr int64_t kMinute = 60'000;
const PageSize kA4{2100, 2970};
// 20 mm left, 10 mm top and right, 15 mm bottom.
const PageMargins kMargins{2000, 1000, 1000, 1500};

TEST(PrintLayout, GraphPagesOfAWindowOverTheRecord) {
  struct Case {
    int64_t span, full;
    int pages;
  } cases[] = {
      {10 * kMinute, 25 * kMinute, 3},
      {10 * kMinute, 20 * kMinute, 2},
      {10 * kMinute, 10 * kMinute, 1},
      {10 * kMinute, 10 * kMinute + 1, 2},
      {10 * kMinute, 1, 1},
      {0, 25 * kMinute, 1},  // an empty window still gives the one page
      {10 * kMinute, 0, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(GraphPageCount(c.span, c.full), c.pages) << c.span << " " << c.full;

  // Graph pages from page 2: span after span, the last one cut at the end.
  const TimeWindow full{5 * kMinute, 30 * kMinute};
  EXPECT_EQ(GraphPageWindow(2, 2, full, 10 * kMinute), (TimeWindow{5 * kMinute, 15 * kMinute}));
  EXPECT_EQ(GraphPageWindow(3, 2, full, 10 * kMinute), (TimeWindow{15 * kMinute, 25 * kMinute}));
  EXPECT_EQ(GraphPageWindow(4, 2, full, 10 * kMinute), (TimeWindow{25 * kMinute, 30 * kMinute}));
  EXPECT_EQ(GraphPageWindow(1, 1, full, 10 * kMinute), (TimeWindow{5 * kMinute, 15 * kMinute}));
}

TEST(PrintLayout, ElementFramesOnAnA4PortraitPage) {
  // The area: page less margins less 1 mm all round, in 0.01 mm.
  const GRect a = LayoutArea(kA4, kMargins);
  EXPECT_EQ(a, (GRect{2100, 1100, 19900, 28100}));
  const int32_t e = a.bottom - a.top;  // 27000
  struct Case {
    LayoutElement kind;
    bool onFirst;
    GRect frame;
  } cases[] = {
      {LayoutElement::Info, false, {2100, 1100, 19900, 6500}},
      {LayoutElement::Characteristics, false, {2100, 6500, 19900, 9200}},
      {LayoutElement::State, false, {2100, 9200, 19900, 11900}},
      {LayoutElement::Graph, false, {2100, 1100, 19900, 28100}},
      {LayoutElement::Graph, true, {2100, 11900, 19900, 28100}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ElementFrame(c.kind, kA4, kMargins, c.onFirst), c.frame) << static_cast<int>(c.kind) << c.onFirst;
  // On the first page the graph is the lower 60 % of the area, right under the state.
  const GRect g = ElementFrame(LayoutElement::Graph, kA4, kMargins, true);
  EXPECT_EQ(g.bottom - g.top, 3 * e / 5);
  EXPECT_EQ(g.top, ElementFrame(LayoutElement::State, kA4, kMargins, true).bottom);
  EXPECT_EQ(FrameToPageRect(g), (GRect{210, 1190, 1990, 2810}));
}

TEST(PrintLayout, TrackStripsShareTheRectangleByWeight) {
  const GRect r{100, 200, 1100, 1400};  // 1000 wide, 1200 high
  EXPECT_EQ(TrackStrips(r, {300, 100}, false),
            (std::vector<GRect>{{100, 200, 1100, 1099}, {100, 1100, 1100, 1399}}));
  EXPECT_EQ(TrackStrips(r, {1, 1, 2}, true),
            (std::vector<GRect>{{100, 200, 349, 1400}, {350, 200, 599, 1400}, {600, 200, 1099, 1400}}));
  EXPECT_TRUE(TrackStrips(r, {0, 0}, false).empty());
  EXPECT_TRUE(TrackStrips(r, {}, true).empty());
}

TEST(PrintLayout, ZoomModesOnAGivenScreen) {
  // A4 on a screen of 96 pixels per inch: 794 x 1123 pixels at true size.
  const GSize page = PagePixels(kA4, 96, 96);
  EXPECT_EQ(page.cx, 794);
  EXPECT_EQ(page.cy, 1123);
  const GSize client{800, 600};
  EXPECT_EQ(ZoomView(ZoomMode::OneOne, page, client, 17, 17), (GRect{0, 0, 794, 1123}));
  EXPECT_EQ(ZoomView(ZoomMode::Width, page, client, 17, 17), (GRect{0, 0, 782, 782 * 1123 / 794}));
  const int h = 600 - 17 - 1, w = h * 794 / 1123;
  EXPECT_EQ(ZoomView(ZoomMode::All, page, client, 17, 17), (GRect{(800 - w) / 2, 0, (800 - w) / 2 + w, h}));
  // Another resolution gives another true size.
  EXPECT_EQ(PagePixels(kA4, 144, 120).cx, 1191);
  EXPECT_EQ(PagePixels(kA4, 144, 120).cy, 1403);

  // The margin frame scales with the view.
  EXPECT_EQ(MarginFrame(kA4, kMargins, GRect{0, 0, 210, 297}), (GRect{20, 10, 200, 282}));
  EXPECT_EQ(MarginFrame(kA4, kMargins, GRect{50, 0, 50 + 420, 594}), (GRect{40, 20, 400, 564}));
}

TEST(PrintLayout, PlacingAndTakingBackAreInverse) {
  const GRect views[] = {{0, 0, 794, 1123}, {194, 0, 605, 582}, {10, 7, 10 + 300, 7 + 424}};
  const GRect rects[] = {{210, 110, 1990, 650}, {210, 1190, 1990, 2810}, {0, 0, 2100, 2970}, {333, 444, 555, 666}};
  for (const GRect& v : views) {
    const int tolerance = 2100 / (v.right - v.left) + 1;  // one pixel of the view
    for (const GRect& r : rects) {
      const GRect placed = PlaceOnView(r, kA4, v);
      EXPECT_GE(placed.left, v.left);
      EXPECT_LE(placed.right, v.right);
      const GRect back = PageRectFromView(placed, kA4, v);
      EXPECT_NEAR(back.left, r.left, tolerance);
      EXPECT_NEAR(back.top, r.top, tolerance);
      EXPECT_NEAR(back.right, r.right, tolerance);
      EXPECT_NEAR(back.bottom, r.bottom, tolerance);
    }
  }
  // A move by a whole view width is a move by the page width.
  const GRect v{0, 0, 210, 297};
  EXPECT_EQ(PageRectFromView(GRect{21, 29, 42, 59}, kA4, v), (GRect{210, 290, 420, 590}));
}

// Two tracks of one channel each: values rising one per second over 25 minutes.
struct TwoTracks {
  CXQVLparams settings;
  std::vector<std::unique_ptr<TChanel>> channels;
  std::vector<std::unique_ptr<TrackPlot>> plots;
  GraphPrint graph;

  TwoTracks() {
    settings.GraphData.timeFormat = GraphData::kTimeOfDay;
    for (int n : {0, 1}) {
      auto ch = std::make_unique<TChanel>();
      ch->number = n;
      ch->caption = n == 0 ? "P,атм" : "T,°C";
      std::vector<float> v(25 * 60);
      for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<float>(i) * (n + 1);
      TYTFragment f;
      f.SetType(kSampleF32);
      f.SetSamples(v.data(), static_cast<int32_t>(v.size()));
      f.period = 1000;
      ch->series.Add(f);
      settings.PropChan[static_cast<size_t>(n)].color = static_cast<int32_t>(n == 0 ? Rgb(0, 0, 255) : Rgb(255, 0, 0));
      auto plot = std::make_unique<TrackPlot>(false, 0);
      plot->SetRange(3 * kMinute, 13 * kMinute);  // the visible window: 10 minutes
      plot->PutChannels({ch.get()}, settings);
      graph.tracks.push_back({plot.get(), n + 1, 200});
      channels.push_back(std::move(ch));
      plots.push_back(std::move(plot));
    }
    graph.full = {0, 25 * kMinute};
    graph.spanMs = FirstTrackSpan(graph.tracks);
    graph.settings = &settings;
  }
};

// Texts drawn in the upper (track 1) or lower (track 2) half of the rectangle.
std::vector<std::string> TextsIn(const test::RecordingSurface& s, bool upper) {
  std::vector<std::string> out;
  for (const auto& op : s.ops) {
    if (op.kind != test::RecordedOp::Text) continue;
    const int y = op.mapping == SurfaceMapping::Metric ? -op.points[0].y : op.points[0].y;
    if ((y < 1200) == upper) out.push_back(op.text);
  }
  return out;
}
bool Has(const std::vector<std::string>& v, const std::string& t) { return std::find(v.begin(), v.end(), t) != v.end(); }
// The pen samples of the legend lines: short lines in a curve's colour.
size_t LegendSamples(const test::RecordingSurface& s, Colour c) {
  size_t n = 0;
  for (const auto& op : s.ops) n += op.kind == test::RecordedOp::Line && op.penColour == c;
  return n;
}

TEST(PrintLayout, GraphPageDrawsItsWindowAndLeavesTheTracksAsTheyWere) {
  TwoTracks t;
  EXPECT_EQ(t.graph.spanMs, 10 * kMinute);
  const GRect rect{0, 0, 1800, 2400};  // 0.1 mm, y down; track 1 is the upper half
  struct Case {
    int page, firstGraphPage;
    bool scale, legendEach;
    const char* from;  // the time labels at both ends of the page
    const char* to;
    bool legends;
  } cases[] = {
      {2, 2, false, false, " 0", "10:00", true},    // the first graph page: legends always
      {3, 2, false, false, "10:00", "20:00", false},
      {3, 2, true, true, "10:00", "20:00", true},
      {1, 1, true, false, " 0", "10:00", true},
      {0, 2, false, false, " 3:00", "13:00", true},  // the visible fragment as it is
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "page " << c.page << " scale " << c.scale << " legend " << c.legendEach);
    t.graph.firstGraphPage = c.firstGraphPage;
    t.graph.scaleBetweenTracks = c.scale;
    t.graph.legendOnEachSheet = c.legendEach;
    test::RecordingSurface s;
    DrawGraphPage(s, t.graph, c.page, rect);
    const auto upper = TextsIn(s, true), lower = TextsIn(s, false);
    EXPECT_TRUE(Has(upper, c.from) && Has(upper, c.to));
    EXPECT_TRUE(Has(upper, "P,атм"));
    EXPECT_TRUE(Has(lower, "T,°C"));
    EXPECT_EQ(Has(lower, c.to), c.scale);  // time labels under track 2 only with the scale between tracks
    EXPECT_EQ(LegendSamples(s, Rgb(0, 0, 255)), c.legends ? 1u : 0u);
    EXPECT_EQ(LegendSamples(s, Rgb(255, 0, 0)), c.legends ? 1u : 0u);
  }
  // The tracks keep their own window.
  for (const auto& p : t.plots) {
    EXPECT_EQ(p->RangeBegin(), 3 * kMinute);
    EXPECT_EQ(p->RangeEnd(), 13 * kMinute);
  }
  // Nothing open, or nothing to weigh: nothing drawn.
  for (auto& tr : t.graph.tracks) tr.weight = 0;
  test::RecordingSurface s;
  DrawGraphPage(s, t.graph, 2, rect);
  EXPECT_TRUE(s.ops.empty());
}

}  // namespace
}  // namespace qv
