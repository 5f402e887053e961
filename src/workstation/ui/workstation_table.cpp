/*
 * Passes the table opener non-owning pointers to the workstation's channels, null where a channel
 * is not calculated, plus the caller's range.
 */
#include "workstation/ui/workstation_table.h"

#include "settings/file_names.h"

namespace qv {

void WorkstationTable::Show(Workstation& ws, int64_t start, int64_t end) {
  std::array<const TChanel*, kChannelCount> channels{};
  for (int i = 0; i < kChannelCount; ++i) channels[static_cast<size_t>(i)] = ws.channels[static_cast<size_t>(i)].get();
  opener_.Show(channels, start, end, WithFileExt(ws.data.DataFileName, "tbl"));
}

}  // namespace qv
