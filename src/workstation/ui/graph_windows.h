#pragma once
// The processing windows of the main window: the graph window with its
// tracks and its three depth dialogs, wired to the workstation's channels
// and depth log, the main window's depth items ("Импорт глубины...",
// "&Сохранить глубину..."), the table window, and the LAS export dialog and
// the print layout that the graph window's menu opens.
#include <QPointer>
#include <functional>
#include <memory>

#include "depth/ui/depth_dialogs.h"
#include "graph/graph_requests.h"
#include "workstation/ui/logo_app_form.h"
#include "workstation/ui/workstation_table.h"

namespace qv {

class TGraphForm;

class WorkstationWindows : public ProcessingWindows {
 public:
  // Sets itself as the main window's processing windows.
  WorkstationWindows(TLogoAppForm& main, CXQVLparams& params);
  ~WorkstationWindows() override;

  // ProcessingWindows
  bool GraphShown() override;
  void RaiseGraph() override;
  void ShowGraph(Workstation& ws, int kind) override;
  bool TableShown() override;
  void RaiseTable() override;
  void ShowTable(Workstation& ws, bool useGraphRange) override;
  void CloseAll() override;
  void ImportDepth() override;
  void SaveDepth() override;

  TGraphForm& Graph() { return *graph_; }
  TGenDepthDlg& Generator() { return *generator_; }
  TDepOnGraForm& ShiftDialog() { return *shift_; }
  TStrechDepthDlg& StretchDialog() { return *stretch_; }

  WorkstationTable& Table() { return table_; }

 private:
  Workstation& ws() { return main_.workstation(); }
  void BindDialogs();
  // The workstation's channels 13, 14, 15 into the open graph.
  void InstallDepth(int64_t offset);
  void Generate();
  void Stretch(const StretchFields fields[4], bool dateFormat);
  void EnableSaveDepth(bool on);
  void EnableStretch(bool on);
  // The LAS export dialog for what the graph shows, modally.
  void ExportLas(const GraphLasRequest& request);
  // The print layout window of the graph's tracks, modally.
  void Print(const GraphPrintRequest& request);

  TLogoAppForm& main_;
  CXQVLparams& params_;
  WorkstationTable table_;
  std::unique_ptr<TGraphForm> graph_;
  QPointer<TGenDepthDlg> generator_;
  QPointer<TDepOnGraForm> shift_;
  QPointer<TStrechDepthDlg> stretch_;
};

}  // namespace qv
