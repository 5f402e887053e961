#pragma once
// The processing windows of the main window: the graph window with its
// tracks and its three depth dialogs, wired to the workstation's channels
// and depth log, and the main window's depth items ("Импорт глубины...",
// "&Сохранить глубину..."). The table window is reached through the hooks
// at the end, which its own code fills.
#include <QPointer>
#include <functional>
#include <memory>

#include "depth/ui/depth_dialogs.h"
#include "workstation/ui/logo_app_form.h"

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

  // The table window, filled by its code: shown?, to the front, show it
  // (over the graph's view range when asked; TGraphForm::View()), close it.
  std::function<bool()> tableShown;
  std::function<void()> raiseTable;
  std::function<void(Workstation& ws, bool useGraphRange)> showTable;
  std::function<void()> closeTable;

 private:
  Workstation& ws() { return main_.workstation(); }
  void BindDialogs();
  // The workstation's channels 13, 14, 15 into the open graph.
  void InstallDepth(int64_t offset);
  void Generate();
  void Stretch(const StretchFields fields[4], bool dateFormat);
  void EnableSaveDepth(bool on);
  void EnableStretch(bool on);

  TLogoAppForm& main_;
  CXQVLparams& params_;
  std::unique_ptr<TGraphForm> graph_;
  QPointer<TGenDepthDlg> generator_;
  QPointer<TDepOnGraForm> shift_;
  QPointer<TStrechDepthDlg> stretch_;
};

}  // namespace qv
