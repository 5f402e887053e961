#pragma once
// TVertGT: time runs from the top of the plot downward, as on a well log; the
// time labels stand left of the plot and every channel has a horizontal value
// scale in its own row above it. The legend offset of a slot is the distance
// from the plot's top edge upward to the bottom of its scale row.
#include "graph/graphic.h"

namespace qv {

class TVertGT : public TGraphicU {
 public:
  // Anchored at the top-left corner, where time begins.
  void DrawGrid(GraphSurface& s, int32_t stepX, const GRect& plot, int32_t stepY) override;
  void DrawValueAxes(GraphSurface& s, int32_t stepX, const GRect& plot, int32_t stepY) override;
  void DrawTimeLabels(GraphSurface& s, int32_t stepX, const GRect& plot, int32_t stepY) override;
  // One pass over the samples of the window, reduced to rows of 1 unit; values
  // outside the axis wrap into it, and the line breaks where they wrap.
  void DrawCurve(GraphSurface& s, const GRect& plot, int slot) override;
  void ApplyFixedTimeScale(const GRect& plot) override;
  bool PointToSample(int slot, int32_t y, int64_t& t, float& value) const override;
  bool SampleToPoint(int slot, double value, int64_t t, int32_t& x, int32_t& y) const override;
  void MeasureMargins(GraphSurface& s) override;
  bool DrawCursorLine(GraphSurface& s, int32_t newY, bool eraseOld, int32_t oldY,
                      int64_t& t) override;
  bool DrawSelectionBand(GraphSurface& s, int32_t newStart, bool eraseOld, int32_t oldStart,
                         int32_t oldEnd, int32_t newEnd, int64_t& tStart,
                         int64_t& tEnd) override;

  // Position across the axis from `left` (axis min) to `right` (axis max) of
  // a value wrapped into the bounds by whole spans; `wrap` is the signed
  // number of spans taken off (negative below the axis).
  static int32_t WrappedPosition(double v, double axisMin, double axisMax, int32_t left,
                                 int32_t right, double& wrap);

 private:
  struct RowPoint {
    GPoint p;
    double wrap;
  };
  void FlushRun(GraphSurface& s, int slot, int32_t endY);
  int64_t TimeAtDevice(int32_t y) const;
  void Band(GraphSurface& s, int32_t y1, int32_t y2) const;
  int32_t ScaleRight(const GRect& plot) const;
};

}  // namespace qv
