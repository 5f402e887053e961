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
#include <optional>
#include <string>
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
  // The channels held, by number.
  std::vector<const TChanel*> Held() const;
  // The channel joins (on) or leaves (off) the track; a channel joining a
  // track whose time setting is absolute comes in converted to ticks with
  // the rest.
  void ToggleChannel(const TChanel& ch, bool on, const CXQVLparams& settings);
  // The track holds the channel of that number and shows it (the check mark
  // of its menu item).
  bool Shows(int number) const;
  // Forgets every channel before the channels are replaced; the plot keeps
  // its own copies of the series and draws on.
  void ForgetChannels() { channels_.fill(nullptr); }

  // Where the depth channels (13, 14, 15) start, ms after the base time;
  // nothing: where their series start. Kept through every later copy of the
  // series (a change of graph kind or time format, a channel switched on
  // again). True when a slot moved.
  bool SetDepthStart(std::optional<int64_t> ms);
  std::optional<int64_t> DepthStart() const { return depthStart_; }

  // "name = value" of every slot whose series covers the time (ms), with the
  // channel's digits, joined by ";  ".
  std::string ValueList(int64_t ms, const CXQVLparams& settings) const;
  // Times between ms after the base time and the plot's own unit.
  int64_t ToPlotTime(int64_t ms) const;
  int64_t FromPlotTime(int64_t t) const;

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
  void SetAbsolute(bool on);
  void PutSeries(const TChanel& ch);

  bool vertical_;
  int64_t baseTicks_;
  bool absolute_ = false;
  int64_t begin_ = 0, end_ = 0;
  std::unique_ptr<TGraphicU> plot_;
  std::array<const TChanel*, kChannelCount> channels_{};
  std::optional<int64_t> depthStart_;
};

// The depth channels, which the depth shift moves.
bool IsDepthChannel(int number);

// Whether a channel of this number is drawn as plain lines rather than as a
// staircase (gamma, flowmeter, speed, depth, collar locator max and min).
bool DrawnAsLines(int number);

}  // namespace qv
