/*
 * Keeps a full time range and the view range shown from it, and converts between the view and a
 * scroll bar position. Reset sets both ranges, and scrolling then works relative to the full one.
 * Separate functions lay out track windows below the graph window and build the status and caption
 * texts.
 */
#include "graph/graph_view.h"

#include <algorithm>

#include "graph/graphic.h"

namespace qv {

void GraphView::Reset(int64_t begin, int64_t end) {
  fullBegin_ = viewBegin_ = begin;
  fullEnd_ = viewEnd_ = end;
}

// The start comes first. An empty or reversed range is refused and leaves the view as it was.
bool GraphView::Select(int64_t t2, int64_t t1) {
  if (!(t2 < t1)) return false;
  viewBegin_ = t2;
  viewEnd_ = t1;
  return true;
}

void GraphView::ShowWholeRecord() {
  viewBegin_ = fullBegin_;
  viewEnd_ = fullEnd_;
}

bool GraphView::Zoomed() const { return viewEnd_ - viewBegin_ < fullEnd_ - fullBegin_; }

// With a full range of 0 to 1000, a view starting at 250 and a bar from 0 to 100, the position is
// 25.
int GraphView::BarPosition(int min, int max) const {
  return static_cast<int>(MulDiv64(viewBegin_ - fullBegin_, static_cast<int64_t>(max) - min, fullEnd_ - fullBegin_)) +
         min;
}

int GraphView::Scroll(int mode, int64_t span, int64_t begin, int position, int min, int max) {
  const int64_t full = fullEnd_ - fullBegin_;
  int64_t b, e;
  switch (mode) {
    case kScrollNewBegin:
      b = begin;
      e = b + span;
      break;
    case kScrollPosition:
      b = fullBegin_ + MulDiv64(position, full, max);
      e = b + span;
      break;
    default:
      // In this mode begin only picks a side: negative jumps to the start of the record, anything
      // else to its end.
      if (begin < 0) {
        b = fullBegin_;
        e = b + span;
      } else {
        e = fullEnd_;
        b = e - span;
      }
      break;
  }
  if (e < b) std::swap(b, e);
  if (b < fullBegin_) {
    b = fullBegin_;
    e = std::min(b + span, fullEnd_);
  }
  // The view is pushed back with its span kept: in 0 to 1000, a span of 300 from 900 would end at
  // 1200, so it becomes 700 to 1000. A span longer than the record is cut to the whole record.
  if (e > fullEnd_) {
    e = fullEnd_;
    b = std::max(e - span, fullBegin_);
  }
  viewBegin_ = b;
  viewEnd_ = e;
  return static_cast<int>(MulDiv64(b - fullBegin_, max, full)) + min;
}

std::vector<WindowRect> PlaceTracks(bool vertical, const WindowRect& workArea, int graphWidth, int graphHeight,
                                    int n) {
  std::vector<WindowRect> out;
  if (n <= 0) return out;
  const int top = workArea.top + graphHeight;
  const int bottom = workArea.top + workArea.height - 2;
  if (vertical) {
    // Each window is a pixel wider than its step, so neighbours overlap: a width of 900 for three
    // tracks gives steps of 300 and windows of 301.
    const int w = graphWidth / n;
    for (int i = 0; i < n; ++i) out.push_back({workArea.left + i * w, top, w + 1, bottom - top});
  } else {
    const int h = (bottom - top) / n;
    for (int i = 0; i < n; ++i) out.push_back({workArea.left, top + i * h, graphWidth, h + 1});
  }
  return out;
}

std::vector<WindowRect> TileTracks(bool vertical, const WindowRect& workArea, int graphHeight, int n) {
  std::vector<WindowRect> out;
  if (n <= 0) return out;
  const int top = workArea.top + graphHeight;
  const int height = workArea.top + workArea.height - top;
  if (vertical) {
    // These strips meet without overlap and span the work area, not the graph's width: 1920 pixels
    // and three tracks give 1921 / 3 = 640 each.
    const int w = (workArea.width + 1) / n;
    for (int i = 0; i < n; ++i) out.push_back({workArea.left + i * w, top, w, height});
  } else {
    const int h = height / n;
    for (int i = 0; i < n; ++i) out.push_back({workArea.left, top + i * h, workArea.width + 1, h});
  }
  return out;
}

// Two fifths of the screen, at most 350: a width of 800 gives 320, while 1920 gives 768 and is cut
// to 350.
int GraphMinimumWidth(int screenWidth) { return std::min(screenWidth * 2 / 5, 350); }

std::string SelectingStatus(const std::string& from, const std::string& to) {
  return "Выделение интервала времени от " + from + " до " + to;
}

std::string CursorStatus(const std::string& at) { return "Время на графике: " + at; }

std::string TrackCaptionWithValues(const std::string& menuCaption, const std::string& values) {
  if (values.empty()) return menuCaption;  // no channel of the track has a sample there
  return menuCaption + " [ " + values + " ] ";
}

}  // namespace qv
