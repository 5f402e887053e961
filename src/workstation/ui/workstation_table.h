#pragma once
// The table half of the main window's processing windows: the one table
// window, shown with the workstation's 32 displayable channels over the data
// set's range or over a range the caller gives (the graph window's view).
#include <cstdint>

#include "export/ui/table_window_opener.h"
#include "workstation/ui/logo_app_form.h"
#include "workstation/workstation.h"

namespace qv {

class WorkstationTable {
 public:
  explicit WorkstationTable(CXQVLparams& params) : opener_(params) {}

  TableWindowOpener& opener() { return opener_; }
  bool Shown() const { return opener_.Shown(); }
  void Raise() { opener_.Raise(); }
  void Close() { opener_.Close(); }
  // The table over [start, end) ms from the data start; its save dialog
  // proposes the data file's name with the extension "tbl".
  void Show(Workstation& ws, int64_t start, int64_t end);
  void Show(Workstation& ws) { Show(ws, ws.timeStart, ws.timeEnd); }

 private:
  TableWindowOpener opener_;
};

// The main window's processing windows while the program has no graph
// window: the table window alone (the graph actions only calculate).
class TableProcessingWindows : public ProcessingWindows {
 public:
  explicit TableProcessingWindows(CXQVLparams& params) : table_(params) {}
  WorkstationTable& table() { return table_; }

  bool GraphShown() override { return false; }
  void RaiseGraph() override {}
  void ShowGraph(Workstation&, int) override {}
  bool TableShown() override { return table_.Shown(); }
  void RaiseTable() override { table_.Raise(); }
  void ShowTable(Workstation& ws, bool) override { table_.Show(ws); }
  void CloseAll() override { table_.Close(); }

 private:
  WorkstationTable table_;
};

}  // namespace qv
