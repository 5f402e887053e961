/*
 * Draws a graph whose time axis runs horizontally, with its value axes stacked to the left, and
 * translates between plot pixels and sample times. MeasureMargins decides how far each axis stands
 * from the plot, and DrawValueAxes places the axes by those offsets. DrawValueAxes also stores the
 * range of each axis it draws in axisMin_ and axisMax_. DrawCurve and SampleToPoint scale by that
 * stored range, so the axes must be drawn before the curves. Drawing works in logical units with y
 * growing upwards, while the cursor, selection and lookup methods use the device rectangle
 * plotDevice_.
 */
#include "graph/horizontal_renderer.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/text.h"

namespace qv {

namespace {
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr Colour kWhite = Rgb(255, 255, 255);
}  // namespace

// Walks the shown slots from the plot outwards, leaving the first at offset 0. Take a first name
// with half width 40 and value labels 60 wide: W becomes 40 + 60 + 50 = 150. A second name with
// half width 70 needs 0 + 40 + 70 + 20 = 130, which is less, so its axis stands at 150.
void THorizGT::MeasureMargins(GraphSurface& s) {
  margins_.fill(0);
  legendOffsets_.fill(0);
  int32_t left = 0, right = 0, h = 0;
  if (timeLabels_) {
    const GSize b = s.TextExtent(FormatTime(begin_));
    const GSize e = s.TextExtent(FormatTime(end_));
    // Time labels are centred on their x, so half of the first and last label sticks out beyond
    // the plot's ends.
    left = b.cx / 2 + 10;
    right = e.cx / 2 + 10;
    h = std::max(b.cy, e.cy);
  }
  const int32_t bottom = h + 20;
  if (left == 0) left = 20;
  if (right == 0) right = 20;

  // W runs leftwards from the plot; P is the half width of the previous name
  // and prev its axis offset. Names are centred on their axes, so an axis
  // stands at least the two half names (and 20 units) from the previous one.
  int32_t W = 0, H = 0, P = 0, prev = 0;
  bool first = true;
  for (int i = 0; i < count_; ++i) {
    if (!show_[i]) continue;
    int32_t a = 0;
    if (series_[i]) {
      // The label widths come from whatever range axisMin_ and axisMax_ hold at this moment,
      // because DrawValueAxes writes them later.
      a = std::max({0, s.TextExtent(Format("%4.3f", axisMax_[i])).cx,
                    s.TextExtent(Format("%4.3f", axisMin_[i])).cx});
    }
    if (names_[i]) {
      const GSize ns = s.TextExtent(*names_[i]);
      const int32_t n = ns.cx / 2;
      H = std::max(H, ns.cy + ns.cy / 3);
      a = std::max(a, n);
      W = std::max(W, first ? n : prev + P + n + 20);
      P = n;
    }
    if (first) {
      first = false;
    } else {
      // The offset is taken before this slot's own label width is added, since that width lies to
      // the left of its axis.
      legendOffsets_[i] = W;
      prev = W;
    }
    W = W + a + 50;
    if (legendLines_ && W < 100) W = 100;
  }
  if (legendLines_) H = H + H * 3 / 4;
  left = std::max(left, W);
  margins_[kMarginLeft] = left + 10;
  margins_[kMarginRight] = right + 10;
  margins_[kMarginTop] = H + 20;
  margins_[kMarginBottom] = bottom;
}

void THorizGT::ApplyFixedTimeScale(const GRect& plot) {
  end_ = FixedScaleEnd(plot.right - plot.left, begin_);
}

// Labels the divisions along the time axis. The first division and division d are written
// regardless of space, and those between are dropped when they would crowd a neighbour.
void THorizGT::DrawTimeLabels(GraphSurface& s, int32_t stepX, const GRect& plot, int32_t) {
  const int32_t L = plot.left, R = plot.right, B = plot.bottom;
  if (L == R) return;
  const int32_t d = gridMode_ == 0 ? 10 : (gridMode_ < 0 ? 0 : gridMode_);
  s.SetTextColour(secondAxisColour_);
  s.SetTextAlign(kAlignCenter | kAlignTop);
  const int32_t y = B - 20;
  // With an empty window every division would carry the same time, so one label is enough.
  if (begin_ == end_) {
    s.TextOut(L, y, FormatTime(begin_));
    return;
  }
  int64_t prevT = 0;
  int64_t lastRight = std::numeric_limits<int64_t>::min();
  for (int64_t i = 0;; ++i) {
    // stepX is in tenths of a unit, and multiplying before dividing keeps rounding errors from
    // adding up: with stepX 1255, division 3 lies at 376 units from L.
    const int64_t x = L + static_cast<int64_t>(stepX) * i / 10;
    if (x > R) break;
    const int64_t t = begin_ + MulDiv64(x - L, end_ - begin_, static_cast<int64_t>(R) - L);
    const bool lastDivision = d > 0 && i == d;
    // On a very short window neighbouring divisions can fall on the same time; the repeats are
    // skipped, except for the last division.
    if (i > 0 && !lastDivision && t <= prevT) {
      if (stepX <= 0) break;
      continue;
    }
    const std::string text = FormatTime(t);
    const int32_t w = s.TextExtent(text).cx;
    const int64_t leftEdge = x - w / 2, rightEdge = x + w / 2;
    bool write = i == 0 || lastDivision;
    // A label needs 20 units of space after the previous one. On the right it also leaves room for
    // a label of its own width centred on R.
    if (!write) write = leftEdge - 20 > lastRight && rightEdge + 20 < R - w / 2;
    if (write) {
      s.TextOut(static_cast<int32_t>(x), y, text);
      lastRight = rightEdge;
    }
    prevT = t;
    // Without a positive step x would never pass R and the loop would not end.
    if (stepX <= 0) break;  // no divisions to walk
  }
}

// Draws one axis per shown slot that has a series, and records the range it used. A gridMode_ of 0
// or more splits the data range into d equal parts, while a negative one labels fixed cells of
// unitsPerStep_.
void THorizGT::DrawValueAxes(GraphSurface& s, int32_t, const GRect& plot, int32_t stepY) {
  const int32_t T = plot.top, B = plot.bottom;
  const GSize wx = s.TextExtent("WX");
  const int32_t h = wx.cy;
  const int32_t d = gridMode_ == 0 ? 10 : gridMode_;
  const int32_t plotHeight = T - B;
  for (int i = 0; i < count_; ++i) {
    if (!series_[i] || !show_[i]) continue;
    const int32_t x = plot.left - legendOffsets_[i];
    s.SetTextAlign(kAlignRight | kAlignBottom);
    s.SetTextColour(curveColour_[i]);
    s.Line(x, T, x, B + 1);
    auto tickAndLabel = [&](int32_t y, double v, bool label, bool oneDecimal) {
      s.Line(x - 10, y, x + 10, y);
      if (label) s.TextOut(x - 15, y - h / 2, Format(oneDecimal ? "%.1f" : "%.3f", v));
    };
    if (d > 0) {
      float amin = dataMin_[i];
      const float amax = dataMax_[i];
      // A minimum just below zero is lifted to 0 when the maximum exceeds 5, which gives round
      // labels: -0.1 to 20 in 10 parts is labelled 0.0, 2.0, 4.0 and so on.
      if (amax > 5.0f && dataMin_[i] > -0.2f && dataMin_[i] < 0.0f) amin = 0;
      axisMin_[i] = amin;
      axisMax_[i] = amax;
      const double step = (static_cast<double>(amax) - amin) / d;
      // If the labels at text height h would not fit above each other, just the bottom and top
      // ones are written; the ticks are still drawn. With h 40 and d 10 that happens below 400
      // units.
      const bool crowded = plotHeight < static_cast<int64_t>(h) * d;
      for (int32_t k = 0; k <= d; ++k) {
        const int32_t y = static_cast<int32_t>(B + static_cast<int64_t>(stepY) * k / 10);
        tickAndLabel(y, amin + k * step, !crowded || k == 0 || k == d, step > 0.1);
      }
    } else {
      // Cell grid: the configured origin at the bottom, units per step per cell.
      const double ups = unitsPerStep_[i];
      // Counts whole cells, with stepY in tenths of a unit: height 1050 and stepY 1000 give 10
      // cells, so 0.5 units per cell from 0 reaches 5.0. A plot lower than one cell gets the
      // matching fraction instead.
      const int64_t n = stepY > 0 ? static_cast<int64_t>(plotHeight) * 10 / stepY : 0;
      const double amin = dataMin_[i];
      const double amax =
          amin + (n >= 1 ? static_cast<double>(n) * ups
                         : (stepY > 0 ? plotHeight * ups * 10 / stepY : 0.0));
      axisMin_[i] = static_cast<float>(amin);
      axisMax_[i] = static_cast<float>(amax);
      double v = amin;
      // The margin of one hundredth of a cell keeps the last tick when repeated addition has
      // pushed v slightly over amax.
      for (int64_t k = 0; v <= amax + ups * 0.01; ++k, v += ups) {
        const int64_t y = B + static_cast<int64_t>(stepY) * k / 10;
        // Also ends the loop when ups is 0 and v therefore never grows.
        if (y >= T || stepY <= 0) break;
        tickAndLabel(static_cast<int32_t>(y), v, true, ups > 0.1);
      }
    }
    if (names_[i]) {
      s.SetTextAlign(kAlignCenter | kAlignTop);
      s.TextOut(x, areaUnits_.top - 20, *names_[i]);
    }
    if (legendLines_) {
      const int32_t w = wx.cx <= 100 ? 50 : wx.cx / 2;
      const int32_t y = T + h * 3 / 4 + 10;
      s.SetPen(penStyle_[i], penWidth_[i], curveColour_[i]);
      s.Line(x - w, y, x + w, y);
      // The next slot's axis and ticks are drawn with the current pen, so the axis pen has to be
      // put back.
      s.SetPen(kPenSolid, 0, axisColour_);
    }
  }
}

// Gathers points for one run of samples at a time and passes them to FlushRun when the fragment
// ends. Columns without a sample add no point, so the line spans them.
void THorizGT::DrawCurve(GraphSurface& s, const GRect& plot, int slot) {
  const int32_t L = plot.left, R = plot.right, T = plot.top, B = plot.bottom;
  if (!SlotOk(slot) || !ready_ || !hasArea_ || begin_ == end_ || L == R || !series_[slot]) return;
  const int32_t columns = (R - L) / 5;
  if (columns <= 0) return;  // narrower than one column
  CurveWindow w;
  if (!OpenCurveWindow(slot, w)) return;

  // At most two points per column, so one run always fits: a run ends only
  // where its fragment ends.
  const size_t capacity = 2 * static_cast<size_t>(columns) + 4;
  points_.clear();
  points_.reserve(capacity);
  const double amin = axisMin_[slot], amax = axisMax_[slot];
  const int64_t span = end_ - begin_, width = static_cast<int64_t>(R) - L;

  int32_t x = L;
  for (;;) {
    if (x > R) break;
    // tc is the time at the column's right edge, five units on from x.
    const int64_t tc = begin_ + MulDiv64(static_cast<int64_t>(x) + 5 - L, span, width);
    if (points_.size() + 2 > capacity) FlushRun(s, slot, x, plot);
    if (Exhausted(w)) {
      // Fragments are never joined by a line.
      FlushRun(s, slot, x, plot);
      if (!NextCurveFragment(w)) break;
    }
    if (w.time <= tc) {
      double mx = kNaN, mn = kNaN;
      const int32_t n = TakeSamples(w, tc, mx, mn);
      // Maximum and minimum share one x, so the polyline draws a vertical stroke and short peaks
      // stay visible.
      if (n > 1) {
        points_.push_back({x, ValuePosition(mx, amin, amax, B, T)});
        points_.push_back({x, ValuePosition(mn, amin, amax, B, T)});
      } else if (n == 1) {
        points_.push_back({x, ValuePosition(mx, amin, amax, B, T)});
      }
    }
    if (Finished(w)) break;
    x += 5;
    // Puts a last, partial column exactly on the right edge. With L 0 and R 203, x goes 200, 205,
    // back to 203, then 208, which ends the loop.
    if (x >= R && x <= R + 4) x = R;
  }
  FlushRun(s, slot, std::min(x, R), plot);
}

// Draws the collected points as stairs, a polyline or a single mark, then empties points_ for the
// next run.
void THorizGT::FlushRun(GraphSurface& s, int slot, int32_t columnX, const GRect& plot) {
  const size_t n = points_.size();
  if (n >= 2) {
    if (stepDrawing_[slot]) {
      // Each point holds its value until the next point's x.
      stairs_.clear();
      stairs_.reserve(2 * n);
      for (size_t i = 0; i < n; ++i) {
        stairs_.push_back(points_[i]);
        // The last point has no successor, so it is held past columnX by the gap before it: points
        // at 100 and 115 with columnX 120 end at 135, or at the plot's edge.
        const int32_t nx = i + 1 < n ? points_[i + 1].x
                                     : std::min(plot.right, columnX + (points_[n - 1].x - points_[n - 2].x));
        stairs_.push_back({nx, points_[i].y});
      }
      s.Polyline(stairs_.data(), static_cast<int>(stairs_.size()));
    } else {
      s.Polyline(points_.data(), static_cast<int>(n));
    }
  } else if (n == 1) {
    // A lone sample: a short line to the current column (or to the next one
    // when it is itself in the current column).
    const GPoint p = points_[0];
    const int32_t ex = columnX > p.x ? columnX : std::min(plot.right, p.x + 5);
    if (ex > p.x) {
      s.Line(p.x, p.y, ex, p.y);
    } else {
      s.SetPixel(p.x, p.y, curveColour_[slot]);
    }
  }
  points_.clear();
}

// Outputs are written only on success. A time at begin_ lands on the left edge and one at end_ on
// the right; times outside the window are refused.
bool THorizGT::SampleToPoint(int slot, double value, int64_t t, int32_t& x, int32_t& y) const {
  const GRect& p = plotDevice_;
  if (!ready_ || !hasArea_ || !SlotOk(slot) || !MarginsMeasured() || p.left == p.right) return false;
  if (t < begin_ || t > end_ || begin_ == end_) return false;
  x = p.left + static_cast<int32_t>(MulDiv64(t - begin_, static_cast<int64_t>(p.right) - p.left, end_ - begin_));
  y = ValuePosition(value, axisMin_[slot], axisMax_[slot], p.bottom, p.top);
  return true;
}

bool THorizGT::PointToSample(int slot, int32_t x, int64_t& t, float& value) const {
  const GRect& p = plotDevice_;
  if (!ready_ || !hasArea_ || !SlotOk(slot) || !MarginsMeasured() || p.left == p.right) return false;
  if (x < p.left || x > p.right) return false;
  // t is already set when ValueAt fails, so a caller must go by the return value.
  t = begin_ + MulDiv64(static_cast<int64_t>(x) - p.left, end_ - begin_, static_cast<int64_t>(p.right) - p.left);
  return ValueAt(slot, t, value);
}

// Returns begin_ for an empty plot or window, which avoids dividing by zero. With 500 pixels for
// 1000 ms, a point 100 pixels in is 200 ms after begin_.
int64_t THorizGT::TimeAtDevice(int32_t x) const {
  const GRect& p = plotDevice_;
  if (p.right == p.left || end_ == begin_) return begin_;
  const double perTime = static_cast<double>(p.right - p.left) / static_cast<double>(end_ - begin_);
  return begin_ + static_cast<int64_t>((x - p.left) / perTime);
}

// Draws in invert mode, where drawing the same line a second time removes it. oldX must therefore
// be the position drawn before. t is left alone when newX is outside the plot.
bool THorizGT::DrawCursorLine(GraphSurface& s, int32_t newX, bool eraseOld, int32_t oldX,
                              int64_t& t) {
  if (!ready_ || !hasArea_ || !MarginsMeasured() || begin_ == end_) return false;
  const GRect& p = plotDevice_;
  if (!s.SaveState()) return false;
  s.SetMapping(SurfaceMapping::Pixels);
  s.SetPen(kPenSolid, 0, kWhite);
  s.SetInvert(true);
  if (eraseOld && oldX >= p.left && oldX <= p.right) s.Line(oldX, p.top, oldX, p.bottom);
  bool found = false;
  if (newX >= p.left && newX <= p.right) {
    s.Line(newX, p.top, newX, p.bottom);
    t = TimeAtDevice(newX);
    found = true;
  }
  s.RestoreState();
  return found;
}

// Marks a time span with two vertical lines joined by a double arrow. The same ends must give the
// same strokes, as DrawSelectionBand erases a band by drawing it again.
void THorizGT::Band(GraphSurface& s, int32_t x1, int32_t x2) const {
  if (x2 < x1) std::swap(x1, x2);
  const GRect& p = plotDevice_;
  const int32_t y = (p.top + p.bottom) / 3;
  s.Line(x1, p.top, x1, p.bottom);
  s.Line(x2, p.top, x2, p.bottom);
  s.Line(x1, y, x2, y);
  // Two arrow heads of 6 pixels each need this much space to stay apart.
  if (x2 - x1 > 13) {
    s.Line(x1, y, x1 + 6, y + 4);
    s.Line(x1, y, x1 + 6, y - 4);
    s.Line(x2, y, x2 - 6, y + 4);
    s.Line(x2, y, x2 - 6, y - 4);
  }
}

// Both ends must lie inside the plot for a band to be drawn. The old band is erased even when the
// new one is refused. The times follow the caller's order, so tStart is the later one if newStart
// lies right of newEnd.
bool THorizGT::DrawSelectionBand(GraphSurface& s, int32_t newStart, bool eraseOld,
                                 int32_t oldStart, int32_t oldEnd, int32_t newEnd,
                                 int64_t& tStart, int64_t& tEnd) {
  if (!ready_ || !hasArea_ || !MarginsMeasured() || begin_ == end_) return false;
  const GRect& p = plotDevice_;
  auto inside = [&](int32_t x) { return x >= p.left && x <= p.right; };
  if (!s.SaveState()) return false;
  s.SetMapping(SurfaceMapping::Pixels);
  s.SetPen(kPenSolid, 0, kWhite);
  s.SetSolidBrush(kWhite);
  s.SetInvert(true);
  if (eraseOld && inside(oldStart) && inside(oldEnd)) Band(s, oldStart, oldEnd);
  bool found = false;
  if (inside(newStart) && inside(newEnd)) {
    Band(s, newStart, newEnd);
    tStart = TimeAtDevice(newStart);
    tEnd = TimeAtDevice(newEnd);
    found = true;
  }
  s.RestoreState();
  return found;
}

}  // namespace qv
