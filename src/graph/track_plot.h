#pragma once
// TrackPlot: what a track window of the graph does with its plot, without the
// window: it puts a set of channels into a THorizGT or TVertGT, applies the
// graph look and the channel look of the settings, converts times to
// absolute ticks for the date-and-time format, keeps the time window, and
// draws into a rectangle with the automatic value scale of horizontal
// tracks. The screen's track windows, printing and the command-line plot
// draw the same thing through it.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "data/channel_series.h"
#include "graph/graphic.h"
#include "settings/settings.h"

namespace qv {

class TrackPlot {
 public:
  // baseTicks: absolute start of the recording in 100-ns ticks since 1601.
  TrackPlot(bool vertical, int64_t baseTicks);

  TGraphicU& Plot() { return *plot_; }
  const TGraphicU& Plot() const { return *plot_; }
  bool Vertical() const { return vertical_; }
  // The plot's times are absolute ticks (time format 5), not ms (format 2).
  bool Absolute() const { return absolute_; }

  // The view in ms from the base time; the plot gets it in its own unit.
  void SetRange(int64_t beginMs, int64_t endMs);
  int64_t RangeBegin() const { return begin_; }
  int64_t RangeEnd() const { return end_; }

  // Empties the plot (32 slots, time format 2, time labels on, nothing
  // shown) and puts in every channel of the set that has fragments, in the
  // slot of its number: series, caption as name, shown, drawn as a staircase
  // except numbers 3, 4, 13, 14, 23 and 24. Then applies the settings when
  // asked.
  void PutChannels(const std::vector<const TChanel*>& channels, const CXQVLparams& settings, bool apply = true);
  // Graph look, time format (absolute ticks for "ДД/ММ--ЧЧ:ММ:СС"), pens and
  // channel look of every slot, font.
  void ApplySettings(const CXQVLparams& settings);
  // The channel of a number held by the track, or null.
  const TChanel* Channel(int number) const;

  // Automatic scale (horizontal tracks whose graph look asks for it): the
  // bounds of the visible samples, rounded on a divided grid.
  void AutoScale(const CXQVLparams& settings);
  // Automatic scale, legend lines on, then the plot into the rectangle (in
  // the surface's current logical units).
  void Draw(GraphSurface& surface, const GRect& rect, const CXQVLparams& settings);

  // The rounding of the automatic scale: grid mode g > 0, the channel's
  // units per division.
  static void RoundAutoScale(int32_t grid, double unitsPerDivision, float& max, float& min);

 private:
  void ChannelLook(int slot, const PropChan& prop, const GraphData& look);
  TYTFragmentList PlotSeries(const TChanel& ch) const;

  bool vertical_;
  int64_t baseTicks_;
  bool absolute_ = false;
  int64_t begin_ = 0, end_ = 0;
  std::unique_ptr<TGraphicU> plot_;
  std::array<const TChanel*, kChannelCount> channels_{};
};

// Whether a channel of this number is drawn as plain lines rather than as a
// staircase (gamma, flowmeter, speed, depth, collar locator max and min).
bool DrawnAsLines(int number);

}  // namespace qv
