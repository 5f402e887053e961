/*
 * Turns a prepared session into a table file, a LAS file or a page of graph tracks. Each function
 * takes its channels and settings from the session and an interval from the caller. WriteLas also
 * writes the requested choices back into the session's settings, so they stay in force for later
 * exports from that session. The table and LAS writers finish the progress line before returning,
 * so later output starts on a fresh one.
 */
#include "cli/outputs.h"
#include "cli/paths.h"

#include <cmath>
#include <filesystem>

#include "data/channel_computation.h"
#include "export/las_export.h"
#include "export/las_export_choices.h"
#include "export/number_text.h"
#include "export/table_layout.h"
#include "graph/track_assignment.h"

namespace qv::cli {

TableSaveResult WriteTable(Session& s, int64_t from, int64_t to, bool oldFormat, const std::string& path) {
  TableProp& prop = s.params->TableProp;
  TTableLayout table;
  table.Build(s.Channels(), from, to, prop, s.params->PropChan);
  Services services = s.console.Bundle();
  const TableSaveResult r = oldFormat ? SaveOldFormatTable(table, path, services)
                                      : SaveAlignedTable(table, path, static_cast<char>(prop.separator), services);
  s.console.status.Finish();
  return r;
}

std::optional<int> LasDepthEntry(double metres) {
  // The tolerance absorbs rounding in the parsed number: 0.1000005 still matches the 0.1 step,
  // while 0.101 matches none.
  for (int i = 0; i < 4; ++i)
    if (std::fabs(kLasDepthSteps[i] - metres) < 1e-6) return i;
  return std::nullopt;
}

std::optional<int> LasTimeEntry(int seconds) {
  for (int i = 0; i < 8; ++i)
    if (kLasTimeSteps[i] == seconds) return i;
  return std::nullopt;
}

namespace {
// A depth record that starts and ends at one depth (whole centimetres, as
// the export counts its rows): said on stderr with the way out.
bool FlatDepthRecord(const TLasWellInformation& well) {
  // The cast cuts off the fraction, so 12.341 and 12.348 both become 1234 and count as one depth.
  const int64_t a = static_cast<int64_t>(static_cast<double>(well.startDepth) * 100);
  const int64_t b = static_cast<int64_t>(static_cast<double>(well.endDepth) * 100);
  if (a != b) return false;
  PrintError("Глубина в начале и в конце записи глубины одна и та же (" + FixedText(a * 0.01, 0, 2) +
             " м): файл LAS по глубине получился бы из одной строки.\n"
             "Укажите --descent (спуск: от начала записи глубины до самой глубокой точки), --ascent (подъём: "
             "от самой глубокой точки до конца) или интервал --from/--to");
  return true;
}
}  // namespace

// The step is settled first because its sign picks the export: depth or time. A depth step wins if
// both are set, and an unlisted step throws UsageError before any file is written.
bool WriteLas(Session& s, const LasRequest& r) {
  CXQVLparams& p = *s.params;
  if (r.depthStep) {
    auto e = LasDepthEntry(*r.depthStep);
    if (!e) throw UsageError("шаг по глубине должен быть 0.01, 0.05, 0.1 или 0.2");
    p.LasStep = *e;
  } else if (r.timeStep) {
    auto e = LasTimeEntry(*r.timeStep);
    if (!e) throw UsageError("шаг по времени должен быть 1, 5, 6, 12, 30, 60, 120 или 300");
    // Time entries are stored as negatives shifted by one, so entry 0 becomes -1 and cannot be
    // confused with depth entry 0; entry 5 becomes -6.
    p.LasStep = -*e - 1;
  }
  // The request can only switch these on; false leaves the stored choice as it is.
  if (r.marks) p.LasMarks = true;
  if (r.recordingPoints) p.LasRecordPoints = true;
  const bool wantDepth = p.LasStep >= 0;

  // The graph hands over every channel shown on a track, in slot order;
  // every channel of the graph window is on a track.
  LasSource source;
  for (const TChanel* ch : s.Channels())
    if (ch && ch->number >= 0) source.channels.push_back(ch);
  source.intervalStart = r.from;
  source.intervalEnd = r.to;
  // The interval bounds are offsets, whereas this is an absolute instant: the reference time plus
  // the record's start.
  source.graphStartMs = s.ws->ReferenceTimeMs() + s.TimeStart();
  source.depthOffset = s.DepthReference();
  source.depthShift = 0;

  Notifier& notifier = s.console.notifier;
  if (!s.HasDepth() && wantDepth) {
    notifier.Show("Внимание", kLasNoDepthText, MsgIcon::Information);
    PrintError("Экспорт по глубине невозможен: укажите --by-time или файл глубин --depth");
    return false;
  }
  TLasExportSetup setup;
  // Prepare runs for time exports too, since it fills the setup used below; its result matters
  // only for depth.
  const bool byDepthPossible = setup.Prepare(source, p, notifier);
  if (wantDepth && !byDepthPossible) return false;  // the reason was shown
  if (wantDepth && r.wholeDepthRecord && FlatDepthRecord(setup.well)) return false;  // said why

  // Marks need both the setting and a mark curve; a negative markCurve means there is none to
  // export.
  setup.curves.exportMarks = p.LasMarks && setup.params.markCurve >= 0;
  setup.curves.useRecordPoints = p.LasRecordPoints;
  LasProgress progress;
  progress.position = [&](int percent) {
    // Repeating the operation is harmless: the same text keeps the percentage, and Emit skips an
    // unchanged line.
    s.console.status.Status(1, "Преобразование");
    s.console.status.Status(2, std::to_string(percent) + " %");
  };
  Services services = s.console.Bundle();
  const LasResult result = wantDepth
                               ? ExportLasByDepth(r.path, setup.well, setup.curves, setup.params, services, progress)
                               : ExportLasByTime(r.path, setup.well, setup.curves, setup.params, services, progress);
  s.console.status.Finish();
  if (result == LasResult::Done) return true;
  if (result == LasResult::NotRun) PrintError("Нет данных для экспорта в LAS");
  return false;
}

// Tracks are numbered from 1, so track t lands at page.tracks[t - 1]. A page without tracks is
// refused, with title and settings already filled in.
bool BuildPlotPage(Session& s, int64_t from, int64_t to, PlotPage& page) {
  page.vertical = s.params->GraphData.kind == GraphData::kVertical;
  // The page borrows the settings, so the session must outlive it.
  page.settings = s.params.get();
  page.title = PathUtf8(Utf8Path(s.ws->data.DataFileName).filename()) + " - График";
  page.tracks.clear();
  const auto channels = s.Channels();
  const auto tracks = AssignTracks(channels, s.params->PropChan);
  const int n = HighestTrack(tracks);
  if (n == 0) {
    PrintError("Нет каналов для графика");
    return false;
  }
  // The plots take their base in file time ticks, while the session keeps milliseconds.
  const int64_t baseTicks = s.ws->ReferenceTimeMs() * kFileTimeTicksPerMs;
  for (int t = 1; t <= n; ++t) {
    std::vector<const TChanel*> set;
    // Channels join a track in position order. A number that no channel uses still gets an empty
    // plot, which keeps the later tracks at their own index.
    for (int pos = 0; pos < kChannelCount; ++pos)
      if (tracks[static_cast<size_t>(pos)] == t) set.push_back(channels[static_cast<size_t>(pos)]);
    auto track = std::make_unique<TrackPlot>(page.vertical, baseTicks);
    track->SetRange(from, to);
    track->PutChannels(set, *s.params);
    page.tracks.push_back(std::move(track));
  }
  return true;
}

}  // namespace qv::cli
