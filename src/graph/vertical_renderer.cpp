/*
 * Draws a plot with time running down the page and values running across. The drawing methods
 * expect y to point up, so plot.top is the larger number and the time begins there; the cursor,
 * band and hit methods work in pixels on plotDevice_ and accept either order. MeasureMargins sets
 * the legend rows that DrawValueAxes writes into. With legend lines on, DrawValueAxes also refits
 * the axis limits that DrawCurve reads, so the axes have to come before the curves.
 */
#include "graph/vertical_renderer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "common/text.h"

namespace qv {

namespace {
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr Colour kWhite = Rgb(255, 255, 255);
}  // namespace

// Legend rows are stacked above the plot and the widest text sets the left margin. Two channels
// with names 30 high and 100 wide, and no taller numbers, get offsets 0 and 50; without time
// labels the top margin is 120 and the left one 160.
void TVertGT::MeasureMargins(GraphSurface& s) {
  margins_.fill(0);
  legendOffsets_.fill(0);
  int32_t A = 0, W = 0, h = 20;
  for (int i = 0; i < count_; ++i) {
    if (!show_[i]) continue;
    legendOffsets_[i] = A;
    if (series_[i] && legendLines_) {
      const GSize name = names_[i] ? s.TextExtent(*names_[i]) : GSize{0, 0};
      W = std::max(W, name.cx + 40);
      const int32_t rowHeight =
          std::max(name.cy, s.TextExtent(Format("%4.1f", axisMin_[i])).cy) + 20;
      A += rowHeight;
    }
  }
  if (timeLabels_) {
    const int64_t times[2] = {begin_, end_};
    for (int k = 0; k < 2; ++k) {
      const GSize e = s.TextExtent(FormatTime(times[k]));
      W = std::max(W, e.cx + 30);
      h = (e.cy + 20) / 2;
      // Only the first label can reach above the plot. After the loop h comes from the last label,
      // which sets the bottom margin.
      if (k == 0) A = std::max(A, h);
    }
  }
  margins_[kMarginTop] = A + 20;
  margins_[kMarginBottom] = h + 20;
  margins_[kMarginLeft] = W + 20;
  margins_[kMarginRight] = 10;
}

void TVertGT::ApplyFixedTimeScale(const GRect& plot) {
  // With y pointing up, top minus bottom is the positive height.
  end_ = FixedScaleEnd(plot.top - plot.bottom, begin_);
}

// Steps are in tenths of a unit, and each line is computed from k, so rounding does not add up: a
// step of 125 puts lines at 12, 25 and 37. Both directions share the loop, which ends when neither
// has a line left inside.
void TVertGT::DrawGrid(GraphSurface& s, int32_t stepX, const GRect& plot, int32_t stepY) {
  for (int64_t k = 1;; ++k) {
    const int64_t x = plot.left + static_cast<int64_t>(stepX) * k / 10;
    const int64_t y = plot.top - static_cast<int64_t>(stepY) * k / 10;
    const bool xIn = stepX > 0 && x < plot.right;
    const bool yIn = stepY > 0 && y > plot.bottom;
    if (!xIn && !yIn) break;
    if (xIn) s.Line(static_cast<int32_t>(x), plot.top, static_cast<int32_t>(x), plot.bottom);
    if (yIn) s.Line(plot.left, static_cast<int32_t>(y), plot.right, static_cast<int32_t>(y));
  }
}

void TVertGT::DrawTimeLabels(GraphSurface& s, int32_t, const GRect& plot, int32_t stepY) {
  const int32_t T = plot.top, B = plot.bottom;
  if (T == B) return;
  // Mode 0 means ten divisions and a positive mode its own number; a negative one has no fixed
  // last division.
  const int32_t d = gridMode_ == 0 ? 10 : (gridMode_ < 0 ? 0 : gridMode_);
  const int32_t x = plot.left - 20;
  s.SetTextColour(secondAxisColour_);
  s.SetTextAlign(kAlignRight | kAlignTop);
  if (begin_ == end_) {
    s.TextOut(x, T, FormatTime(begin_));
    return;
  }
  int64_t e = T;  // y - h/2 of the last written label
  int64_t prevT = 0;
  for (int64_t i = 0;; ++i) {
    const int64_t y = T - static_cast<int64_t>(stepY) * i / 10;
    if (y < B) break;
    // Both differences from the top are negative and cancel out: from 1000 down to 0 over a span
    // of 600, y = 750 lies 150 after the begin.
    const int64_t t = begin_ + MulDiv64(y - T, end_ - begin_, static_cast<int64_t>(B) - T);
    const bool lastDivision = d > 0 && i == d;
    if (i == 0 || lastDivision || t > prevT) {
      const std::string text = FormatTime(t);
      const int32_t h = s.TextExtent(text).cy;
      // Keeps inner labels apart: with h = 40 and the first label at 1000, e is 980, so a label at
      // 970 is written and one at 985 is not. The first label and the last division ignore this.
      const bool write = i == 0 || lastDivision ||
                         (y - h / 2 + 20 < e && y + h / 2 - 20 > B - h / 2);
      if (write) {
        s.TextOut(x, static_cast<int32_t>(y), text);
        e = y - h / 2;
      }
      prevT = t;
    }
    // Without a positive step y would never pass the bottom and the loop would not end.
    if (stepY <= 0) break;
  }
}

int32_t TVertGT::ScaleRight(const GRect& plot) const {
  if (gridMode_ < 0) {
    const int64_t c = -static_cast<int64_t>(gridMode_);
    // The width is rounded down to a multiple of c: with c = 3, a width of 1000 becomes 999.
    return static_cast<int32_t>(plot.left + c * ((static_cast<int64_t>(plot.right) - plot.left) / c));
  }
  return plot.right;
}

void TVertGT::DrawValueAxes(GraphSurface& s, int32_t stepX, const GRect& plot, int32_t) {
  if (!legendLines_) return;
  const int32_t L = plot.left, R = plot.right, T = plot.top;
  const int32_t d = gridMode_ == 0 ? 10 : gridMode_;
  for (int i = 0; i < count_; ++i) {
    if (!series_[i] || !show_[i]) continue;
    // The limits are cleared before each fit, so nothing of an earlier range remains.
    axisMin_[i] = axisMax_[i] = 0;
    s.SetTextColour(curveColour_[i]);
    s.SetPen(penStyle_[i], penWidth_[i], curveColour_[i]);
    const int32_t y = T + legendOffsets_[i] + 10;
    s.Line(L + 20, y, R - 20, y);
    if (d > 0) {
      FitValueAxis(i, true, 10, 10);
      // The ticks at both ends are left out; the minimum and maximum are written there.
      for (int32_t j = 1; j < d; ++j) {
        const int32_t x = static_cast<int32_t>(L + static_cast<int64_t>(stepX) * j / 10);
        s.Line(x, y, x, y + 19);
      }
      s.SetTextAlign(kAlignRight | kAlignBottom);
      s.TextOut(R - 20, y + 20, Format("%.1f", axisMax_[i]));
    } else {
      FitValueAxis(i, false, stepX, R - L);
      const double ups = unitsPerStep_[i];
      s.SetTextAlign(kAlignCenter | kAlignBottom);
      for (int64_t j = 1; stepX > 0; ++j) {
        const int64_t x = L + static_cast<int64_t>(stepX) * j / 10;
        if (x >= R - 20) break;
        s.Line(static_cast<int32_t>(x), y, static_cast<int32_t>(x), y + 20);
        // Only every second tick is labelled, with three decimals for values between -1 and 1,
        // where one would hide the difference.
        if (j % 2 == 0) {
          const double v = axisMin_[i] + static_cast<double>(j) * ups;
          s.TextOut(static_cast<int32_t>(x), y + 19, Format(v <= -1 || v >= 1 ? "%.1f" : "%.3f", v));
        }
      }
    }
    s.SetPen(kPenSolid, 0, axisColour_);
    s.SetTextAlign(kAlignLeft | kAlignBottom);
    s.TextOut(L, y + 20, Format("%.1f", axisMin_[i]));
    if (names_[i]) {
      s.SetTextAlign(kAlignRight | kAlignBottom);
      s.TextOut(L - 20, y + 20, *names_[i]);
    }
  }
}

// Folds a value outside the axis back into it and reports the number of spans removed. On an axis
// 0..10 drawn from 0 to 1000, 23 lands at 300 with wrap 2, and -3 at 700 with wrap -1.
int32_t TVertGT::WrappedPosition(double v, double axisMin, double axisMax, int32_t left,
                                 int32_t right, double& wrap) {
  wrap = 0;
  const double span = axisMax - axisMin;
  // Written as a negation so that a NaN span is caught too; it also prevents division by a span
  // near zero.
  if (!(span >= 1e-6) || std::isnan(v)) return left;
  double w = v;
  if (v > axisMax) {
    const double m = std::trunc((v - axisMin) / span);
    w = v - m * span;
    wrap = m;
  } else if (v < axisMin) {
    const double m = std::trunc((axisMax - v) / span);
    w = v + m * span;
    wrap = -m;  // signed, so a crossing from above the axis to below it breaks too
  }
  const double p = std::trunc((w - axisMin) * (static_cast<double>(right) - left) / span);
  // Device coordinates may run from right to left, so the limits are sorted before clamp, which
  // needs them in order.
  const double lo = std::min(left, right), hi = std::max(left, right);
  return static_cast<int32_t>(std::clamp(left + p, lo, hi));
}

// Walks down the plot row by row and takes the samples due in each. One sample gives one point,
// several give two, so a dense curve costs no more than the height of the plot.
void TVertGT::DrawCurve(GraphSurface& s, const GRect& plot, int slot) {
  const int32_t L = plot.left, T = plot.top, B = plot.bottom;
  if (!SlotOk(slot) || !ready_ || !hasArea_ || begin_ == end_ || T == B || !series_[slot]) return;
  const int32_t rows = T - B;
  if (rows <= 0) return;
  CurveWindow w;
  if (!OpenCurveWindow(slot, w)) return;

  const size_t capacity = 2 * static_cast<size_t>(rows) + 4;
  std::vector<RowPoint> run;
  run.reserve(capacity);
  const int32_t Rp = ScaleRight(plot);
  const double amin = axisMin_[slot], amax = axisMax_[slot];
  const int64_t span = end_ - begin_, height = static_cast<int64_t>(B) - T;

  // Ends a run. At a fragment end the last step reaches one row on; at a wrap
  // it reaches the current row.
  auto flush = [&](int32_t row, bool atWrap) {
    points_.clear();
    for (const RowPoint& rp : run) points_.push_back(rp.p);
    const size_t n = points_.size();
    if (n >= 2) {
      int32_t e = row;
      // Carries the last spacing on: points at 500 and 498 and a current row of 490 give an end at
      // 488, but never below the bottom. Only step drawing uses this end.
      if (!atWrap) e = std::max(B, row + (points_[n - 1].y - points_[n - 2].y));
      FlushRun(s, slot, e);
    } else if (n == 1) {
      // One point makes no line, so a lone sample is shown as a pixel.
      s.SetPixel(points_[0].x, points_[0].y, curveColour_[slot]);
    }
    run.clear();
  };
  auto add = [&](double v, int32_t y) {
    double m;
    const int32_t x = WrappedPosition(v, amin, amax, L, Rp, m);
    // A change of wrap starts a new run; joined, the line would cut across the whole plot from
    // edge to edge.
    if (!run.empty() && m != run.back().wrap) flush(y, true);
    run.push_back({{x, y}, m});
  };

  int32_t y = T;
  for (;;) {
    if (y < B) break;
    // The time at the far edge of the row: with 1000 rows and a span of 2000, the top row takes
    // samples up to 2 after the begin.
    const int64_t tr = begin_ + MulDiv64(static_cast<int64_t>(y) - 1 - T, span, height);
    if (run.size() + 2 > capacity) flush(y, false);
    if (Exhausted(w)) {
      flush(y, false);  // fragments are never joined
      if (!NextCurveFragment(w)) break;
    }
    // A row before the next sample adds no point, so the line runs straight on to the next one.
    if (w.time <= tr) {
      double mx = kNaN, mn = kNaN;
      const int32_t n = TakeSamples(w, tr, mx, mn);
      if (n > 1) {
        add(mx, y);
        add(mn, y);
      } else if (n == 1) {
        add(mx, y);
      }
    }
    if (Finished(w)) break;
    --y;
  }
  // After the last row y is one below the bottom, hence the limit.
  flush(std::max(y, B), false);
}

void TVertGT::FlushRun(GraphSurface& s, int slot, int32_t endY) {
  const size_t n = points_.size();
  if (stepDrawing_[slot]) {
    // Each point holds its value until the next row that has a point.
    stairs_.clear();
    stairs_.reserve(2 * n);
    // Points (10, 100) and (15, 98) with end 97 become (10, 100), (10, 98), (15, 98), (15, 97).
    for (size_t i = 0; i < n; ++i) {
      stairs_.push_back(points_[i]);
      stairs_.push_back({points_[i].x, i + 1 < n ? points_[i + 1].y : endY});
    }
    s.Polyline(stairs_.data(), static_cast<int>(stairs_.size()));
  } else {
    s.Polyline(points_.data(), static_cast<int>(n));
  }
}

// Needs measured margins and a time within the view. A value outside the axis is folded as in the
// curve.
bool TVertGT::SampleToPoint(int slot, double value, int64_t t, int32_t& x, int32_t& y) const {
  const GRect& p = plotDevice_;
  if (!ready_ || !hasArea_ || !SlotOk(slot) || !MarginsMeasured() || p.top == p.bottom) return false;
  if (t < begin_ || t > end_ || begin_ == end_) return false;
  y = p.top + static_cast<int32_t>(MulDiv64(t - begin_, static_cast<int64_t>(p.bottom) - p.top, end_ - begin_));
  double m;
  x = WrappedPosition(value, axisMin_[slot], axisMax_[slot], p.left, p.right, m);
  return true;
}

bool TVertGT::PointToSample(int slot, int32_t y, int64_t& t, float& value) const {
  const GRect& p = plotDevice_;
  if (!ready_ || !hasArea_ || !SlotOk(slot) || !MarginsMeasured() || p.top == p.bottom) return false;
  if (y < std::min(p.top, p.bottom) || y > std::max(p.top, p.bottom)) return false;
  t = begin_ + MulDiv64(static_cast<int64_t>(y) - p.top, end_ - begin_, static_cast<int64_t>(p.bottom) - p.top);
  return ValueAt(slot, t, value);
}

// The inverse of the time scale: with the plot from 20 to 220 and a span of 1000, y = 70 gives 250
// after the begin. An empty plot or span returns the begin and avoids a division by zero.
int64_t TVertGT::TimeAtDevice(int32_t y) const {
  const GRect& p = plotDevice_;
  if (p.bottom == p.top || end_ == begin_) return begin_;
  const double perTime = static_cast<double>(p.bottom - p.top) / static_cast<double>(end_ - begin_);
  return begin_ + static_cast<int64_t>((y - p.top) / perTime);
}

bool TVertGT::DrawCursorLine(GraphSurface& s, int32_t newY, bool eraseOld, int32_t oldY,
                             int64_t& t) {
  if (!ready_ || !hasArea_ || !MarginsMeasured() || begin_ == end_) return false;
  const GRect& p = plotDevice_;
  auto inside = [&](int32_t y) { return y >= std::min(p.top, p.bottom) && y <= std::max(p.top, p.bottom); };
  if (!s.SaveState()) return false;
  s.SetMapping(SurfaceMapping::Pixels);
  s.SetPen(kPenSolid, 0, kWhite);
  // Inversion makes drawing and erasing the same stroke: a second pass over a line brings the
  // pixels back.
  s.SetInvert(true);
  if (eraseOld && inside(oldY)) s.Line(p.left, oldY, p.right, oldY);
  bool found = false;
  // A position outside the plot only erases; t then stays untouched and the result is false.
  if (inside(newY)) {
    s.Line(p.left, newY, p.right, newY);
    t = TimeAtDevice(newY);
    found = true;
  }
  s.RestoreState();
  return found;
}

// Crossing strokes invert some pixels more than once. The band still vanishes, because erasing
// repeats exactly the same strokes.
void TVertGT::Band(GraphSurface& s, int32_t y1, int32_t y2) const {
  if (y2 < y1) std::swap(y1, y2);
  const GRect& p = plotDevice_;
  const int32_t x = 2 * (p.left + p.right) / 3;
  s.Line(p.left, y1, p.right, y1);
  s.Line(p.left, y2, p.right, y2);
  s.Line(x, y1, x, y2);
  // Two arrowheads of 6 pixels each need more than 13 to fit without meeting.
  if (y2 - y1 > 13) {
    s.Line(x, y1, x + 4, y1 + 6);
    s.Line(x, y1, x - 4, y1 + 6);
    s.Line(x, y2, x + 4, y2 - 6);
    s.Line(x, y2, x - 4, y2 - 6);
  }
}

bool TVertGT::DrawSelectionBand(GraphSurface& s, int32_t newStart, bool eraseOld,
                                int32_t oldStart, int32_t oldEnd, int32_t newEnd,
                                int64_t& tStart, int64_t& tEnd) {
  if (!ready_ || !hasArea_ || !MarginsMeasured() || begin_ == end_) return false;
  const GRect& p = plotDevice_;
  auto inside = [&](int32_t y) { return y >= std::min(p.top, p.bottom) && y <= std::max(p.top, p.bottom); };
  if (!s.SaveState()) return false;
  s.SetMapping(SurfaceMapping::Pixels);
  s.SetPen(kPenSolid, 0, kWhite);
  s.SetSolidBrush(kWhite);
  s.SetInvert(true);
  // Drawing and erasing apply the same test to both ends, so a band that was never drawn is not
  // erased either.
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
