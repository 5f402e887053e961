/*
 * Carries a data file from the command line's options to computed channels with depth.
 * LoadSettings comes first, because it creates the settings and the workstation that the other
 * steps use. Prepare then opens the file, computes everything and adds depth, while PrepareFor
 * builds the depth first so that the caller can choose the calculation's scope from it. Depth
 * comes from a log, a generated line or both in turn, and a shift is applied last. The remaining
 * methods read the time limits and the descent and ascent intervals from the resulting channels.
 */
#include "cli/session.h"

#include <algorithm>
#include <cstdio>

#include "depth/depth_channels.h"
#include "depth/depth_log.h"
#include "data/channel_computation.h"
#include "workstation/graph_depth.h"

namespace qv::cli {

// Each entry holds the name, the placeholder of its value and the help text; an empty placeholder
// marks a plain flag. CommonSettings::From looks the options up by the same names, so a renamed
// option has to change in both places.
std::vector<OptionSpec> CommonOptions() {
  return {
      {"--rez-dir", "DIR", "каталог файлов калибровки (вместо \"RezFiles\" настроек)"},
      {"--depth", "LOG", "импортировать файл глубин: каналы глубины, меток и скорости"},
      {"--depth-shift", "SECONDS", "сдвиг каналов глубины, меток и скорости по времени, целое число секунд"},
      {"--depth-line", "T1=D1,T2=D2[@STEP]",
       "генератор глубины: прямая от D1 м в T1 с до D2 м в T2 с от начала графика, шаг 0.25 (по умолчанию), 1, 5 "
       "или 30 с"},
      {"--raw-codes", "", "не вычислять значения по каналам (коды)"},
      {"--no-time", "", "не учитывать время прибора при разделении"},
  };
}

// Splits the text without converting the numbers: "0=0,100=80@1" gives times "0" and "100", depths
// "0" and "80" and step "1". Without "@" the step keeps the default of DepthLine.
DepthLine ParseDepthLine(const std::string& text) {
  const auto bad = [&] { return UsageError("--depth-line: нужно T1=D1,T2=D2[@STEP], а не " + text); };
  DepthLine line;
  std::string points = text;
  if (const size_t at = text.find('@'); at != std::string::npos) {
    points = text.substr(0, at);
    line.step = text.substr(at + 1);
    // The step is compared as text, so "1.0" is refused although it equals 1.
    if (line.step != "0.25" && line.step != "1" && line.step != "5" && line.step != "30")
      throw UsageError("--depth-line: шаг по времени 0.25, 1, 5 или 30 с, а не " + line.step);
  }
  const size_t comma = points.find(',');
  if (comma == std::string::npos) throw bad();
  const auto point = [&](const std::string& p, std::string& t, std::string& d) {
    const size_t eq = p.find('=');
    // Refuses a point with no "=", with nothing before it or with nothing after it.
    if (eq == std::string::npos || eq == 0 || eq + 1 == p.size()) throw bad();
    t = p.substr(0, eq);
    d = p.substr(eq + 1);
  };
  point(points.substr(0, comma), line.time1, line.depth1);
  point(points.substr(comma + 1), line.time2, line.depth2);
  return line;
}

CommonSettings CommonSettings::From(const ParsedArgs& args) {
  CommonSettings c;
  c.rezDir = args.Value("--rez-dir");
  c.depthLog = args.Value("--depth");
  if (auto shift = args.Value("--depth-shift")) {
    // An absent shift and a shift of 0 stay distinct: the optional is empty only when the option
    // was not given, as text that is not an integer throws.
    c.depthShiftS = ParseInteger(*shift);
    if (!c.depthShiftS) throw UsageError("--depth-shift: нужно целое число секунд, а не " + *shift);
  }
  if (auto line = args.Value("--depth-line")) c.depthLine = ParseDepthLine(*line);
  c.rawCodes = args.Has("--raw-codes");
  c.noTime = args.Has("--no-time");
  return c;
}

Session::Session() = default;
Session::~Session() = default;

void Session::LoadSettings() {
  const StartupContext ctx = StartupContext::Current();
  store = CreateRegistryStore(ctx.env);
  params = ReadSettings(*store, ctx, console.notifier);
  // When no settings come back, a default set takes their place, so params is not null from here
  // on.
  if (!params) params = std::make_unique<CXQVLparams>();
  ws = std::make_unique<Workstation>(*params, console.Bundle());
}

// Options only add to the stored settings: a missing flag does not switch off RawCodes or NoTime
// that the settings turned on.
void Session::Apply(const CommonSettings& common) {
  if (common.rezDir) params->RezDir = *common.rezDir;
  if (common.rawCodes) params->RawCodes = true;
  if (common.noTime) params->NoTime = true;
}

bool Session::Open(const std::string& path) {
  const bool ok = ws->OpenDataFile(path);
  // The status line is finished on success and on failure alike, before the caller prints anything
  // else.
  console.status.Finish();
  return ok;
}

bool Session::Calculate() {
  if (!ws->HasProcessableData()) {
    PrintError("В файле " + ws->data.DataFileName + " нет данных прибора для обработки");
    return false;
  }
  const bool ok = ws->Calculate();
  console.status.Finish();
  return ok;
}

bool Session::AddDepth(const std::string& path) {
  DepthLoadOptions options;
  options.dump = params->DepthDump;
  if (!ws->depthLog.LoadFromFile(path, console.notifier, options)) {
    // What the depth import says after the load's own box.
    console.notifier.Show("Ошибка", "Не удалось правильно импортировать информацию о глубине из файла:\n" + path,
                          MsgIcon::Error);
    return false;
  }
  // The depth channels begin at the log's start on the graph's time axis.
  BuildGraphDepthChannels(*ws, depthOffset_);
  // A log can load and still leave no depth channel; the method returns true then, and hasDepth_
  // records the difference.
  hasDepth_ = ws->channels[kPosDepth] != nullptr;
  return true;
}

bool Session::GenerateDepthLine(const DepthLine& line) {
  GeneratorRequest rq;
  // Not in date form, so the two times of the line are taken relative to the graph's start, set
  // just below.
  rq.dateFormat = false;
  rq.graphStartMs = GraphStartMs(*ws);
  rq.point1 = {"", "", "0", "0", line.time1, line.depth1};
  rq.point2 = {"", "", "0", "0", line.time2, line.depth2};
  rq.step = line.step;
  if (!GenerateGraphDepth(*ws, rq, depthOffset_)) return false;
  hasDepth_ = true;
  return true;
}

void Session::ShiftDepth(int64_t shiftMs) {
  // Every channel's first fragment is to start here. With a reference of 1000 ms, a shift of 2000
  // and a first fragment at 1500, the channel moves by 1500; a later fragment at 9500 goes to
  // 11000, so the gaps inside a channel are kept.
  const int64_t start = DepthReference() + shiftMs;
  for (int pos : {kPosSpeed, kPosDepth, kPosMagneticMarks}) {
    TChanel* ch = ws->channels[static_cast<size_t>(pos)].get();
    if (ch == nullptr || ch->series.ValidCount() == 0) continue;
    const int64_t delta = start - ch->series[0].start;
    // Runs over Count, not ValidCount, so fragments outside the valid range move along with the
    // rest.
    for (int32_t i = 0; i < ch->series.Count(); ++i) ch->series[i].start += delta;
  }
}

// Depth is added after the calculation because calculating rebuilds the depth channel's position.
// The first step that fails ends the sequence.
bool Session::Prepare(const std::string& path, const CommonSettings& common) {
  Apply(common);
  if (!Open(path)) return false;
  if (!Calculate()) return false;
  if (common.depthLog && !AddDepth(*common.depthLog)) return false;
  return DepthOptions(common);
}

bool Session::PrepareFor(const std::string& path, const CommonSettings& common,
                         const std::function<CalculationScope()>& scopeOf) {
  Apply(common);
  if (!Open(path)) return false;
  if (!ws->HasProcessableData()) {
    PrintError("В файле " + ws->data.DataFileName + " нет данных прибора для обработки");
    return false;
  }
  // The depth as the options make it, before the interval is chosen from it.
  if (common.depthLog && !AddDepth(*common.depthLog)) return false;
  if (!DepthOptions(common)) return false;
  // Called only now, when the depth channel is in place, so that the callback can use methods such
  // as DescentInterval.
  const CalculationScope scope = scopeOf();
  // The calculation rebuilds the depth channel's position too: it is kept
  // aside meanwhile.
  std::unique_ptr<TChanel> depth = std::move(ws->channels[kPosDepth]);
  const bool ok = ws->Calculate(scope);
  console.status.Finish();
  // Put back whether or not the calculation succeeded, replacing whatever it left at this
  // position.
  ws->channels[kPosDepth] = std::move(depth);
  return ok;
}

bool Session::DepthOptions(const CommonSettings& common) {
  // The line comes before the shift, so the shift also moves a generated line. The shift is given
  // in seconds and applied in milliseconds.
  if (common.depthLine && !GenerateDepthLine(*common.depthLine)) return false;
  if (common.depthShiftS) ShiftDepth(*common.depthShiftS * 1000);
  return true;
}

int64_t Session::RecordEnd() const {
  bool any = false;
  int64_t end = 0;
  for (const auto& slot : ws->raw.slots)
    if (slot)
      for (const auto& f : slot->fragments) {
        // The first fragment sets the end without a comparison, so times below zero are handled
        // too. With no fragments the result is 0.
        end = any ? std::max(end, f.End()) : f.End();
        any = true;
      }
  return end;
}

int64_t Session::DepthReference() const { return DepthReferenceOf(ws->channels, depthOffset_); }

bool Session::DepthSpan(int64_t& first, int64_t& last) const {
  const TChanel* ch = ws->channels[kPosDepth].get();
  if (ch == nullptr || ch->series.ValidCount() == 0) return false;
  bool any = false;
  for (int32_t i = 0; i < ch->series.ValidCount(); ++i) {
    const TYTFragment& f = ch->series[i];
    // Empty fragments have no samples and must not widen the span. If all are empty the method
    // returns false and leaves first and last unchanged.
    if (f.Count() == 0) continue;
    if (!any || f.start < first) first = f.start;
    if (!any || f.LastTime() > last) last = f.LastTime();
    any = true;
  }
  return any;
}

namespace {
// The depth channel's first and last sample times and the first and last
// times of its deepest value.
struct DepthLegs {
  int64_t first = 0, deepFirst = 0, deepLast = 0, last = 0;
};
// Finds all four times in one pass. Depths 0, 50, 80, 80, 30 at times 0, 10, 20, 30, 40 give first
// 0, deepFirst 20, deepLast 30 and last 40. Returns false when there is no channel or no sample.
bool FindDepthLegs(const TChanel* ch, DepthLegs& legs) {
  if (ch == nullptr) return false;
  bool any = false;
  double deepest = 0;
  for (int32_t i = 0; i < ch->series.ValidCount(); ++i) {
    const TYTFragment& f = ch->series[i];
    for (int32_t k = 0; k < f.Count(); ++k) {
      const double d = f.ValueAt(k);
      const int64_t t = f.TimeAt(k);
      if (!any || t < legs.first) legs.first = t;
      if (!any || t > legs.last) legs.last = t;
      if (!any || d > deepest) {
        // A deeper sample starts the bottom anew, dropping the times of the earlier maximum; an
        // exactly equal one only widens it.
        deepest = d;
        legs.deepFirst = legs.deepLast = t;
      } else if (d == deepest) {
        legs.deepFirst = std::min(legs.deepFirst, t);
        legs.deepLast = std::max(legs.deepLast, t);
      }
      any = true;
    }
  }
  return any;
}
}  // namespace

bool Session::DescentInterval(int64_t& from, int64_t& to) const {
  DepthLegs legs;
  if (!FindDepthLegs(ws->channels[kPosDepth].get(), legs)) return false;
  from = legs.first;
  // One past the first deepest sample, so the rest of the stay at the bottom is left out. In the
  // example of FindDepthLegs the descent runs from 0 to 21.
  to = legs.deepFirst + 1;
  return true;
}

bool Session::AscentInterval(int64_t& from, int64_t& to) const {
  DepthLegs legs;
  if (!FindDepthLegs(ws->channels[kPosDepth].get(), legs)) return false;
  // Starts at the last deepest sample, so a stop at the bottom belongs to neither leg: the same
  // example gives 30 to 41.
  from = legs.deepLast;
  to = legs.last + 1;
  return true;
}

// The pointers are borrowed from the workstation, with null for an empty position. They must not
// be kept across a step that replaces channels, such as a new calculation.
std::array<const TChanel*, kChannelCount> Session::Channels() const {
  std::array<const TChanel*, kChannelCount> out{};
  for (int i = 0; i < kChannelCount; ++i) out[i] = ws->channels[i].get();
  return out;
}

}  // namespace qv::cli
