#pragma once
// What the LAS export dialog shows and stores, without the dialog: its step
// lists and their "LasStep" rule, the labels and read-only fields of the
// interval, the rows of its channel grid and what leaving a row stores, and
// the conversion run by "&Выполнить" with its boxes and the check of the
// written file.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "export/las_export.h"
#include "settings/settings.h"

namespace qv {

// The index lists: "по времени", "по глубине".
inline constexpr int kLasByTime = 0;
inline constexpr int kLasByDepth = 1;

struct LasStepList {
  std::vector<std::string> entries;
  int chosen = 0;
};
// The step list of an index type with the entry "LasStep" chooses.
LasStepList LasSteps(bool byDepth, int lasStep);
// "LasStep" for an entry of that list: the entry by depth, −entry−1 by time.
int LasStepValue(bool byDepth, int entry);
// "Глубина начала экспорта,м", "Время конца экспорта".
std::string LasRangeLabel(bool byDepth, bool start);
// The read-only fields: the depth (m, two decimals) at the interval's end,
// or the time ("dd.mm.yyyy hh:mm:ss" of the graph start + the offset).
std::string LasRangeText(const TLasExportSetup& setup, bool byDepth, bool start);
// The dialog's caption once shown.
std::string LasDialogCaption(bool byDepthPossible);

// The well information page: row captions and the settings' values.
inline constexpr std::array<const char*, 6> kLasWellRows = {
    "Компания", "Скважина", "Название площади", "Местонахождение скажины", "Страна", "Подрядчик"};
std::array<std::string, 6> LasWellValues(const CXQVLparams& params);
// Stores the six values into the settings and into the well record (rows
// 1–4 COMP, WELL, FLD, LOC; 5 CTRY; 6 SRVC).
void StoreLasWellValues(const std::array<std::string, 6>& values, CXQVLparams& params, TLasWellInformation& well);

// One row of the channel grid.
struct LasChannelRow {
  std::string number;   // the row number
  std::string caption;  // the channel's caption
  std::string comment;  // its LAS comment, or its full name when that is empty
  bool hasRecordPoint = false;  // channel numbers below 13
  std::string recordPoint;      // metres, two decimals ("" for 13 and above)
};
std::vector<LasChannelRow> LasChannelRows(const TLasExportSetup& setup, const CXQVLparams& params);

// Leaving row `k` of the grid: a comment other than the full name becomes
// the channel's LAS comment (at most 31 bytes); the recording point, "," read
// as ".", becomes truncated millimetres (negative or not a number: 0). Returns
// the cell's new text (two decimals), "" for a channel without one.
std::string StoreLasChannelRow(const TLasExportSetup& setup, int k, const std::string& comment,
                               const std::string& recordPointCell, CXQVLparams& params);
// Millimetres of a recording-point cell by the rule above.
int32_t LasRecordPointMm(const std::string& cell);

// "&Выполнить" after the dialog stored its rows and boxes: the curve records
// from the grid (mnemonics from the captions), the steps from "LasStep", then
// the export. On success the box "Преобразование выполнено успешно!" and,
// when the written file breaks a LAS 2.0 rule, one information box listing
// the deviations.
struct LasRunChoice {
  bool byDepth = true;
  std::vector<std::string> comments;     // per curve, grid column 2
  std::array<std::string, 6> wellValues; // the header page
};
LasResult RunLasExport(TLasExportSetup& setup, const LasRunChoice& choice, const std::string& path,
                       CXQVLparams& params, Services& services, const LasProgress& progress);

// The written file read back and held against the LAS 2.0 rules; what it
// breaks is listed in one information box. False when it broke a rule (or
// could not be read back).
bool ShowLasCheck(const std::string& path, Notifier& notifier);

inline constexpr char kLasDoneCaption[] = "Экспорт в LAS";
inline constexpr char kLasDoneText[] = "Преобразование выполнено успешно!";
inline constexpr char kLasNoDepthText[] =
    "На графике нет никакой информации о глубине!\nЭкспорт в LAS может быть выполнен только по времени!\n"
    "LAS-файлы такого формата могут читать не все программы, принимающие LAS-файлы";

// What the graph window hands over, as the export takes it: per position
// the channel when a track shows it (else null), the view range (ms after
// the base time), the base time (ms since 1601), where channels 13, 14 and 15
// start before the shift, and the shift (ms).
LasSource LasSourceFromGraph(const std::array<const TChanel*, kChannelCount>& shown, int64_t viewBegin,
                             int64_t viewEnd, int64_t baseTimeMs, int64_t depthReference, int64_t depthShift);

// The graph window's "Экспорт в LAS...": the box when the graph has no depth
// channel, then the save dialog (starting in the data directory while the
// name has no directory). The chosen path, or "" when cancelled.
std::string AskLasFileName(bool graphHasDepth, const std::string& lastName, const std::string& dataDir,
                           Services& services);

}  // namespace qv
