/*
 * Keeps the data and look of a plot and runs its drawing, leaving whatever depends on the
 * direction of the time axis to virtual methods. Data goes in through Reset, then SetTimeRange,
 * then SetSeries, because SetSeries works out value bounds from the time window in force. Draw
 * converts the stored pixel area to metric units, measures the margins if they are marked -1,
 * derives the plot rectangle and then calls the axis, label and curve methods in turn. Curve code
 * reads samples through a CurveWindow: OpenCurveWindow places it, TakeSamples reduces a stretch to
 * max and min, NextCurveFragment moves it on.
 */
#include "graph/graphic.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "common/filetime.h"
#include "common/services.h"
#include "common/text.h"

namespace qv {

namespace {

// Seed for max/min searches: a result that is still NaN afterwards means that no sample counted.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Default curve colours of slots 0..14.
constexpr Colour kDefaultCurveColours[15] = {
    Rgb(0, 255, 255),   Rgb(255, 255, 0), Rgb(255, 0, 255),   Rgb(0, 128, 0),
    Rgb(128, 128, 0),   Rgb(128, 0, 128), Rgb(0, 0, 128),     Rgb(255, 0, 0),
    Rgb(192, 192, 192), Rgb(0, 128, 128), Rgb(128, 128, 128), Rgb(0, 255, 0),
    Rgb(192, 192, 192), Rgb(128, 0, 0),   Rgb(0, 0, 255),
};

// ⌊n / d⌋ and ⌈n / d⌉ for d > 0.
int64_t FloorDiv(int64_t n, int64_t d) {
  // C++ division drops the fraction toward zero, which is one too high for a negative inexact
  // quotient: -7 / 2 gives -3 and is lowered to -4.
  int64_t q = n / d;
  if ((n % d != 0) && (n < 0)) --q;
  return q;
}
int64_t CeilDiv(int64_t n, int64_t d) {
  // Here the positive inexact quotient needs the correction: 7 / 2 gives 3 and is raised to 4,
  // while -7 / 2 gives -3, already the ceiling.
  int64_t q = n / d;
  if ((n % d != 0) && (n > 0)) ++q;
  return q;
}

// Time of the sample after the last one, saturated: t0 + count * dt.
int64_t CoverEnd(const TYTFragment& f) {
  const int64_t n = f.Count();
  // The test divides instead of multiplying, so it cannot overflow itself. A negative start counts
  // as 0, which keeps the product n * period in range on its own as well.
  if (f.period > 0 && n > (std::numeric_limits<int64_t>::max() - std::max<int64_t>(f.start, 0)) / f.period)
    return std::numeric_limits<int64_t>::max();
  return f.start + n * f.period;
}

// A fragment that holds samples on an advancing clock.
bool Usable(const TYTFragment& f) { return f.Count() > 0 && f.period > 0; }

int32_t ClampToInt32(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

}  // namespace

// Results beyond 64 bits saturate at the nearest limit instead of wrapping. FixedScaleEnd relies
// on the wide product: 500 ms per division over 2000 hundredths of a division gives 500 * 2000 /
// 100 = 10000 ms.
int64_t MulDiv64(int64_t a, int64_t b, int64_t c) {
  if (c == 0) return 0;
#if defined(__SIZEOF_INT128__)
  const __int128 r = static_cast<__int128>(a) * b / c;
  if (r > std::numeric_limits<int64_t>::max()) return std::numeric_limits<int64_t>::max();
  if (r < std::numeric_limits<int64_t>::min()) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(r);
#else
  const long double r = static_cast<long double>(a) * b / c;
  // The threshold lies a little below 2^63 (about 9.223e18), so the cast further down stays in
  // range even where long double is no more precise than double.
  if (r >= 9.2e18L) return std::numeric_limits<int64_t>::max();
  if (r <= -9.2e18L) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(r);
#endif
}

TLogFont DefaultPlotFont() {
  TLogFont f;
  f.height = 16;
  f.width = 0;
  f.weight = 400;
  f.italic = 0;
  f.charSet = 204;
  f.outPrecision = 7;
  f.pitchAndFamily = 2;
  return f;
}

// ---- construction and data ----

TGraphicU::TGraphicU() {
  Reset(1);
  show_.fill(true);
  stepDrawing_.fill(true);
  penWidth_.fill(0);
  penStyle_.fill(0);
  legendLines_ = false;
  // The qualified name states what happens anyway: during construction no override of a derived
  // class can be reached, so a derived plot with other default colours must set them in its own
  // constructor.
  TGraphicU::SetDefaultColours();
  font_ = DefaultPlotFont();
}

TGraphicU::~TGraphicU() = default;

void TGraphicU::Clear() {
  if (!ready_) return;
  for (int i = 0; i < count_; ++i) {
    names_[i].reset();
    series_[i].reset();
  }
  ready_ = false;
  hasArea_ = false;
}

// Resets the data side only. Colours, pens, show and step flags, font, grid mode and units per
// step survive, so a plot can be refilled without being styled again.
bool TGraphicU::Reset(int count) {
  if (count < 0 || count > kPlotSlots) return false;
  Clear();
  count_ = count;
  timePerDivision_ = 0;
  timeFormat_ = PlotTimeFormat::RawNumber;
  prefix_.clear();
  // Clear does nothing on a plot that is not ready, and otherwise covers only the slots in use.
  // Names set before the first series would outlive it, so all slots are emptied here.
  for (int i = 0; i < kPlotSlots; ++i) {
    series_[i].reset();
    names_[i].reset();
  }
  dataMax_.fill(0);
  dataMin_.fill(0);
  axisMax_.fill(0);
  axisMin_.fill(0);
  begin_ = end_ = 0;
  timeLabels_ = true;
  margins_.fill(-1);
  legendOffsets_.fill(-1);
  return true;
}

// A value of -1 means not measured. The next Draw or UpdatePlotDevice then calls MeasureMargins
// again before it derives the plot rectangle.
void TGraphicU::InvalidateMargins() {
  margins_.fill(-1);
  legendOffsets_.fill(-1);
}

bool TGraphicU::MarginsMeasured() const {
  return std::all_of(margins_.begin(), margins_.end(), [](int32_t m) { return m >= 0; });
}

void TGraphicU::SortAll() {
  for (int i = 0; i < count_; ++i)
    if (series_[i]) series_[i]->SortByStart(1);
}

bool TGraphicU::SetSeries(int slot, const TYTFragmentList& series) {
  if (!SlotOk(slot)) return false;
  // The old copy goes first, so when memory runs out the slot is left empty and the whole plot not
  // ready.
  series_[slot].reset();
  try {
    auto copy = std::make_unique<TYTFragmentList>(series);  // shares every buffer
    copy->SortByStart(1);
    series_[slot] = std::move(copy);
  } catch (const std::bad_alloc&) {
    ready_ = false;
    return false;
  }
  InvalidateMargins();
  // Must precede DataRange, which refuses to work on a plot that is not ready. Its answer is
  // ignored on purpose: with no sample in the time window the slot keeps its previous bounds and
  // the series is still accepted.
  ready_ = true;
  DataRange(slot);
  return ready_;
}

bool TGraphicU::RemoveSeries(int slot) {
  if (!SlotOk(slot)) return false;
  names_[slot].reset();
  series_[slot].reset();
  InvalidateMargins();
  return true;
}

void TGraphicU::SetName(int slot, const char* text) {
  if (!SlotOk(slot) || !text) return;
  names_[slot] = std::string(text);
}

void TGraphicU::SetPrefix(std::string_view p) { prefix_ = std::string(p.substr(0, 15)); }

void TGraphicU::SetTimeRange(int64_t t1, int64_t t2) {
  if (t2 < t1) std::swap(t1, t2);
  // File times are cut to whole milliseconds of 10000 ticks, so 123456789 becomes 123450000. The
  // time format therefore has to be set before the range.
  if (timeFormat_ == PlotTimeFormat::FileTime) {
    t1 = t1 / kFileTimeTicksPerMs * kFileTimeTicksPerMs;
    t2 = t2 / kFileTimeTicksPerMs * kFileTimeTicksPerMs;
  }
  begin_ = t1;
  end_ = t2;
  SortAll();
}

const TYTFragmentList* TGraphicU::Series(int slot) const {
  return SlotOk(slot) ? series_[slot].get() : nullptr;
}

const std::string* TGraphicU::Name(int slot) const {
  return HasName(slot) ? &*names_[slot] : nullptr;
}

void TGraphicU::SetDataBounds(int slot, float max, float min) {
  if (!SlotOk(slot)) return;
  dataMax_[slot] = max;
  dataMin_[slot] = min;
}

void TGraphicU::SetAxisBounds(int slot, float max, float min) {
  if (!SlotOk(slot)) return;
  axisMax_[slot] = max;
  axisMin_[slot] = min;
}

void TGraphicU::SetUnitsPerStep(int slot, float v) {
  if (SlotOk(slot)) unitsPerStep_[slot] = v;
}
void TGraphicU::SetShow(int slot, bool on) {
  if (SlotIndexOk(slot)) show_[slot] = on;
}
void TGraphicU::SetStepDrawing(int slot, bool on) {
  if (SlotIndexOk(slot)) stepDrawing_[slot] = on;
}
void TGraphicU::SetCurveColour(int slot, Colour c) {
  if (SlotIndexOk(slot)) curveColour_[slot] = c;
}
void TGraphicU::SetPenWidth(int slot, int32_t w) {
  if (SlotIndexOk(slot)) penWidth_[slot] = w;
}
void TGraphicU::SetPenStyle(int slot, int32_t style) {
  if (SlotIndexOk(slot)) penStyle_[slot] = style;
}

void TGraphicU::SetDefaultColours() {
  for (int i = 0; i < kPlotSlots; ++i) curveColour_[i] = i < 15 ? kDefaultCurveColours[i] : 0;
  gridColour_ = Rgb(32, 32, 32);
  axisColour_ = Rgb(224, 224, 224);
  backgroundColour_ = Rgb(0, 0, 0);
  secondAxisColour_ = Rgb(224, 224, 224);
}

// The order of steps matters. Reset comes first because it wipes the time window and format;
// begin_ and end_ come before the series because SetSeries computes bounds from them; the bounds
// come last to replace those computed ones. Assigning a plot to itself must return at once, since
// Reset would empty the source.
void TGraphicU::Assign(const TGraphicU& other) {
  if (&other == this) return;
  Reset(other.count_);
  timeFormat_ = other.timeFormat_;
  prefix_ = other.prefix_;
  timePerDivision_ = other.timePerDivision_;
  show_ = other.show_;
  stepDrawing_ = other.stepDrawing_;
  curveColour_ = other.curveColour_;
  gridColour_ = other.gridColour_;
  axisColour_ = other.axisColour_;
  backgroundColour_ = other.backgroundColour_;
  secondAxisColour_ = other.secondAxisColour_;
  penWidth_ = other.penWidth_;
  penStyle_ = other.penStyle_;
  legendLines_ = other.legendLines_;
  timeLabels_ = other.timeLabels_;
  font_ = other.font_;
  gridMode_ = other.gridMode_;
  unitsPerStep_ = other.unitsPerStep_;
  begin_ = other.begin_;
  end_ = other.end_;
  for (int i = 0; i < count_; ++i) {
    if (other.names_[i]) names_[i] = other.names_[i];
    if (other.series_[i] && !SetSeries(i, *other.series_[i])) return;
  }
  // The bounds the other plot was given (configured or automatic) carry over,
  // so a printed copy shows the same scales as the window.
  dataMax_ = other.dataMax_;
  dataMin_ = other.dataMin_;
  axisMax_ = other.axisMax_;
  axisMin_ = other.axisMin_;
}

// ---- lookups ----

bool TGraphicU::ValueAt(int slot, int64_t t, float& value) const {
  if (!ready_ || !HasSeries(slot)) return false;
  const TYTFragmentList& list = *series_[slot];
  for (int32_t i = 0; i < list.ValidCount(); ++i) {
    const TYTFragment& f = list[i];
    // The last sample holds for one full period: 5 samples from 1000 with period 100 cover 1000 to
    // 1499. Where fragments overlap, the earlier one in the list wins.
    if (!Usable(f) || t < f.start || t >= CoverEnd(f)) continue;
    const int64_t idx = (t - f.start) / f.period;
    value = static_cast<float>(f.ValueAt(static_cast<int32_t>(idx)));
    return true;
  }
  return false;
}

bool TGraphicU::NeighbourSampleTimes(int slot, int64_t t, bool nearest, int64_t& before,
                                     int64_t& after) const {
  if (!ready_ || !HasSeries(slot)) return false;
  const TYTFragmentList& list = *series_[slot];
  const int32_t n = list.ValidCount();
  for (int32_t i = 0; i < n; ++i) {
    const TYTFragment& f = list[i];
    if (!Usable(f)) continue;
    const int64_t last = f.LastTime();
    if (f.start <= t && t <= last) {
      // With start 1000, period 100 and t = 1250, k is 2, so before is 1200 and after 1300. The
      // later time cannot pass the last sample, because t is at most last and last lies on the
      // same grid.
      const int64_t k = (t - f.start) / f.period;
      before = f.start + k * f.period;
      after = before == t ? t : before + f.period;
      return true;
    }
    // The next usable fragment, if any.
    int32_t j = i + 1;
    while (j < n && !Usable(list[j])) ++j;
    if (j >= n) {
      if (t > last && t - last <= f.period) {
        before = after = last;
        return true;
      }
      continue;
    }
    const int64_t next = list[j].start;
    // Both comparisons are strict: t equal to last was handled above, and t equal to next is left
    // to a later round, where that fragment spans it. A time before the first fragment matches
    // nothing and ends as not found.
    if (last < t && t < next) {
      if (nearest) {
        before = after = (t - last <= next - t) ? last : next;
      } else {
        before = last;
        after = next;
      }
      return true;
    }
  }
  return false;
}

bool TGraphicU::DataRange(int slot, float& max, float& min) {
  if (!ready_ || !HasSeries(slot)) return false;
  const TYTFragmentList& list = *series_[slot];
  if (list.ValidCount() == 0) return false;
  double mx = kNaN, mn = kNaN;
  for (int32_t i = 0; i < list.ValidCount(); ++i) {
    const TYTFragment& f = list[i];
    if (!Usable(f)) continue;
    // Samples with begin <= t < end.
    const int64_t a = std::clamp<int64_t>(CeilDiv(begin_ - f.start, f.period), 0, f.Count());
    // Rounding both bounds up gives a half-open index range. With start 1000, period 100 and a
    // window from 1050 to 1300, a is 1 and b is 3, which takes the samples at 1100 and 1200 but
    // not the one at 1300.
    const int64_t b = std::clamp<int64_t>(CeilDiv(end_ - f.start, f.period), 0, f.Count());
    if (a >= b) continue;
    if (useSummary_) {
      f.RangeMinMax(static_cast<int32_t>(a), static_cast<int32_t>(b), mx, mn);
    } else {
      f.ScanMinMax(static_cast<int32_t>(a), static_cast<int32_t>(b), mx, mn);
    }
  }
  // Leaves before any bound is written, so a window without usable samples keeps the old scales.
  if (std::isnan(mx)) return false;
  dataMax_[slot] = static_cast<float>(mx);
  dataMin_[slot] = static_cast<float>(mn);
  // Data from 1.7 to 3.2 gets an axis from 1 to 4. A constant whole value gives equal axis bounds,
  // a case ValuePosition handles without dividing.
  axisMax_[slot] = static_cast<float>(std::ceil(mx));
  axisMin_[slot] = static_cast<float>(std::floor(mn));
  max = dataMax_[slot];
  min = dataMin_[slot];
  return true;
}

bool TGraphicU::DataRange(int slot) {
  float mx, mn;
  return DataRange(slot, mx, mn);
}

// Starts from the data bounds of the slot, so DataRange or SetDataBounds must have run before.
void TGraphicU::FitValueAxis(int slot, bool divided, int32_t stepExtent, int32_t extent) {
  if (!SlotOk(slot)) return;
  double amin, amax;
  if (divided) {
    amin = dataMin_[slot];
    amax = dataMax_[slot];
    // A slightly negative minimum is treated as zero when the data reaches above 5: -0.1 to 12
    // gives a starting axis of 0 to 12.
    if (amax > 5.0 && dataMin_[slot] > -0.2 && dataMin_[slot] < 0.0) amin = 0;
  } else {
    amin = dataMin_[slot];
    const double ups = unitsPerStep_[slot];
    // Whole grid steps along the axis; the factor 10 matches the step's x10 scale. An extent of
    // 1000 with stepExtent 1000 is 10 steps, and at 2 units per step the axis spans 20. If not
    // even one step fits, the fraction is used instead: an extent of 50 spans 1.
    const int64_t n = stepExtent > 0 ? static_cast<int64_t>(extent) * 10 / stepExtent : 0;
    if (n >= 1) {
      amax = static_cast<double>(n) * ups;
    } else {
      amax = stepExtent > 0 ? extent * ups * 10 / stepExtent : 0.0;
    }
    amax += amin;
  }
  axisMin_[slot] = static_cast<float>(amin);
  axisMax_[slot] = static_cast<float>(amax);

  // Move the window by whole spans until it holds the value at the begin.
  float v;
  if (!ValueAt(slot, begin_, v)) return;
  float lo = axisMin_[slot], hi = axisMax_[slot];
  const float span = hi - lo;
  // Written as a negation so that a NaN span is caught too. Without a positive span the loops
  // below would never end.
  if (!(span > 0) || !std::isfinite(span) || !std::isfinite(v)) return;
  // Step by step as a chart recorder would; far away values jump directly.
  const double spans = v < lo ? (lo - v) / span : (v > hi ? (v - hi) / span : 0.0);
  // Moving by whole spans keeps the grid values aligned. For an axis of 0 to 10, v = 25 steps to
  // 20 to 30. For v = 20005 the distance is 1999.5 spans, so one jump of 2000 gives 20000 to 20010
  // and spares the long loop.
  if (spans > 1000) {
    const double k = v < lo ? -std::ceil(spans) : std::ceil(spans);
    lo = static_cast<float>(lo + k * span);
    hi = static_cast<float>(hi + k * span);
  } else if (v < lo) {
    while (v < lo) {
      lo -= span;
      hi -= span;
    }
  } else {
    while (v > hi) {
      lo += span;
      hi += span;
    }
  }
  axisMin_[slot] = lo;
  axisMax_[slot] = hi;
}

void TGraphicU::ShiftSeriesStart(int slot, int64_t t) {
  if (!HasSeries(slot)) return;
  TYTFragmentList& list = *series_[slot];
  if (list.ValidCount() == 0) return;
  // One common shift keeps the gaps and the order of the fragments: starts 1000 and 5000 with t =
  // 0 become 0 and 4000.
  const int64_t delta = t - list[0].start;
  for (int32_t i = 0; i < list.Count(); ++i) list[i].start += delta;
}

std::string TGraphicU::FormatTime(int64_t t) const {
  switch (timeFormat_) {
    case PlotTimeFormat::RawNumber: return prefix_ + std::to_string(t);
    // Adding 500 rounds to the nearest second: 1499 ms shows as 1 s, 1500 ms as 2 s.
    case PlotTimeFormat::Duration: return DurationText((t + 500) / 1000, false);
    case PlotTimeFormat::Clock: return ClockText((t + 500) / 1000);
    case PlotTimeFormat::FileTime: {
      const CivilTime c = FromFileTimeMs(FloorDiv(t, kFileTimeTicksPerMs));
      return Format("%02d/%02d--%02d:%02d:%02d", c.day, c.month, c.hour, c.minute, c.second);
    }
    default: return std::string();
  }
}

int32_t TGraphicU::ValuePosition(double v, double axisMin, double axisMax, int32_t nearEnd,
                                 int32_t farEnd) {
  // Tested first, so a value above the max goes to the far end even when both bounds are equal.
  // NaN fails this comparison and is caught on the next line.
  if (v > axisMax) return farEnd;
  if (v < axisMin || axisMax == axisMin || std::isnan(v)) return nearEnd;
  // On an axis of 0 to 10 from 100 to 300, v = 2.5 lands at 150. The ends may be reversed: from
  // 300 to 100 it lands at 250.
  const double p = (v - axisMin) * (static_cast<double>(farEnd) - nearEnd) / (axisMax - axisMin);
  return nearEnd + static_cast<int32_t>(std::trunc(p));
}

// ---- frame ----

TLogFont TGraphicU::CreatePlotFont(int32_t width, int32_t height) const {
  TLogFont f = font_;
  // Integer arithmetic: the default height of 16 becomes 45. Areas narrower than 1000 units (100
  // mm) get a lighter weight below.
  f.height = font_.height * 720 / 254;
  f.escapement = 0;
  f.orientation = 0;
  f.weight = width < 1000 ? 200 : 400;
  return f;
}

int64_t TGraphicU::FixedScaleEnd(int32_t extent, int64_t begin) const {
  if (timePerDivision_ <= 0) return end_;
  int64_t hundredths;
  if (gridMode_ < 0) {
    // Divisions are counted in hundredths so that a partial cell still counts. A negative grid
    // mode is the cell size in units: mode -50 over an extent of 1000 gives 2000, which is 20
    // divisions. Otherwise the mode is the number of divisions, with 0 standing for 10.
    hundredths = static_cast<int64_t>(extent) * 100 / -static_cast<int64_t>(gridMode_);
  } else {
    hundredths = static_cast<int64_t>(gridMode_ == 0 ? 10 : gridMode_) * 100;
  }
  int64_t perDivision = timePerDivision_;
  if (timeFormat_ == PlotTimeFormat::FileTime) perDivision *= kFileTimeTicksPerMs;
  return begin + MulDiv64(perDivision, hundredths, 100);
}

GRect TGraphicU::PlotFromArea(const GRect& a) const {
  GRect p{a.left + margins_[kMarginLeft], a.top - margins_[kMarginTop],
          a.right - margins_[kMarginRight], a.bottom + margins_[kMarginBottom]};
  // In cell mode the plot shrinks to whole cells with its left and top edges fixed: cells of 50
  // between 100 and 730 leave the right edge at 700. A plot smaller than one cell keeps its size,
  // since it would otherwise vanish.
  if (gridMode_ < 0) {
    const int64_t c = -static_cast<int64_t>(gridMode_);
    const int64_t w = c * FloorDiv(static_cast<int64_t>(p.right) - p.left, c);
    if (w != 0) p.right = ClampToInt32(p.left + w);
    const int64_t h = c * FloorDiv(static_cast<int64_t>(p.top) - p.bottom, c);
    if (h != 0) p.bottom = ClampToInt32(p.top - h);
  }
  return p;
}

void TGraphicU::DrawInRect(GraphSurface& s, const GRect& rect) {
  GRect device = rect;
  // The area is stored in device pixels because Draw switches to its own mapping, in which the
  // caller's logical units would mean something else.
  if (s.Mapping() != SurfaceMapping::Pixels) device = s.LogicalToDevice(rect);
  area_ = device;
  hasArea_ = true;
  InvalidateMargins();
  Draw(s);
}

void TGraphicU::DrawFailed() {
  if (notifier_) notifier_->Beep(BeepKind::Error);
}

void TGraphicU::Draw(GraphSurface& s) {
  if (!ready_ || !hasArea_) return;
  // Everything after this runs inside the try block, so the surface state is restored even when a
  // drawing step throws; the failure only sounds the notifier and does not reach the caller.
  if (!s.SaveState()) return;
  try {
    s.SetMapping(SurfaceMapping::Metric);
    const GRect a = s.DeviceToLogical(area_);
    areaUnits_ = a;
    // Background.
    const GPoint corners[4] = {{a.left, a.top}, {a.right, a.top}, {a.right, a.bottom}, {a.left, a.bottom}};
    s.SetSolidBrush(backgroundColour_);
    s.SetNullPen();
    s.Polygon(corners, 4);

    s.SetFont(CreatePlotFont(a.right - a.left + 1, a.top - a.bottom + 1));
    // The plot font must already be selected, since the margins are measured with it, and
    // PlotFromArea needs the measured values.
    if (!MarginsMeasured()) MeasureMargins(s);

    const GRect plot = PlotFromArea(a);
    plotUnits_ = plot;
    plotDevice_ = s.LogicalToDevice(plot);
    // Has to follow the plot rectangle, whose size a fixed scale depends on, and precede the
    // labels and curves.
    ApplyFixedTimeScale(plot);

    // Frame; its pen stays for whatever selects no pen of its own.
    auto framePen = [&] { s.SetPen(kPenSolid, 0, axisColour_); };
    framePen();
    s.SetNullBrush();
    const GPoint frame[4] = {{plot.left, plot.top}, {plot.right, plot.top},
                             {plot.right, plot.bottom}, {plot.left, plot.bottom}};
    s.Polygon(frame, 4);

    // Grid steps, x10 for precision.
    int64_t d = gridMode_ == 0 ? 10 : gridMode_;
    int64_t stepX, stepY;
    if (d < 0) {
      stepX = stepY = -d * 10;
    } else {
      stepX = (static_cast<int64_t>(plot.right) - plot.left) * 10 / d;
      stepY = (static_cast<int64_t>(plot.top) - plot.bottom) * 10 / d;
    }
    const int32_t sx = ClampToInt32(stepX), sy = ClampToInt32(stepY);

    s.SetBackground(true, backgroundColour_);
    if (gridMode_ != 0) {
      s.SetPen(kPenDot, 0, gridColour_);
      DrawGrid(s, sx, plot, sy);
      framePen();
    }
    if (timeLabels_) {
      s.SetPen(kPenSolid, 0, secondAxisColour_);
      DrawTimeLabels(s, sx, plot, sy);
      framePen();
    }
    DrawValueAxes(s, sx, plot, sy);
    for (int i = 0; i < count_; ++i) {
      if (!show_[i]) continue;
      s.SetPen(penStyle_[i], penWidth_[i], curveColour_[i]);
      DrawCurve(s, plot, i);
      framePen();
    }
  } catch (...) {
    DrawFailed();
  }
  s.RestoreState();
}

void TGraphicU::DrawGrid(GraphSurface& s, int32_t stepX, const GRect& plot, int32_t stepY) {
  // One counter serves both directions, and the loop ends once neither line falls inside. A step
  // of zero or less counts as outside, which guarantees the end. The strict comparisons leave the
  // frame edges undrawn.
  for (int64_t k = 1;; ++k) {
    const int64_t x = plot.left + stepX * k / 10;
    const int64_t y = plot.bottom + stepY * k / 10;
    const bool xIn = stepX > 0 && x < plot.right;
    const bool yIn = stepY > 0 && y < plot.top;
    if (!xIn && !yIn) break;
    if (xIn) s.Line(static_cast<int32_t>(x), plot.top, static_cast<int32_t>(x), plot.bottom);
    if (yIn) s.Line(plot.left, static_cast<int32_t>(y), plot.right, static_cast<int32_t>(y));
  }
}

// Repeats the measuring part of Draw without painting, so the pixel rectangle can be asked for
// between drawings. It uses area_, which the caller must know to be set.
bool TGraphicU::UpdatePlotDevice(GraphSurface& s) {
  if (!s.SaveState()) return false;
  s.SetMapping(SurfaceMapping::Metric);
  const GRect a = s.DeviceToLogical(area_);
  areaUnits_ = a;
  if (!MarginsMeasured()) {
    s.SetFont(CreatePlotFont(a.right - a.left + 1, a.top - a.bottom + 1));
    MeasureMargins(s);
  }
  plotUnits_ = PlotFromArea(a);
  plotDevice_ = s.LogicalToDevice(plotUnits_);
  s.RestoreState();
  return true;
}

bool TGraphicU::GetMarginsDevice(GraphSurface& s, int32_t& horizontal, int32_t& vertical) {
  if (!ready_ || !MarginsMeasured()) return false;
  if (!s.SaveState()) return false;
  s.SetMapping(SurfaceMapping::Metric);
  GPoint p[2] = {{0, 0},
                 {margins_[kMarginLeft] + margins_[kMarginRight],
                  margins_[kMarginTop] + margins_[kMarginBottom]}};
  s.LogicalToDevice(p, 2);
  s.RestoreState();
  // Subtracting the converted origin removes any offset of the mapping, and the absolute value
  // removes the sign of the upward y axis.
  horizontal = std::abs(p[1].x - p[0].x);
  vertical = std::abs(p[1].y - p[0].y);
  return true;
}

bool TGraphicU::GetPlotRectDevice(GraphSurface& s, GRect& rect) {
  if (!ready_ || !hasArea_) return false;
  if (!UpdatePlotDevice(s)) return false;
  rect = plotDevice_;
  return true;
}

// These base versions report failure and leave the output arguments untouched; the answers depend
// on the direction of the time axis.
bool TGraphicU::PointToSample(int, int32_t, int64_t&, float&) const { return false; }
bool TGraphicU::SampleToPoint(int, double, int64_t, int32_t&, int32_t&) const { return false; }
bool TGraphicU::DrawCursorLine(GraphSurface&, int32_t, bool, int32_t, int64_t&) { return false; }
bool TGraphicU::DrawSelectionBand(GraphSurface&, int32_t, bool, int32_t, int32_t, int32_t,
                                  int64_t&, int64_t&) {
  return false;
}

// ---- curve window ----

bool TGraphicU::OpenCurveWindow(int slot, CurveWindow& w) const {
  if (!HasSeries(slot)) return false;
  const TYTFragmentList& list = *series_[slot];
  const int32_t n = list.ValidCount();
  int32_t first = -1, last = -1;
  for (int32_t i = 0; i < n; ++i) {
    if (!Usable(list[i])) continue;
    if (first < 0) first = i;
    last = i;
  }
  if (first < 0) return false;
  const int64_t F = list[first].start;
  const int64_t G = list[last].LastTime();
  if (G < F || G < begin_ || end_ < F) return false;
  const int64_t start = std::max(begin_, F);
  const int64_t stop = std::min(end_, G);

  // The fragment holding the start, or the first after the gap it falls in.
  int32_t fi = -1;
  for (int32_t i = first; i <= last; ++i)
    if (Usable(list[i]) && list[i].LastTime() >= start) {
      fi = i;
      break;
    }
  // The last fragment that begins by the stop.
  int32_t li = -1;
  for (int32_t i = last; i >= first; --i)
    if (Usable(list[i]) && list[i].start <= stop) {
      li = i;
      break;
    }
  // A window lying wholly in a gap crosses the two indices. With fragments over 0 to 100 and 500
  // to 600 and a window of 200 to 300, fi is 1 and li is 0, so there is nothing to draw.
  if (fi < 0 || li < fi) return false;

  w.list = &list;
  w.fi = fi;
  w.lastFi = li;
  w.stop = stop;
  const TYTFragment& f = list[fi];
  w.period = f.period;
  // Rounds down, so the first sample may lie just before the window: start 1000, period 100 and a
  // begin of 1250 give index 2 at time 1200. When the window begins in a gap, reading starts at
  // sample 0.
  w.idx = f.start <= start ? static_cast<int32_t>((start - f.start) / f.period) : 0;
  w.time = f.TimeAt(w.idx);
  // The sample at the stop itself is included, unlike in DataRange: a stop of 1400 or 1420 gives 4
  // + 1 = 5, so samples 0 to 4 are read.
  w.endIdx = static_cast<int32_t>(
      std::clamp<int64_t>(FloorDiv(stop - f.start, f.period) + 1, 0, f.Count()));
  return true;
}

bool TGraphicU::NextCurveFragment(CurveWindow& w) const {
  const TYTFragmentList& list = *w.list;
  for (int32_t i = w.fi + 1; i <= w.lastFi; ++i) {
    const TYTFragment& f = list[i];
    if (!Usable(f)) continue;
    w.fi = i;
    w.period = f.period;
    w.idx = 0;
    w.time = f.start;
    w.endIdx = static_cast<int32_t>(
        std::clamp<int64_t>(FloorDiv(w.stop - f.start, f.period) + 1, 0, f.Count()));
    return true;
  }
  // Leaves the window used up, so that both Exhausted and Finished hold from here on.
  w.fi = w.lastFi;
  w.idx = w.endIdx;
  return false;
}

int32_t TGraphicU::TakeSamples(CurveWindow& w, int64_t limit, double& mx, double& mn) const {
  if (w.idx >= w.endIdx || w.time >= limit) return 0;
  const TYTFragment& f = w.Frag();
  // From time 1200 with period 100 and a limit of 1450, the ceiling of 2.5 takes 3 samples, at
  // 1200, 1300 and 1400. As time is below the limit here, at least one sample is taken and a
  // caller's loop advances.
  const int64_t j = std::min<int64_t>(w.endIdx, w.idx + CeilDiv(limit - w.time, w.period));
  const int32_t first = w.idx, stop = static_cast<int32_t>(j);
#if defined(__GNUC__)
  // The next column ends about as far on: its samples there, which the
  // summary cannot answer, are fetched while this column is reduced.
  const int64_t ahead = static_cast<int64_t>(stop) + (stop - first);
  // Only worthwhile for long stretches. The bound on ahead keeps the address within the fragment's
  // samples: a stretch from 1000 to 1600 looks at sample 2200. The prefetch is a hint and changes
  // no result.
  if (useSummary_ && stop - first > 256 && ahead < f.Count()) {
    const uint8_t* at = f.Buffer() + ahead * SampleSize(f.Type());
    __builtin_prefetch(at - 128);
    __builtin_prefetch(at - 64);
    __builtin_prefetch(at);
    __builtin_prefetch(at + 64);
  }
#endif
  if (useSummary_) {
    f.RangeMinMax(first, stop, mx, mn);
  } else {
    f.ScanMinMax(first, stop, mx, mn);
  }
  w.idx = stop;
  w.time = f.TimeAt(stop);
  return stop - first;
}

}  // namespace qv
