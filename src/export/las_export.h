#pragma once
// LAS 2.0 export of the channels of a graph over its selected interval,
// indexed by depth (one line per depth step, from the depth channel) or by
// time of day. The header blocks are written in code page 866, the data
// lines hold only digits, ".", "-" and blanks. Every value is the one the
// export's own graph engine answers (ValueAt).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "graph/horizontal_renderer.h"

namespace qv {

class CXQVLparams;
class Notifier;
struct Services;

// Header values.
struct TLasWellInformation {
  float startDepth = 0, endDepth = 0;  // m, read from the depth curve at the interval's ends
  float depthStep = 0;                 // m: 0.01, 0.05, 0.10 or 0.20; 0 when exporting by time
  std::string COMP, WELL, FLD, LOC, CNTY, STAT, CTRY, SRVC;
  int day = 1, month = 1, year = 1601;  // date of the graph's start instant
};

// Curve values, one entry per curve index.
struct TLasCurvesInformation {
  bool exportMarks = false;      // "Экспортировать информацию о магнитных метках"
  bool useRecordPoints = false;  // "Учитывать точки записи каналов при экспорте"
  std::vector<std::string> mnemonics;
  std::vector<std::string> comments;
  std::vector<float> recordPoints;  // m
};

// What the writers read besides the two records above.
struct LasExportParams {
  const TGraphicU* engine = nullptr;  // slot k = curve k, times in ms from the graph start
  std::vector<int> decimals;          // per curve
  int depthCurve = -1, markCurve = -1, speedCurve = -1;
  int curveCount = 0;
  bool hasGraphStart = false;
  int64_t graphStartMs = 0;  // instant, ms since 1601
  int64_t intervalStart = 0, intervalEnd = 0;
  int timeStepS = 0;  // export by time
};

// The progress bar of the dialog: its position 0..100, and whether the user
// has cancelled (the bar was hidden).
struct LasProgress {
  std::function<void(int percent)> position;
  std::function<bool()> cancelled;
};

enum class LasResult { Done, Cancelled, Failed, NotRun };

inline constexpr char kLasCaption[] = "Преобразование в LAS";
// Depth steps (m) and time steps (s) of the dialog's lists.
inline constexpr float kLasDepthSteps[4] = {0.01f, 0.05f, 0.10f, 0.20f};
inline constexpr int kLasTimeSteps[8] = {1, 5, 6, 12, 30, 60, 120, 300};

// The writers. Failures are shown (caption "Преобразование в LAS") and give
// Failed; a cancel stops without a message and leaves the partial file; a
// writer without its inputs (no engine, no graph start, no file name) does
// nothing (NotRun).
LasResult ExportLasByDepth(const std::string& path, const TLasWellInformation& well,
                           const TLasCurvesInformation& curves, const LasExportParams& params, Services& services,
                           const LasProgress& progress = {});
LasResult ExportLasByTime(const std::string& path, const TLasWellInformation& well,
                          const TLasCurvesInformation& curves, const LasExportParams& params, Services& services,
                          const LasProgress& progress = {});

// The curve mnemonic of a channel caption: spaces among its first four
// characters removed, cut at the first "," or ".", at most 4 characters
// ("P,МПа" → "P", "T ман." → "Tман", "Глуб.,м" → "Глуб").
std::string LasMnemonic(const std::string& caption);

// What the export dialog holds once shown, without the dialog: the engine
// loaded with the taking-part channels, the well and curve records filled
// from the settings, the depth at the interval's ends.
struct LasSource {
  std::vector<const TChanel*> channels;  // shown on the graph, in slot order
  int64_t intervalStart = 0, intervalEnd = 0;
  int64_t graphStartMs = 0;
  int64_t depthOffset = 0, depthShift = 0;  // channels 13, 14, 15 start at offset + shift
};

class TLasExportSetup {
 public:
  // Loads the engine and the records. When the depth curve exists, reads
  // its value at the interval's start and end; a failure there shows the
  // error box "Экспорт по глубине невозможен". Returns whether the export
  // by depth is possible.
  bool Prepare(const LasSource& source, const CXQVLparams& params, Notifier& notifier);

  bool byDepthPossible() const { return byDepth_; }
  THorizGT engine;
  LasExportParams params;
  TLasWellInformation well;
  TLasCurvesInformation curves;
  std::vector<const TChanel*> channels;  // curve k

 private:
  bool byDepth_ = false;
};

}  // namespace qv
