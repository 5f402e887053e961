/*
 * Computes where report elements, graph tracks and the preview page go, and draws a graph page
 * from the results. Margins and element frames are in 0.01 mm, page rectangles in 0.1 mm and
 * preview rectangles in pixels, so each value has to pass through the matching conversion. The
 * layout functions are pure calculations without shared state. DrawGraphPage is the exception: it
 * changes the time window of the tracks' plots while drawing and sets it back at the end.
 */
#include "graph/print_layout.h"

#include <algorithm>
#include <cmath>

namespace qv {
namespace {

int32_t Round(double v) { return static_cast<int32_t>(std::lround(v)); }

}  // namespace

GRect LayoutArea(const PageSize& page, const PageMargins& m) {
  constexpr int32_t kInset = 100;  // 1 mm
  // The page size is in 0.1 mm and is multiplied by 10 to match the margins. A page of 2100 by
  // 2970 without margins gives 100, 100, 20900, 29600.
  return {m.left + kInset, m.top + kInset, page.width * 10 - m.right - kInset, page.height * 10 - m.bottom - kInset};
}

// Divides the height e from the top: with e 1000, Info takes 0 to 200, Characteristics 200 to 300,
// State 300 to 400 and a graph on the first page 400 to 1000.
GRect ElementFrame(LayoutElement kind, const PageSize& page, const PageMargins& margins, bool graphOnFirstPage) {
  GRect a = LayoutArea(page, margins);
  const int32_t e = a.bottom - a.top;
  const int32_t t = a.top;
  switch (kind) {
    case LayoutElement::Info:
      a.bottom -= 4 * e / 5;
      break;
    case LayoutElement::Characteristics:
      a.top = t + e / 5;
      a.bottom = a.top + e / 10;
      break;
    case LayoutElement::State:
      a.top = t + e / 5 + e / 10;
      a.bottom = a.top + e / 10;
      break;
    case LayoutElement::Graph:
      if (graphOnFirstPage) a.top = t + 2 * e / 5;
      break;
  }
  return a;
}

GRect FrameToPageRect(const GRect& f) { return {f.left / 10, f.top / 10, f.right / 10, f.bottom / 10}; }

int GraphPageCount(int64_t spanMs, int64_t fullMs) {
  if (spanMs <= 0 || fullMs <= 0) return 1;
  // Adding spanMs - 1 rounds the division up: 3500 ms at 1000 ms per page makes 4 pages.
  return static_cast<int>(std::max<int64_t>(1, (fullMs + spanMs - 1) / spanMs));
}

// A page past the count from GraphPageCount would begin after full.end and get an end before its
// begin.
TimeWindow GraphPageWindow(int page, int firstGraphPage, const TimeWindow& full, int64_t spanMs) {
  TimeWindow w;
  w.begin = full.begin + static_cast<int64_t>(page - firstGraphPage) * spanMs;
  w.end = std::min(w.begin + spanMs, full.end);
  return w;
}

// Weights 1, 1, 2 on a height of 1000 starting at 0 give 0 to 249, 250 to 499 and 500 to 999. A
// negative weight counts as 0 but still gets an entry, so strip i belongs to weight i. Shares
// round down, which can leave a few units unused at the end.
std::vector<GRect> TrackStrips(const GRect& r, const std::vector<int32_t>& weights, bool vertical) {
  int64_t total = 0;
  for (int32_t w : weights) total += std::max(0, w);
  std::vector<GRect> strips;
  if (total <= 0) return strips;
  const int64_t extent = vertical ? r.right - r.left : r.bottom - r.top;
  int32_t at = vertical ? r.left : r.top;
  for (int32_t w : weights) {
    const int32_t share = static_cast<int32_t>(std::max(0, w) * extent / total);
    if (vertical)
      strips.push_back({at, r.top, at + share - 1, r.bottom});
    else
      strips.push_back({r.left, at, r.right, at + share - 1});
    at += share;
  }
  return strips;
}

GSize PagePixels(const PageSize& page, double dpiX, double dpiY) {
  // An inch is 254 tenths of a millimetre, so a width of 2100 at 96 dpi becomes 794 pixels.
  return {Round(page.width * dpiX / 254.0), Round(page.height * dpiY / 254.0)};
}

GRect ZoomView(ZoomMode mode, const GSize& truePage, const GSize& client, int verticalBarWidth,
               int horizontalBarHeight) {
  // The proportions below divide by the page size.
  if (truePage.cx <= 0 || truePage.cy <= 0) return {};
  switch (mode) {
    case ZoomMode::OneOne:
      return {0, 0, truePage.cx, truePage.cy};
    case ZoomMode::Width: {
      const int32_t w = std::max(1, client.cx - verticalBarWidth - 1);
      return {0, 0, w, static_cast<int32_t>(int64_t{w} * truePage.cy / truePage.cx)};
    }
    case ZoomMode::All:
    default: {
      // Fits the height and centres the page: with h 600, a 794 by 1123 page becomes 424 wide and
      // starts at 188 in a client 800 wide. A page wider than the client starts at 0.
      const int32_t h = std::max(1, client.cy - horizontalBarHeight - 1);
      const int32_t w = static_cast<int32_t>(int64_t{h} * truePage.cx / truePage.cy);
      const int32_t left = std::max(0, (client.cx - w) / 2);
      return {left, 0, left + w, h};
    }
  }
}

// The result is relative to the view's own corner, whereas PlaceOnView adds view.left and
// view.top.
GRect MarginFrame(const PageSize& page, const PageMargins& m, const GRect& view) {
  const double sx = static_cast<double>(view.right - view.left) / page.width;
  const double sy = static_cast<double>(view.bottom - view.top) / page.height;
  const double l = std::lround(m.left / 10.0), t = std::lround(m.top / 10.0);
  const double r = page.width - std::lround(m.right / 10.0), b = page.height - std::lround(m.bottom / 10.0);
  return {Round(l * sx), Round(t * sy), Round(r * sx), Round(b * sy)};
}

GRect PlaceOnView(const GRect& p, const PageSize& page, const GRect& view) {
  const double sx = static_cast<double>(view.right - view.left) / page.width;
  const double sy = static_cast<double>(view.bottom - view.top) / page.height;
  return {view.left + Round(p.left * sx), view.top + Round(p.top * sy), view.left + Round(p.right * sx),
          view.top + Round(p.bottom * sy)};
}

// Reverses PlaceOnView to within pixel rounding. With 2100 units on 420 pixels, 1003 is shown at
// pixel 201 and comes back as 1005.
GRect PageRectFromView(const GRect& b, const PageSize& page, const GRect& view) {
  const int32_t w = std::max(1, view.right - view.left), h = std::max(1, view.bottom - view.top);
  const double sx = static_cast<double>(page.width) / w, sy = static_cast<double>(page.height) / h;
  return {Round((b.left - view.left) * sx), Round((b.top - view.top) * sy), Round((b.right - view.left) * sx),
          Round((b.bottom - view.top) * sy)};
}

int64_t FirstTrackSpan(const std::vector<PrintTrack>& tracks) {
  for (const PrintTrack& t : tracks)
    if (t.plot) return t.plot->RangeEnd() - t.plot->RangeBegin();
  return 0;
}

TimeWindow ShortestTrackWindow(const std::vector<PrintTrack>& tracks) {
  TimeWindow best;
  bool found = false;
  for (const PrintTrack& t : tracks) {
    if (!t.plot) continue;
    const TimeWindow w{t.plot->RangeBegin(), t.plot->RangeEnd()};
    // The default window has length 0 and would beat any real one, hence the found flag. Of
    // equally short windows the first stays.
    if (!found || w.end - w.begin < best.end - best.begin) best = w;
    found = true;
  }
  return best;
}

void DrawGraphPage(GraphSurface& surface, GraphPrint& graph, int page, const GRect& rect) {
  std::vector<PrintTrack*> open;
  std::vector<int32_t> weights;
  for (PrintTrack& t : graph.tracks) {
    // Closed tracks are left out of both lists, so open, weights and strips share one index.
    if (!t.plot) continue;
    open.push_back(&t);
    weights.push_back(t.weight);
  }
  const std::vector<GRect> strips = TrackStrips(rect, weights, graph.vertical);
  if (strips.empty()) return;

  // The windows are saved before any SetRange call, and the early return above comes before any
  // change.
  std::vector<TimeWindow> kept;
  for (PrintTrack* t : open) kept.push_back({t->plot->RangeBegin(), t->plot->RangeEnd()});
  if (page > 0) {
    // Without a set page span, the first open track's current window serves as the span, which is
    // why it is read before the ranges change.
    const int64_t span = graph.spanMs > 0 ? graph.spanMs : FirstTrackSpan(graph.tracks);
    const TimeWindow w = GraphPageWindow(page, graph.firstGraphPage, graph.full, span);
    for (PrintTrack* t : open) t->plot->SetRange(w.begin, w.end);
  }

  // Page 0 and the first graph page get the legend whatever the setting says.
  const bool legend = page != 0 && page != graph.firstGraphPage ? graph.legendOnEachSheet : true;
  static const CXQVLparams kDefaults;
  const CXQVLparams& settings = graph.settings ? *graph.settings : kDefaults;
  for (size_t i = 0; i < open.size(); ++i) {
    const GRect& s = strips[i];
    // The strip in device pixels: its corners through the 0.1-mm mapping (y up).
    surface.SetMapping(SurfaceMapping::Metric);
    const GRect device = surface.LogicalToDevice(GRect{s.left, -s.top, s.right, -s.bottom});
    // DrawInRect is given device pixels, so the mapping must be back in pixels first.
    surface.SetMapping(SurfaceMapping::Pixels);

    TrackPlot& track = *open[i]->plot;
    TGraphicU& plot = track.Plot();
    track.AutoScale(settings);
    plot.SetLegendLines(legend);
    // Unless scales are wanted between the tracks, just track number 1 shows the time labels. They
    // are switched on again after drawing because the plot object outlives this page.
    plot.SetTimeLabels(open[i]->number == 1 || graph.scaleBetweenTracks);
    plot.DrawInRect(surface, device);
    plot.SetTimeLabels(true);
  }
  for (size_t i = 0; i < open.size(); ++i) open[i]->plot->SetRange(kept[i].begin, kept[i].end);
}

}  // namespace qv
