#pragma once
// TGraphicU, the plot object: copies of up to 32 channel series, a time
// window, the value-axis bounds of every channel and the look of the plot,
// drawn into a rectangle of any GraphSurface. The base class owns the data,
// the coordinate frame and the order of drawing; THorizGT and TVertGT fill in
// what depends on the direction of the time axis. The table window and the
// LAS export use a plot of their own only for its value lookups (ValueAt,
// NeighbourSampleTimes).
//
// Lengths are in units of 0.1 mm with y growing upward while drawing; times
// are signed 64-bit (milliseconds, or 100-ns ticks in time format 5).
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/channel_series.h"
#include "graph/graph_surface.h"

namespace qv {

class Notifier;

constexpr int kPlotSlots = 32;

// How the plot reads and writes its times (FormatTime).
enum class PlotTimeFormat : uint8_t {
  RawNumber = 0,  // the prefix and the number
  Duration = 1,   // elapsed ms, written "1ч 02м 05с"
  Clock = 2,      // elapsed ms, written " 1:02:05"
  FileTime = 5,   // absolute local time in 100-ns ticks since 1601, written "ДД/ММ--ЧЧ:ММ:СС"
};

// a * b / c with a wide intermediate, truncated toward zero; 0 when c is 0.
int64_t MulDiv64(int64_t a, int64_t b, int64_t c);

// Margin indices.
enum : int { kMarginLeft = 0, kMarginRight = 1, kMarginTop = 2, kMarginBottom = 3 };

class TGraphicU {
 public:
  TGraphicU();
  TGraphicU(const TGraphicU&) = delete;
  TGraphicU& operator=(const TGraphicU&) = delete;

  // ---- virtual operations, in the order of their slots ----

  // Drops every series and name of the slots in use when ready; not ready,
  // no area afterwards.
  virtual void Clear();
  virtual void Unused() {}
  // Grid lines inside the plot; steps are x10 for precision. Anchored at the
  // bottom-left corner.
  virtual void DrawGrid(GraphSurface& s, int32_t stepX, const GRect& plot, int32_t stepY);
  virtual void DrawValueAxes(GraphSurface& s, int32_t stepX, const GRect& plot,
                             int32_t stepY) = 0;
  virtual void DrawTimeLabels(GraphSurface& s, int32_t stepX, const GRect& plot,
                              int32_t stepY) = 0;
  virtual void DrawCurve(GraphSurface& s, const GRect& plot, int slot) = 0;
  // The plot font for an area of width x height units.
  virtual TLogFont CreatePlotFont(int32_t width, int32_t height) const;
  // Copies the look, the time window, the names, every series and the value
  // bounds of another plot.
  virtual void Assign(const TGraphicU& other);
  // End of the window when a fixed time scale spreads over `extent` units of
  // the time axis from `begin`; the current end without a fixed scale.
  virtual int64_t FixedScaleEnd(int32_t extent, int64_t begin) const;
  virtual void ApplyFixedTimeScale(const GRect& plot) = 0;
  virtual ~TGraphicU();
  // Inverse of the time axis at a device position of the last drawing:
  // time and value of the slot there.
  virtual bool PointToSample(int slot, int32_t pos, int64_t& t, float& value) const;
  // Device position of (t, value) in the last drawing.
  virtual bool SampleToPoint(int slot, double value, int64_t t, int32_t& x, int32_t& y) const;
  virtual void SetDefaultColours();
  // `rect` is in the surface's current logical units.
  virtual void DrawInRect(GraphSurface& s, const GRect& rect);
  virtual void Draw(GraphSurface& s);
  // Left + right and top + bottom margins in device pixels.
  virtual bool GetMarginsDevice(GraphSurface& s, int32_t& horizontal, int32_t& vertical);
  virtual bool GetPlotRectDevice(GraphSurface& s, GRect& rect);
  virtual void MeasureMargins(GraphSurface& s) = 0;
  // Mouse feedback in device pixels of a screen surface. The cursor answers
  // the time under the new position; the band the times under its ends.
  virtual bool DrawCursorLine(GraphSurface& s, int32_t newPos, bool eraseOld, int32_t oldPos,
                              int64_t& t);
  virtual bool DrawSelectionBand(GraphSurface& s, int32_t newStart, bool eraseOld,
                                 int32_t oldStart, int32_t oldEnd, int32_t newEnd,
                                 int64_t& tStart, int64_t& tEnd);

  // ---- data ----

  // Clears, sets the slot count 0..32 and empties everything; false (and no
  // change) for another count.
  bool Reset(int count);
  // A shared copy of the series, sorted by start; answers whether ready.
  bool SetSeries(int slot, const TYTFragmentList& series);
  bool RemoveSeries(int slot);
  void SetName(int slot, const char* text);  // null: ignored
  void SetName(int slot, std::string_view text) { SetName(slot, std::string(text).c_str()); }
  void SetTimeRange(int64_t t1, int64_t t2);

  // Value of the slot at time t: the sample ⌊(t - t0)/dt⌋ of the first
  // fragment with t0 <= t < t0 + count*dt, converted to float. Not found when
  // not ready, the slot is bad or empty, or no fragment covers t. The time
  // window does not matter.
  bool ValueAt(int slot, int64_t t, float& value) const;
  // Sample times around t. In the first fragment whose samples span t: before
  // = after = t on a sample, else the sample just below t and the one after
  // it. Up to one period past the last sample of the last fragment: both that
  // last sample. In the gap between two fragments: with `nearest` both the
  // nearer of the two sample times (the earlier on a tie), else the last of
  // the first and the first of the next. Anything else: not found.
  bool NeighbourSampleTimes(int slot, int64_t t, bool nearest, int64_t& before,
                            int64_t& after) const;
  // Max and min of the samples with begin <= t < end (NaN samples ignored)
  // into data max/min, ceil/floor into axis max/min. False, and nothing
  // changed, when not ready, the slot is bad or empty, or no sample lies in
  // the window.
  bool DataRange(int slot, float& max, float& min);
  bool DataRange(int slot);
  // Axis bounds of a slot for a divided grid or a cell grid (stepExtent is
  // the grid step x10 along the value axis, extent the axis length, both in
  // units), then moved by whole spans to hold the value at the window's
  // begin.
  void FitValueAxis(int slot, bool divided, int32_t stepExtent, int32_t extent);
  // Moves every fragment of the slot so that the first starts at t.
  void ShiftSeriesStart(int slot, int64_t t);
  std::string FormatTime(int64_t t) const;

  // ---- state ----

  bool Ready() const { return ready_; }
  int ChannelCount() const { return count_; }
  const TYTFragmentList* Series(int slot) const;
  const std::string* Name(int slot) const;
  int64_t Begin() const { return begin_; }
  int64_t End() const { return end_; }

  PlotTimeFormat TimeFormat() const { return timeFormat_; }
  void SetTimeFormat(PlotTimeFormat f) { timeFormat_ = f; }
  std::string Prefix() const { return prefix_; }
  void SetPrefix(std::string_view p);  // at most 15 bytes kept

  float DataMax(int slot) const { return SlotOk(slot) ? dataMax_[slot] : 0.0f; }
  float DataMin(int slot) const { return SlotOk(slot) ? dataMin_[slot] : 0.0f; }
  void SetDataBounds(int slot, float max, float min);
  float AxisMax(int slot) const { return SlotOk(slot) ? axisMax_[slot] : 0.0f; }
  float AxisMin(int slot) const { return SlotOk(slot) ? axisMin_[slot] : 0.0f; }
  void SetAxisBounds(int slot, float max, float min);
  float UnitsPerStep(int slot) const { return SlotOk(slot) ? unitsPerStep_[slot] : 0.0f; }
  void SetUnitsPerStep(int slot, float v);

  int32_t TimePerDivision() const { return timePerDivision_; }
  void SetTimePerDivision(int32_t ms) { timePerDivision_ = ms; }
  bool Show(int slot) const { return SlotIndexOk(slot) && show_[slot]; }
  void SetShow(int slot, bool on);
  bool StepDrawing(int slot) const { return SlotIndexOk(slot) && stepDrawing_[slot]; }
  void SetStepDrawing(int slot, bool on);
  Colour CurveColour(int slot) const { return SlotIndexOk(slot) ? curveColour_[slot] : 0; }
  void SetCurveColour(int slot, Colour c);
  int32_t PenWidth(int slot) const { return SlotIndexOk(slot) ? penWidth_[slot] : 0; }
  void SetPenWidth(int slot, int32_t w);
  int32_t PenStyle(int slot) const { return SlotIndexOk(slot) ? penStyle_[slot] : 0; }
  void SetPenStyle(int slot, int32_t style);

  Colour GridColour() const { return gridColour_; }
  void SetGridColour(Colour c) { gridColour_ = c; }
  Colour AxisColour() const { return axisColour_; }
  void SetAxisColour(Colour c) { axisColour_ = c; }
  Colour BackgroundColour() const { return backgroundColour_; }
  void SetBackgroundColour(Colour c) { backgroundColour_ = c; }
  Colour SecondAxisColour() const { return secondAxisColour_; }
  void SetSecondAxisColour(Colour c) { secondAxisColour_ = c; }

  bool LegendLines() const { return legendLines_; }
  void SetLegendLines(bool on) { legendLines_ = on; }
  bool TimeLabels() const { return timeLabels_; }
  void SetTimeLabels(bool on) { timeLabels_ = on; }
  const TLogFont& Font() const { return font_; }
  void SetFont(const TLogFont& f) { font_ = f; }
  int32_t GridMode() const { return gridMode_; }
  void SetGridMode(int32_t g) { gridMode_ = g; }

  bool HasArea() const { return hasArea_; }
  const GRect& Area() const { return area_; }  // device pixels
  int32_t Margin(int i) const { return margins_[static_cast<size_t>(i)]; }
  int32_t LegendOffset(int slot) const { return SlotIndexOk(slot) ? legendOffsets_[slot] : -1; }
  bool MarginsMeasured() const;
  // The plot rectangle of the last drawing in units (y up) and in device pixels.
  const GRect& PlotUnits() const { return plotUnits_; }
  const GRect& PlotDevice() const { return plotDevice_; }

  // Reduce curves through the shared min/max summaries (on) or by scanning
  // every sample (off); both give the same points.
  void SetUseSummary(bool on) { useSummary_ = on; }
  bool UseSummary() const { return useSummary_; }
  // Where a failed drawing beeps.
  void SetNotifier(Notifier* n) { notifier_ = n; }

  // Position of value v on an axis from `nearEnd` (axis min) to `farEnd`
  // (axis max): the far end above the max, the near end below the min, for
  // NaN or when max == min.
  static int32_t ValuePosition(double v, double axisMin, double axisMax, int32_t nearEnd,
                               int32_t farEnd);

 protected:
  bool SlotIndexOk(int slot) const { return slot >= 0 && slot < kPlotSlots; }
  bool SlotOk(int slot) const { return slot >= 0 && slot < count_; }
  bool HasSeries(int slot) const { return SlotOk(slot) && series_[slot] != nullptr; }
  bool HasName(int slot) const { return SlotOk(slot) && names_[slot].has_value(); }
  void InvalidateMargins();
  void SortAll();
  // The plot rectangle in units of an area in units (margins, cell snapping).
  GRect PlotFromArea(const GRect& areaUnits) const;
  // Measures the margins in the 0.1-mm mapping with the plot font, then
  // converts the plot rectangle into device pixels.
  bool UpdatePlotDevice(GraphSurface& s);

  // What every renderer shares in DrawCurve: the samples of the window, one
  // fragment at a time, reduced to max/min over index ranges.
  struct CurveWindow {
    const TYTFragmentList* list = nullptr;
    int32_t fi = 0;        // current fragment
    int32_t lastFi = -1;   // last fragment with samples in the interval
    int32_t idx = 0;       // next sample of the current fragment
    int32_t endIdx = 0;    // one past the last sample inside the interval
    int64_t time = 0;      // time of sample idx
    int64_t stop = 0;      // interval end
    int64_t period = 1;
    const TYTFragment& Frag() const { return (*list)[fi]; }
  };
  // Sets up the window for [begin, end] of a slot; false when nothing falls
  // inside.
  bool OpenCurveWindow(int slot, CurveWindow& w) const;
  // The next fragment with samples inside the interval; false when none.
  bool NextCurveFragment(CurveWindow& w) const;
  // Takes every sample of the current fragment below time `limit`: their
  // count, max and min.
  int32_t TakeSamples(CurveWindow& w, int64_t limit, double& mx, double& mn) const;
  static bool Exhausted(const CurveWindow& w) { return w.idx >= w.endIdx; }
  static bool Finished(const CurveWindow& w) { return w.idx >= w.endIdx && w.fi >= w.lastFi; }

  void DrawFailed();

  bool ready_ = false;
  int count_ = 0;
  std::array<std::unique_ptr<TYTFragmentList>, kPlotSlots> series_;
  int64_t begin_ = 0, end_ = 0;
  PlotTimeFormat timeFormat_ = PlotTimeFormat::RawNumber;
  std::string prefix_;
  std::array<std::optional<std::string>, kPlotSlots> names_;
  std::array<float, kPlotSlots> dataMax_{}, dataMin_{}, axisMax_{}, axisMin_{}, unitsPerStep_{};
  int32_t timePerDivision_ = 0;
  std::array<bool, kPlotSlots> show_{}, stepDrawing_{};
  std::array<Colour, kPlotSlots> curveColour_{};
  Colour gridColour_ = 0, axisColour_ = 0, backgroundColour_ = 0, secondAxisColour_ = 0;
  std::array<int32_t, kPlotSlots> penWidth_{}, penStyle_{};
  bool legendLines_ = false;
  bool hasArea_ = false;
  GRect area_;  // device pixels
  bool timeLabels_ = true;
  TLogFont font_;
  int32_t gridMode_ = 0;
  std::array<int32_t, 4> margins_{-1, -1, -1, -1};
  std::array<int32_t, kPlotSlots> legendOffsets_{};

  GRect areaUnits_;   // the area during a drawing
  GRect plotUnits_;   // the plot of the last drawing, units
  GRect plotDevice_;  // the same in device pixels
  bool useSummary_ = true;
  Notifier* notifier_ = nullptr;
  std::vector<GPoint> points_;  // curve point buffer, reused
  std::vector<GPoint> stairs_;
};

// The default font record of a plot.
TLogFont DefaultPlotFont();

}  // namespace qv
