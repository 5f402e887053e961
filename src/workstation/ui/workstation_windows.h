#pragma once
// The graph and table windows behind the main window's processing actions.
// The table window is made here; the graph window is reached through hooks
// that the graph window fills.
#include <cstdint>
#include <functional>

#include "export/ui/table_window_opener.h"
#include "workstation/ui/logo_app_form.h"

namespace qv {

class WorkstationWindows : public ProcessingWindows {
 public:
  explicit WorkstationWindows(CXQVLparams& params) : tables_(params) {}

  TableWindowOpener& tables() { return tables_; }

  // The graph window.
  std::function<bool()> graphShown;
  std::function<void()> raiseGraph;
  std::function<void(Workstation& ws, int kind)> showGraph;
  std::function<void()> closeGraph;
  // Its visible time range in ms from the data start; false when it has none.
  std::function<bool(int64_t& start, int64_t& end)> graphRange;

  bool GraphShown() override { return graphShown && graphShown(); }
  void RaiseGraph() override {
    if (raiseGraph) raiseGraph();
  }
  void ShowGraph(Workstation& ws, int kind) override {
    if (showGraph) showGraph(ws, kind);
  }
  bool TableShown() override { return tables_.Shown(); }
  void RaiseTable() override { tables_.Raise(); }
  void ShowTable(Workstation& ws, bool useGraphRange) override;
  void CloseAll() override;

 private:
  TableWindowOpener tables_;
};

}  // namespace qv
