#pragma once
// THorizGT: time runs from left to right along the bottom of the plot; one
// value axis per channel stands side by side left of the plot, the channel
// names above them. The legend offset of a slot is the distance from the
// plot's left edge leftwards to its value axis.
#include "graph/graphic.h"

namespace qv {

class THorizGT : public TGraphicU {
 public:
  void DrawValueAxes(GraphSurface& s, int32_t stepX, const GRect& plot, int32_t stepY) override;
  void DrawTimeLabels(GraphSurface& s, int32_t stepX, const GRect& plot, int32_t stepY) override;
  // One pass over the samples of the window, reduced to columns of 5 units
  // (0.5 mm): per column the max and min, or the one value.
  void DrawCurve(GraphSurface& s, const GRect& plot, int slot) override;
  void ApplyFixedTimeScale(const GRect& plot) override;
  bool PointToSample(int slot, int32_t x, int64_t& t, float& value) const override;
  bool SampleToPoint(int slot, double value, int64_t t, int32_t& x, int32_t& y) const override;
  void MeasureMargins(GraphSurface& s) override;
  bool DrawCursorLine(GraphSurface& s, int32_t newX, bool eraseOld, int32_t oldX,
                      int64_t& t) override;
  bool DrawSelectionBand(GraphSurface& s, int32_t newStart, bool eraseOld, int32_t oldStart,
                         int32_t oldEnd, int32_t newEnd, int64_t& tStart,
                         int64_t& tEnd) override;

 private:
  void FlushRun(GraphSurface& s, int slot, int32_t columnX, const GRect& plot);
  int64_t TimeAtDevice(int32_t x) const;
  void Band(GraphSurface& s, int32_t x1, int32_t x2) const;
};

}  // namespace qv
