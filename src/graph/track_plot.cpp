#include "graph/track_plot.h"

#include <algorithm>
#include <cmath>

#include "common/filetime.h"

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

TrackPlot::TrackPlot(bool vertical, int64_t baseTicks)
    : vertical_(vertical), baseTicks_(baseTicks), plot_(MakePlot(vertical)) {
  plot_->Reset(kPlotSlots);
}

void TrackPlot::SetRange(int64_t beginMs, int64_t endMs) {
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

TYTFragmentList TrackPlot::PlotSeries(const TChanel& ch) const {
  TYTFragmentList list(ch.series);  // shares every buffer
  if (absolute_) {
    for (int32_t i = 0; i < list.Count(); ++i) {
      list[i].start = baseTicks_ + list[i].start * kFileTimeTicksPerMs;
      list[i].period = list[i].period * kFileTimeTicksPerMs;
    }
  }
  return list;
}

void TrackPlot::PutChannels(const std::vector<const TChanel*>& channels, const CXQVLparams& settings, bool apply) {
  channels_.fill(nullptr);
  for (const TChanel* ch : channels)
    if (ch && ch->number >= 0 && ch->number < kChannelCount) channels_[static_cast<size_t>(ch->number)] = ch;

  plot_->Reset(kPlotSlots);
  plot_->SetTimeFormat(PlotTimeFormat::Clock);
  plot_->SetPrefix("");
  absolute_ = false;
  SetRange(begin_, end_);
  plot_->SetTimeLabels(true);
  for (int slot = 0; slot < kPlotSlots; ++slot) plot_->SetShow(slot, false);

  for (int n = 0; n < kChannelCount; ++n) {
    const TChanel* ch = channels_[static_cast<size_t>(n)];
    if (ch == nullptr || ch->series.ValidCount() < 1) continue;
    plot_->SetSeries(n, ch->series);
    plot_->SetName(n, ch->caption);
    plot_->SetShow(n, true);
    plot_->SetStepDrawing(n, !DrawnAsLines(n));
  }
  if (apply) ApplySettings(settings);
}

void TrackPlot::ChannelLook(int slot, const PropChan& prop, const GraphData& look) {
  if (prop.lineStyle < 0) {
    plot_->SetPenStyle(slot, kPenInsideFrameStyle);
    plot_->SetPenWidth(slot, -prop.lineStyle);
  } else {
    plot_->SetPenStyle(slot, prop.lineStyle);
    plot_->SetPenWidth(slot, 0);
  }
  plot_->SetCurveColour(slot, static_cast<Colour>(prop.color));
  const int32_t g = look.grid >= 1 ? look.grid : 10;
  plot_->SetDataBounds(slot, static_cast<float>(g * static_cast<double>(prop.unitsPerDivision) + prop.axisOrigin),
                       prop.axisOrigin);
  plot_->SetUnitsPerStep(slot, prop.unitsPerDivision);
  plot_->SetShow(slot, prop.visible != 0 && plot_->Series(slot) != nullptr);
}

void TrackPlot::ApplySettings(const CXQVLparams& settings) {
  const GraphData& look = settings.GraphData;
  const bool wantVertical = look.kind == GraphData::kVertical;
  if (wantVertical != vertical_) {
    vertical_ = wantVertical;
    plot_ = MakePlot(vertical_);
    std::vector<const TChanel*> held;
    for (const TChanel* ch : channels_)
      if (ch) held.push_back(ch);
    PutChannels(held, settings, false);
  }

  plot_->SetGridMode(look.grid);
  plot_->SetBackgroundColour(static_cast<Colour>(look.backColor));
  plot_->SetGridColour(static_cast<Colour>(look.gridColor));
  plot_->SetAxisColour(static_cast<Colour>(look.axisColor));
  plot_->SetSecondAxisColour(static_cast<Colour>(look.axis2Color));
  plot_->SetTimePerDivision(std::max<int32_t>(0, look.timeStep));

  const bool wantAbsolute = look.timeFormat == GraphData::kDayAndTime;
  if (wantAbsolute != absolute_) {
    absolute_ = wantAbsolute;
    plot_->SetTimeFormat(absolute_ ? PlotTimeFormat::FileTime : PlotTimeFormat::Clock);
    for (int n = 0; n < kChannelCount; ++n) {
      const TChanel* ch = channels_[static_cast<size_t>(n)];
      if (ch && plot_->Series(n) != nullptr) plot_->SetSeries(n, PlotSeries(*ch));
    }
    SetRange(begin_, end_);
  }

  for (int slot = 0; slot < kPlotSlots; ++slot) plot_->SetPenWidth(slot, 0);
  for (int n = 0; n < kChannelCount; ++n) {
    const TChanel* ch = channels_[static_cast<size_t>(n)];
    if (ch && ch->number == n) ChannelLook(n, settings.PropChan[static_cast<size_t>(n)], look);
  }
  plot_->SetLegendLines(false);

  if (look.font.height != 0) plot_->SetFont(look.font);
}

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
    if (look.grid > 0) RoundAutoScale(look.grid, settings.PropChan[static_cast<size_t>(slot)].unitsPerDivision, mx, mn);
    plot_->SetDataBounds(slot, mx, mn);
  }
}

void TrackPlot::Draw(GraphSurface& surface, const GRect& rect, const CXQVLparams& settings) {
  AutoScale(settings);
  plot_->SetLegendLines(true);
  plot_->DrawInRect(surface, rect);
}

}  // namespace qv
