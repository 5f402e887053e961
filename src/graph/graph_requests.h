#pragma once
// What the graph window hands to the windows it starts from its menu: the
// LAS export ("Экспорт в LAS...") and the print layout ("&Вывод на
// печать..."). The table ("Таблица...") is the main window's own action and
// asks the graph window for its view range.
#include <array>
#include <cstdint>
#include <string>

#include "data/channel_series.h"
#include "settings/settings.h"

namespace qv {

class TrackPlot;

// What the depth dialogs take from the graph: its time setting, its base
// time and the view range (the selection).
struct GraphInterval {
  bool absoluteTime = false;  // the time setting is "ДД/ММ--ЧЧ:ММ:СС"
  int64_t baseTicks = 0;      // 100-ns ticks since 1601
  int64_t begin = 0, end = 0;  // ms after the base time
};

struct GraphLasRequest {
  // Per position the channel when at least one open track shows it, else null.
  std::array<const TChanel*, kChannelCount> channels{};
  int64_t viewBegin = 0, viewEnd = 0;  // the view range, ms after the base time
  std::string fileName;                // chosen in the graph window's save dialog
  int64_t baseTimeMs = 0;              // ms since 1601 on the local clock (base ticks / 10 000)
  int64_t depthShift = 0;              // ms, the shift of the depth shift dialog
  int64_t depthReference = 0;          // ms: where channels 13, 14, 15 start before the shift
  bool absoluteTime = false;           // the time setting is "ДД/ММ--ЧЧ:ММ:СС"
};

// The print layout runs modally; meanwhile the tracks are hidden, afterwards
// each gets the view range back and redraws, so the layout may set the
// plots' ranges as it pleases.
struct GraphPrintRequest {
  std::string title;
  int64_t fullBegin = 0, fullEnd = 0;  // ms after the base time
  int64_t baseTicks = 0;               // 100-ns ticks since 1601
  std::array<TrackPlot*, 3> tracks{};  // tracks 1..3; null where no track is open
  // Each track window's height (horizontal graph) or width (vertical), pixels:
  // the shares of the printed strips.
  std::array<int32_t, 3> weights{};
};

}  // namespace qv
