#pragma once
// The print layout as data: where each element of the report goes on a page,
// how many pages the graph needs, the time window of every graph page, how
// the page is fitted to the preview, the conversions between page rectangles
// and preview pixels, and the drawing of a graph page through the tracks'
// plots. The layout window only shows and moves what this computes.
//
// Page rectangles are in 0.1 mm from the page's top-left corner with y
// growing downward; margins and element frames in 0.01 mm.
#include <cstdint>
#include <vector>

#include "graph/graph_surface.h"
#include "graph/track_plot.h"
#include "settings/settings.h"

namespace qv {

struct PageSize {
  int32_t width = 2100, height = 2970;  // 0.1 mm
  bool operator==(const PageSize&) const = default;
};

struct PageMargins {
  int32_t left = 0, top = 0, right = 0, bottom = 0;  // 0.01 mm
  bool operator==(const PageMargins&) const = default;
};

enum class LayoutElement { Info, Characteristics, State, Graph };

// The page less the margins, shrunk by 1 mm on every side (0.01 mm).
GRect LayoutArea(const PageSize& page, const PageMargins& margins);
// The frame of an element in 0.01 mm. The graph takes the whole area, or
// its lower three fifths when it starts on the first page.
GRect ElementFrame(LayoutElement kind, const PageSize& page, const PageMargins& margins,
                   bool graphOnFirstPage);
// 0.01 mm to 0.1 mm.
GRect FrameToPageRect(const GRect& frame);

// Pages the whole record needs at one visible window per page: the ceiling
// of full / span, at least 1.
int GraphPageCount(int64_t spanMs, int64_t fullMs);

struct TimeWindow {
  int64_t begin = 0, end = 0;  // ms
  bool operator==(const TimeWindow&) const = default;
};
// The window of graph page n (n >= first graph page): span after span from
// the full begin, the last one cut at the full end.
TimeWindow GraphPageWindow(int page, int firstGraphPage, const TimeWindow& full, int64_t spanMs);

// One strip per weight across the rectangle (0.1 mm, y down): shares of its
// height (horizontal graph) or width (vertical graph) in proportion to the
// weights, one unit apart. Empty when the weights add up to nothing.
std::vector<GRect> TrackStrips(const GRect& rect, const std::vector<int32_t>& weights, bool vertical);

// ---- the preview ----

enum class ZoomMode { OneOne, Width, All };

// The page at its true size in screen pixels.
GSize PagePixels(const PageSize& page, double dpiX, double dpiY);
// The page view inside a scroll box of this client size, in pixels of the
// box's contents (left, top, right, bottom exclusive).
GRect ZoomView(ZoomMode mode, const GSize& truePage, const GSize& client, int verticalBarWidth,
               int horizontalBarHeight);
// The margin frame in pixels of the page view (margins rounded to 0.1 mm).
GRect MarginFrame(const PageSize& page, const PageMargins& margins, const GRect& view);
// A page rectangle (0.1 mm) on the screen, in the pixels of the box's
// contents, and back.
GRect PlaceOnView(const GRect& pageRect, const PageSize& page, const GRect& view);
GRect PageRectFromView(const GRect& bounds, const PageSize& page, const GRect& view);

// ---- the graph on a page ----

struct PrintTrack {
  TrackPlot* plot = nullptr;  // null: the track is not open
  int number = 0;             // 1..3
  int32_t weight = 0;         // the track window's height (horizontal) or width (vertical), pixels
};

struct GraphPrint {
  std::vector<PrintTrack> tracks;  // in track order
  bool vertical = false;
  TimeWindow full;         // the whole record, ms
  int64_t spanMs = 0;      // the window of one page
  int firstGraphPage = 2;  // 1 or 2
  bool legendOnEachSheet = true;
  bool scaleBetweenTracks = true;
  const CXQVLparams* settings = nullptr;
};

// The visible window of the first open track (ms); 0 when none is open.
int64_t FirstTrackSpan(const std::vector<PrintTrack>& tracks);
// The shortest window of the open tracks.
TimeWindow ShortestTrackWindow(const std::vector<PrintTrack>& tracks);

// Draws graph page n (0: the visible fragment as it is) into a rectangle of
// the page (0.1 mm, y down, from the surface's device origin). The surface
// is in device pixels. Every track's own window is back as it was after.
void DrawGraphPage(GraphSurface& surface, GraphPrint& graph, int page, const GRect& rect);

}  // namespace qv
