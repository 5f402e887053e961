/*
 * Opens the table over the data set's range or the graph's visible one, and closes graph and table
 * together.
 */
#include "workstation/ui/workstation_windows.h"

#include "settings/file_names.h"

namespace qv {

void WorkstationWindows::ShowTable(Workstation& ws, bool useGraphRange) {
  int64_t start = ws.timeStart, end = ws.timeEnd;
  if (useGraphRange && graphRange) {
    // Filled through temporaries, so a hook that returns false leaves the data set's range in
    // force.
    int64_t s = 0, e = 0;
    if (graphRange(s, e)) {
      start = s;
      end = e;
    }
  }
  std::array<const TChanel*, kChannelCount> channels{};
  for (int i = 0; i < kChannelCount; ++i) channels[static_cast<size_t>(i)] = ws.channels[static_cast<size_t>(i)].get();
  tables_.Show(channels, start, end, WithFileExt(ws.data.DataFileName, "tbl"));
}

void WorkstationWindows::CloseAll() {
  if (closeGraph) closeGraph();
  tables_.Close();
}

}  // namespace qv
