/*
 * Translates between the stored settings, the strings and rows a LAS export dialog shows, and the
 * records the writers take. Channel data is read through the setup: its position k selects the
 * curve, while the channel's own number selects the entry in PropChan. Rows are built from the
 * settings, edited cells go back through the row store, and the run then rebuilds the curve
 * records from those settings. So edits to recording points must be stored before the run, whereas
 * comments and well values arrive with the run's choice. A finished export is read back and
 * checked.
 */
#include "export/las_export_choices.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "common/codepage.h"
#include "common/filetime.h"
#include "common/last_error.h"
#include "common/services.h"
#include "depth/depth_channels.h"
#include "export/las_check.h"
#include "settings/log_font.h"
#include "settings/settings.h"

namespace qv {

namespace {

// Entry i must name the same step as kLasDepthSteps[i] or kLasTimeSteps[i], because one index
// picks both the label and the value; "0,2 мин" at index 3 is 12 s.
constexpr const char* kDepthSteps[] = {"1 см", "5 см", "1 дм", "2 дм"};
constexpr const char* kTimeSteps[] = {"1 c", "5 c", "0,1 мин", "0,2 мин", "0,5 мин", "1 мин", "2 мин", "5 мин"};
constexpr int kDepthEntries = 4, kTimeEntries = 8;

// One setting serves both index types by sign, and a value belonging to the other type falls back
// to a default. LasStep 1 gives depth entry 1 (5 см) but time entry 2 (6 s); LasStep -4 gives time
// entry 3 (12 s) but depth entry 3 (2 дм).
int DepthEntry(int lasStep) { return lasStep >= 0 && lasStep < kDepthEntries ? lasStep : 3; }
int TimeEntry(int lasStep) { return lasStep < 0 && -lasStep - 1 < kTimeEntries ? -lasStep - 1 : 2; }

std::string Fixed2(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  return buf;
}

// Also guards the PropChan lookups that follow it, since a negative channel number fails here.
bool HasRecordPoint(const TChanel& ch) { return ch.number >= 0 && ch.number < kSpeedChannel; }

}  // namespace

LasStepList LasSteps(bool byDepth, int lasStep) {
  LasStepList l;
  if (byDepth) {
    l.entries.assign(std::begin(kDepthSteps), std::end(kDepthSteps));
    l.chosen = DepthEntry(lasStep);
  } else {
    l.entries.assign(std::begin(kTimeSteps), std::end(kTimeSteps));
    l.chosen = TimeEntry(lasStep);
  }
  return l;
}

// The extra -1 keeps time entry 0 (stored as -1) apart from depth entry 0.
int LasStepValue(bool byDepth, int entry) { return byDepth ? entry : -entry - 1; }

std::string LasRangeLabel(bool byDepth, bool start) {
  return std::string(byDepth ? "Глубина" : "Время") + (start ? " начала" : " конца") + " экспорта" + (byDepth ? ",м" : "");
}

std::string LasRangeText(const TLasExportSetup& setup, bool byDepth, bool start) {
  if (byDepth) return Fixed2(start ? setup.well.startDepth : setup.well.endDepth);
  // The interval bounds are offsets from the graph start, so the sum is an instant in ms since
  // 1601.
  const CivilTime t =
      FromFileTimeMs(setup.params.graphStartMs + (start ? setup.params.intervalStart : setup.params.intervalEnd));
  char buf[64];
  std::snprintf(buf, sizeof buf, "%02d.%02d.%04d %02d:%02d:%02d", t.day, t.month, t.year, t.hour, t.minute, t.second);
  return buf;
}

std::string LasDialogCaption(bool byDepthPossible) {
  return byDepthPossible ? "Экспорт в LAS 2.0 по глубине или времени" : "Экспорт в LAS 2.0 ТОЛЬКО по времени";
}

std::array<std::string, 6> LasWellValues(const CXQVLparams& p) {
  return {p.Company, p.Well, p.Field, p.Location, p.Country, p.SrvCompany};
}

// Indices follow the order of LasWellValues; both must change together. CNTY and STAT are left as
// they were.
void StoreLasWellValues(const std::array<std::string, 6>& v, CXQVLparams& p, TLasWellInformation& well) {
  p.Company = well.COMP = v[0];
  p.Well = well.WELL = v[1];
  p.Field = well.FLD = v[2];
  p.Location = well.LOC = v[3];
  p.Country = well.CTRY = v[4];
  p.SrvCompany = well.SRVC = v[5];
}

std::vector<LasChannelRow> LasChannelRows(const TLasExportSetup& setup, const CXQVLparams& params) {
  std::vector<LasChannelRow> rows;
  for (size_t k = 0; k < setup.channels.size(); ++k) {
    const TChanel& ch = *setup.channels[k];
    LasChannelRow r;
    r.number = std::to_string(k + 1);
    r.caption = ch.caption;
    r.comment = k < setup.curves.comments.size() ? setup.curves.comments[k] : ch.text;
    r.hasRecordPoint = HasRecordPoint(ch);
    // Stored as integer millimetres, shown in metres: 1230 becomes "1.23".
    if (r.hasRecordPoint) r.recordPoint = Fixed2(params.PropChan[static_cast<size_t>(ch.number)].recordPoint * 0.001);
    rows.push_back(std::move(r));
  }
  return rows;
}

int32_t LasRecordPointMm(const std::string& cell) {
  std::string s = cell;
  for (char& c : s)
    if (c == ',') c = '.';
  // A number at the start of the cell counts, whatever follows; none is 0.
  const double m = std::strtod(s.c_str(), nullptr);
  // Written as a negated comparison so that NaN gives 0 too.
  if (!(m > 0)) return 0;
  // Millimetres truncated; 1e-6 keeps 1.23 m at 1230 mm although 1.23 is a
  // little less in binary.
  const double mm = std::floor(m * 1000.0 + 1e-6);
  // Saturates before the cast, because converting an out-of-range double to int32_t is undefined.
  return mm >= std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max() : static_cast<int32_t>(mm);
}

std::string StoreLasChannelRow(const TLasExportSetup& setup, int k, const std::string& comment,
                               const std::string& recordPointCell, CXQVLparams& params) {
  if (k < 0 || static_cast<size_t>(k) >= setup.channels.size()) return {};
  const TChanel& ch = *setup.channels[static_cast<size_t>(k)];
  if (ch.number < 0 || ch.number >= kChannelCount) return {};
  PropChan& prop = params.PropChan[static_cast<size_t>(ch.number)];
  // The grid shows the full name when there is no comment of its own, so an untouched cell must
  // not be stored as one. This comes before the recording-point test, so channels without a
  // recording point keep their comments as well.
  if (comment != ch.text) SetFixedFieldText(prop.comment, sizeof prop.comment, comment, 31);
  if (!HasRecordPoint(ch)) return {};
  prop.recordPoint = LasRecordPointMm(recordPointCell);
  // Formatted from the stored value, so the cell shows what was kept: "1,2345" is stored as 1234
  // mm and returned as "1.23".
  return Fixed2(prop.recordPoint * 0.001);
}

LasResult RunLasExport(TLasExportSetup& setup, const LasRunChoice& choice, const std::string& path,
                       CXQVLparams& params, Services& services, const LasProgress& progress) {
  StoreLasWellValues(choice.wellValues, params, setup.well);
  const size_t n = setup.channels.size();
  TLasCurvesInformation& c = setup.curves;
  // Marks need both the setting and a mark curve in the graph.
  c.exportMarks = params.LasMarks && setup.params.markCurve >= 0;
  c.useRecordPoints = params.LasRecordPoints;
  // Resetting all three lists to n entries drops values of an earlier run and leaves 0 as the
  // recording point of channels without one.
  c.mnemonics.assign(n, {});
  c.comments.assign(n, {});
  c.recordPoints.assign(n, 0.0f);
  for (size_t k = 0; k < n; ++k) {
    const TChanel& ch = *setup.channels[k];
    c.mnemonics[k] = LasMnemonic(ch.caption);
    c.comments[k] = k < choice.comments.size() ? choice.comments[k] : ch.text;
    if (HasRecordPoint(ch))
      c.recordPoints[k] = static_cast<float>(params.PropChan[static_cast<size_t>(ch.number)].recordPoint * 0.001);
  }
  setup.well.depthStep = choice.byDepth ? kLasDepthSteps[DepthEntry(params.LasStep)] : 0.0f;
  setup.params.timeStepS = kLasTimeSteps[TimeEntry(params.LasStep)];

  const LasResult r = choice.byDepth ? ExportLasByDepth(path, setup.well, setup.curves, setup.params, services, progress)
                                     : ExportLasByTime(path, setup.well, setup.curves, setup.params, services, progress);
  // Without a notifier the written file is not checked either. The outcome of the check does not
  // alter the result, which stays Done.
  if (r != LasResult::Done || !services.notifier) return r;
  services.notifier->Show(kLasDoneCaption, kLasDoneText, MsgIcon::Information);
  ShowLasCheck(path, *services.notifier);
  return r;
}

// A failure to read the file back is reported in the same box as broken rules, with the
// exception's message as the text.
bool ShowLasCheck(const std::string& path, Notifier& notifier) {
  std::string deviations;
  try {
    const LasCheckResult check = CheckLasFile(path);
    if (!check.ok()) deviations = LasCheckReport(check);
  } catch (const LastErrorMsg& e) {
    deviations = e.Message();
  }
  if (deviations.empty()) return true;
  notifier.Show(kLasCheckCaption, std::string(kLasCheckIntro) + "\n\n" + deviations, MsgIcon::Information);
  return false;
}

LasSource LasSourceFromGraph(const std::array<const TChanel*, kChannelCount>& shown, int64_t viewBegin,
                             int64_t viewEnd, int64_t baseTimeMs, int64_t depthReference, int64_t depthShift) {
  LasSource s;
  // Skipping nulls closes the gaps, so a channel's index here can differ from its position in the
  // input.
  for (const TChanel* ch : shown)
    if (ch) s.channels.push_back(ch);
  s.intervalStart = viewBegin;
  s.intervalEnd = viewEnd;
  s.graphStartMs = baseTimeMs;
  s.depthOffset = depthReference;
  s.depthShift = depthShift;
  return s;
}

std::string AskLasFileName(bool graphHasDepth, const std::string& lastName, const std::string& dataDir,
                           Services& services) {
  if (!graphHasDepth && services.notifier) services.notifier->Show("Внимание", kLasNoDepthText, MsgIcon::Information);
  if (!services.dialogs) return {};
  FileDialogRequest rq;
  rq.title = "Введите имя LAS файла для экспорта";
  rq.filter = "LAS-файлы|*.las|Все файлы|*.*";
  rq.defaultExt = "las";
  rq.options = kOverwritePrompt | kHideReadOnly;
  rq.fileName = lastName;
  // Either kind of slash counts, so a name that carries its own path is not overridden by the data
  // directory.
  const bool hasDirectory = lastName.find_first_of("/\\") != std::string::npos;
  if (!hasDirectory) rq.initialDir = dataDir;
  const FileDialogResult r = services.dialogs->Save(rq);
  return r.accepted ? r.fileName : std::string();
}

}  // namespace qv
