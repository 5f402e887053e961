/*
 * Keeps a plot in step with a set of channels, the settings and a time window. PutChannels refills
 * the plot with one slot per channel number, and ApplySettings lays the look over it, replacing
 * the plot object first when the graph kind changes. Series go in through PlotSeries, which
 * applies the depth shift and the time unit, so a change of unit is made by copying the channels'
 * series again. The channels are held as plain pointers and are not owned: they must outlive their
 * stay here or be dropped with ForgetChannels.
 */
#include "graph/track_plot.h"

#include <algorithm>
#include <cmath>

#include "common/filetime.h"
#include "common/text.h"

#include "graph/horizontal_renderer.h"
#include "graph/vertical_renderer.h"

namespace qv {
namespace {

constexpr int kPenInsideFrameStyle = 6;

std::unique_ptr<TGraphicU> MakePlot(bool vertical) {
  if (vertical) return std::make_unique<TVertGT>();
  return std::make_unique<THorizGT>();
}

}  // namespace

bool DrawnAsLines(int number) {
  switch (number) {
    case 3: case 4: case 13: case 14: case 23: case 24:
      return true;
    default:
      return false;
  }
}

bool IsDepthChannel(int number) { return number == 13 || number == 14 || number == 15; }

TrackPlot::TrackPlot(bool vertical, int64_t baseTicks)
    : vertical_(vertical), baseTicks_(baseTicks), plot_(MakePlot(vertical)) {
  plot_->Reset(kPlotSlots);
}

void TrackPlot::SetRange(int64_t beginMs, int64_t endMs) {
  // Kept in ms whatever unit the plot uses, so that SetAbsolute and PutChannels can hand the same
  // window over again after a change of unit.
  begin_ = beginMs;
  end_ = endMs;
  if (absolute_)
    plot_->SetTimeRange(baseTicks_ + beginMs * kFileTimeTicksPerMs, baseTicks_ + endMs * kFileTimeTicksPerMs);
  else
    plot_->SetTimeRange(beginMs, endMs);
}

const TChanel* TrackPlot::Channel(int number) const {
  if (number < 0 || number >= kChannelCount) return nullptr;
  return channels_[static_cast<size_t>(number)];
}

std::vector<const TChanel*> TrackPlot::Held() const {
  std::vector<const TChanel*> held;
  for (const TChanel* ch : channels_)
    if (ch) held.push_back(ch);
  return held;
}

int64_t TrackPlot::ToPlotTime(int64_t ms) const { return absolute_ ? baseTicks_ + ms * kFileTimeTicksPerMs : ms; }

// Whole ms only: 25,000 ticks past the base give 2.
int64_t TrackPlot::FromPlotTime(int64_t t) const { return absolute_ ? (t - baseTicks_) / kFileTimeTicksPerMs : t; }

// Changes only the start and period of the fragments and leaves the sample buffers, which are
// shared, alone.
TYTFragmentList TrackPlot::PlotSeries(const TChanel& ch) const {
  TYTFragmentList list(ch.series);  // shares every buffer
  int64_t delta = 0;
  // Measured from the first fragment and added to all of them, so the gaps stay. Starts of 1000
  // and 5000 with a depth start of 3000 become 3000 and 7000. It is in ms and so has to be added
  // before the conversion to ticks.
  if (depthStart_ && IsDepthChannel(ch.number) && list.Count() > 0) delta = *depthStart_ - list[0].start;
  for (int32_t i = 0; i < list.Count(); ++i) {
    list[i].start += delta;
    if (absolute_) {
      list[i].start = baseTicks_ + list[i].start * kFileTimeTicksPerMs;
      // The period needs the same factor as the start, or the samples would crowd together at the
      // start of the fragment.
      list[i].period = list[i].period * kFileTimeTicksPerMs;
    }
  }
  return list;
}

void TrackPlot::PutSeries(const TChanel& ch) {
  const int n = ch.number;
  plot_->SetSeries(n, PlotSeries(ch));
  plot_->SetName(n, ch.caption);
  plot_->SetShow(n, true);
  plot_->SetStepDrawing(n, !DrawnAsLines(n));
}

void TrackPlot::SetAbsolute(bool on) {
  // Has to change first, because PlotSeries and SetRange read it to choose the unit.
  absolute_ = on;
  plot_->SetTimeFormat(absolute_ ? PlotTimeFormat::FileTime : PlotTimeFormat::Clock);
  for (int n = 0; n < kChannelCount; ++n) {
    const TChanel* ch = channels_[static_cast<size_t>(n)];
    // Copied from the channel rather than converted in the plot, so switching back and forth does
    // not pile up rounding.
    if (ch && plot_->Series(n) != nullptr) plot_->SetSeries(n, PlotSeries(*ch));
  }
  SetRange(begin_, end_);
}

// Does nothing when the channel is already in the wanted state. The address of the channel is
// stored, so it must stay valid while held.
void TrackPlot::ToggleChannel(const TChanel& ch, bool on, const CXQVLparams& settings) {
  const int n = ch.number;
  if (n < 0 || n >= kChannelCount) return;
  const size_t i = static_cast<size_t>(n);
  if (on && channels_[i] == nullptr) {
    channels_[i] = &ch;
    const bool wantAbsolute = settings.GraphData.timeFormat == GraphData::kDayAndTime;
    // Done before the new series goes in, so that it is converted once, in the unit the track ends
    // up with.
    if (wantAbsolute != absolute_) SetAbsolute(wantAbsolute);
    // A channel without valid fragments is still held, but its slot has no series and ChannelLook
    // leaves it hidden.
    if (ch.series.ValidCount() >= 1) PutSeries(ch);
    ChannelLook(n, settings.PropChan[i], settings.GraphData);
  } else if (!on && channels_[i] != nullptr) {
    plot_->SetShow(n, false);
    plot_->RemoveSeries(n);
    channels_[i] = nullptr;
  }
}

bool TrackPlot::Shows(int number) const {
  return Channel(number) != nullptr && plot_->Show(number) && plot_->Series(number) != nullptr;
}

bool TrackPlot::SetDepthStart(std::optional<int64_t> ms) {
  // Stored before the loop because PlotSeries reads it: with no value the fresh copy gets a shift
  // of 0 and returns to its own start.
  depthStart_ = ms;
  bool moved = false;
  for (int n : {13, 14, 15}) {
    const TChanel* ch = channels_[static_cast<size_t>(n)];
    if (ch == nullptr || plot_->Series(n) == nullptr) continue;
    if (ms) {
      plot_->ShiftSeriesStart(n, ToPlotTime(*ms));
    } else {
      plot_->SetSeries(n, PlotSeries(*ch));
    }
    moved = true;
  }
  return moved;
}

std::string TrackPlot::ValueList(int64_t ms, const CXQVLparams& settings) const {
  std::string out;
  const int64_t t = ToPlotTime(ms);
  for (int n = 0; n < kChannelCount; ++n) {
    if (channels_[static_cast<size_t>(n)] == nullptr || plot_->Series(n) == nullptr) continue;
    float v = 0;
    if (!plot_->ValueAt(n, t, v)) continue;
    // printf takes a negative precision as none given and prints six digits, hence the lower
    // bound. With 2 decimals, 3.14159 reads 3.14.
    const int digits = std::clamp(settings.PropChan[static_cast<size_t>(n)].decimals, 0, 9);
    const std::string* name = plot_->Name(n);
    if (!out.empty()) out += ";  ";
    out += (name ? *name : std::string()) + " = " + Format("%.*f", digits, static_cast<double>(v));
  }
  return out;
}

void TrackPlot::PutChannels(const std::vector<const TChanel*>& channels, const CXQVLparams& settings, bool apply) {
  channels_.fill(nullptr);
  // When two channels have the same number, the later one takes the slot.
  for (const TChanel* ch : channels)
    if (ch && ch->number >= 0 && ch->number < kChannelCount) channels_[static_cast<size_t>(ch->number)] = ch;

  plot_->Reset(kPlotSlots);
  plot_->SetTimeFormat(PlotTimeFormat::Clock);
  plot_->SetPrefix("");
  // Must match the clock format just set, and comes before SetRange so that the window goes in as
  // ms.
  absolute_ = false;
  SetRange(begin_, end_);
  plot_->SetTimeLabels(true);
  for (int slot = 0; slot < kPlotSlots; ++slot) plot_->SetShow(slot, false);

  for (int n = 0; n < kChannelCount; ++n) {
    const TChanel* ch = channels_[static_cast<size_t>(n)];
    if (ch == nullptr || ch->series.ValidCount() < 1) continue;
    PutSeries(*ch);
  }
  if (apply) ApplySettings(settings);
}

void TrackPlot::ChannelLook(int slot, const PropChan& prop, const GraphData& look) {
  // A negative style carries a pen width: -3 gives the inside-frame pen 3 wide. Other values are
  // the pen style itself, with width 0.
  if (prop.lineStyle < 0) {
    plot_->SetPenStyle(slot, kPenInsideFrameStyle);
    plot_->SetPenWidth(slot, -prop.lineStyle);
  } else {
    plot_->SetPenStyle(slot, prop.lineStyle);
    plot_->SetPenWidth(slot, 0);
  }
  plot_->SetCurveColour(slot, static_cast<Colour>(prop.color));
  // The top of the axis follows from the grid, counted as 10 divisions when the mode is below 1.
  // Origin 50 with 20 units per division then reaches 10 * 20 + 50 = 250.
  const int32_t g = look.grid >= 1 ? look.grid : 10;
  plot_->SetDataBounds(slot, static_cast<float>(g * static_cast<double>(prop.unitsPerDivision) + prop.axisOrigin),
                       prop.axisOrigin);
  plot_->SetUnitsPerStep(slot, prop.unitsPerDivision);
  // The settings cannot show a slot that has no series.
  plot_->SetShow(slot, prop.visible != 0 && plot_->Series(slot) != nullptr);
}

void TrackPlot::ApplySettings(const CXQVLparams& settings) {
  const GraphData& look = settings.GraphData;
  const bool wantVertical = look.kind == GraphData::kVertical;
  if (wantVertical != vertical_) {
    vertical_ = wantVertical;
    // The old plot is destroyed here, so references taken from Plot() before this call are dead
    // afterwards.
    plot_ = MakePlot(vertical_);
    std::vector<const TChanel*> held;
    for (const TChanel* ch : channels_)
      if (ch) held.push_back(ch);
    // The list is gathered beforehand because PutChannels clears channels_. Passing false keeps it
    // from calling back here; the rest of this method applies the settings to the new plot.
    PutChannels(held, settings, false);
  }

  plot_->SetGridMode(look.grid);
  plot_->SetBackgroundColour(static_cast<Colour>(look.backColor));
  plot_->SetGridColour(static_cast<Colour>(look.gridColor));
  plot_->SetAxisColour(static_cast<Colour>(look.axisColor));
  plot_->SetSecondAxisColour(static_cast<Colour>(look.axis2Color));
  plot_->SetTimePerDivision(std::max<int32_t>(0, look.timeStep));

  const bool wantAbsolute = look.timeFormat == GraphData::kDayAndTime;
  // Comes after the possible rebuild, which puts absolute_ back to false.
  if (wantAbsolute != absolute_) SetAbsolute(wantAbsolute);

  for (int slot = 0; slot < kPlotSlots; ++slot) plot_->SetPenWidth(slot, 0);
  for (int n = 0; n < kChannelCount; ++n) {
    const TChanel* ch = channels_[static_cast<size_t>(n)];
    if (ch && ch->number == n) ChannelLook(n, settings.PropChan[static_cast<size_t>(n)], look);
  }
  plot_->SetLegendLines(false);

  // A height of 0 leaves the plot with the font it has.
  if (look.font.height != 0) plot_->SetFont(look.font);
}

// Moves the minimum down to a multiple of ten, then looks for a top that covers the maximum. 37
// becomes 30 and -3 becomes -10, but -0.05 stays as it is.
void TrackPlot::RoundAutoScale(int32_t grid, double unitsPerDivision, float& max, float& min) {
  double mn = min, mx = max;
  double r;
  if (mn > 0) {
    r = std::trunc(mn * 0.1) * 10;
  } else if (mn < 0) {
    r = std::fabs(mn) > 0.1 ? (std::trunc(mn * 0.1) - 1) * 10 : 0;
  } else {
    r = 0;
  }
  if (r < mn) mn = r;

  // The natural top is the minimum plus a full grid: 10 divisions of 20 from 30 reach 230, enough
  // for a maximum of 180. A maximum of 305 does not fit and is rounded up to 310, and 12345 goes
  // up to 13000.
  r = std::trunc(grid * unitsPerDivision + mn);
  if (r >= mx) {
    if (mx < 0 && r > 0) r = 0;
  } else if (mx > 10000) {
    r = std::trunc(mx * 0.001 + 1) * 1000;
  } else if (mx > 0) {
    r = std::trunc(mx * 0.1 + 1) * 10;
  } else if (mx < 0) {
    r = std::trunc(mx * 0.1) * 10;
  }
  mx = r;
  max = static_cast<float>(mx);
  min = static_cast<float>(mn);
}

void TrackPlot::AutoScale(const CXQVLparams& settings) {
  const GraphData& look = settings.GraphData;
  if (vertical_ || !look.autoScale) return;
  for (int slot = 0; slot < kPlotSlots; ++slot) {
    if (!plot_->Show(slot)) continue;
    float mx = 0, mn = 0;
    if (!plot_->DataRange(slot, mx, mn)) continue;
    // Without a divided grid the bounds are the exact extremes of the data. Either way they
    // replace those ChannelLook set from the settings.
    if (look.grid > 0) RoundAutoScale(look.grid, settings.PropChan[static_cast<size_t>(slot)].unitsPerDivision, mx, mn);
    plot_->SetDataBounds(slot, mx, mn);
  }
}

void TrackPlot::Draw(GraphSurface& surface, const GRect& rect, const CXQVLparams& settings) {
  AutoScale(settings);
  // The value axes are measured for their room before they are drawn: they
  // are measured with the bounds they will show, so the plot keeps its place
  // from one drawing to the next.
  if (!vertical_)
    for (int slot = 0; slot < kPlotSlots; ++slot)
      if (plot_->Show(slot) && plot_->Series(slot) != nullptr)
        plot_->SetAxisBounds(slot, plot_->DataMax(slot), plot_->DataMin(slot));
  // ApplySettings turns these off, so they are switched on again before each drawing.
  plot_->SetLegendLines(true);
  plot_->DrawInRect(surface, rect);
}

}  // namespace qv
