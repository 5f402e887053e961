#pragma once
// TLogoAppForm: the workstation's main window. It shows the instrument panel
// and the status bar, owns the menu and tool bar, and wires every action to
// the core (Workstation, InstrumentOperations); everything it shows is
// computed there.
#include <QEvent>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <deque>
#include <functional>
#include <memory>

#include "common/ui/qt_services.h"
#include "instrument/instrument_context.h"
#include "instrument/reading_estimate.h"
#include "workstation/instrument_operations.h"
#include "settings/settings.h"
#include "workstation/workstation.h"

class QAction;
class QGroupBox;
class QMenu;
class QToolButton;
class QTreeWidget;

namespace qv {

class TParamsDlg;
class QtReadDialogs;
class ProgressBarPanel;

// The graph and table windows, reached through this so that the main window
// does not depend on them.
class ProcessingWindows {
 public:
  virtual ~ProcessingWindows() = default;
  // kind: 0 horizontal, 1 vertical, -1 the stored kind.
  virtual bool GraphShown() = 0;
  virtual void RaiseGraph() = 0;
  virtual void ShowGraph(Workstation& ws, int kind) = 0;
  virtual bool TableShown() = 0;
  virtual void RaiseTable() = 0;
  // useGraphRange: the graph window's visible range instead of the data set's.
  virtual void ShowTable(Workstation& ws, bool useGraphRange) = 0;
  virtual void CloseAll() = 0;
  // "Импорт глубины..." and "&Сохранить глубину..." (windows without a
  // graph have none).
  virtual void ImportDepth() {}
  virtual void SaveDepth() {}
};

// Window messages of the readers and of the save step.
enum WindowMessage : int {
  kWmReaderProgress = 2024,  // WM_USER + 1000
  kWmReaderFinished = 2025,  // WM_USER + 1001
  kWmSaveReadData = 2026,    // WM_USER + 1002
};

class TLogoAppForm : public QMainWindow, public InstrumentUi, public ReaderSink {
  Q_OBJECT
 public:
  // The window keeps references to the settings for the whole run.
  explicit TLogoAppForm(CXQVLparams& params, QWidget* parent = nullptr);
  ~TLogoAppForm() override;

  Workstation& workstation() { return *ws_; }
  InstrumentOperations& operations() { return *ops_; }
  InstrumentContext& context() { return context_; }
  void SetProcessingWindows(ProcessingWindows* windows) { windows_ = windows; }
  // Replaces the services (tests script the notifier and the file dialogs).
  void SetServices(Notifier* notifier, FileDialogs* dialogs);
  // Replaces how links are made (tests: a simulator's link).
  void SetLinkFactory(InstrumentOperations::LinkFactory factory);
  // Status bar panels 1 and 2: the text and the percentage.
  void ShowStatus(const std::string& text, int percent);
  void EnableProcessing(bool on);
  void ClearDataSet();
  // Opens a data file as the open action does after its dialog.
  bool OpenDataFileNamed(const std::string& path);
  // The data file named on the command line: it opens once the window has
  // appeared, before anything else; the automatic state reading, which would
  // discard it, follows only when no file opened.
  void SetStartupFile(const std::string& path) { startupFile_ = path; }
  // An action or a window message is being handled (others wait for it).
  bool Busy() const { return busy_ > 0; }
  ProgressBarPanel* progressPanel() const { return progressPanel_; }
  // Another window's bar follows this window's jobs too (the graph window's).
  void FollowProgress(ProgressBarPanel* bar) { statusSink_->FollowProgress(2, bar); }
  // Opens a document with its associated application (tests replace it).
  std::function<bool(const std::string& path)> openDocument;
  // The instruction list dialog of the instrument setup: shown for the
  // records of the data set, with programming allowed only for an identified
  // instrument; answers whether the instrument was programmed. The window
  // fills it with the instruction list dialog; tests may replace it.
  std::function<bool(Workstation& ws, bool identified)> instructionList;

  // InstrumentUi
  InstrumentPort ChosenPort() override;
  void EnableInstrumentActions(bool on) override;
  void OpenParametersDialog() override;
  void ShowInstrumentPanel() override;
  void PostSaveReadData() override;
  void TriggerReadState() override;
  void OpenDebugDialog(int blockCount) override;
  void DiscardDataSet(DataSet& data) override;

  // ReaderSink: called on the reader thread; posted to the window as 2024/2025.
  void ReaderProgress(int kind, const std::string& text, int percent) override;
  void ReaderFinished(int kind, int result) override;

  static constexpr int kMinWidth = 602;
  static constexpr int kMinHeight = 390;

 public Q_SLOTS:
  void OpenAction();
  void ReadStateAction();
  void ReadDataAction();
  void ReadAllMemoryAction();
  void PowerOffAction();
  void SetupAction();
  void ForcedStartAction();
  void GraphAction(int kind);
  void TableAction();
  void WellDocumentAction();
  void ParamsAction();
  void NoTimeAction(bool checked);
  void HelpContents();
  void HelpTopic(int topic);
  void AboutAction();

 protected:
  bool event(QEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void BuildMenu();
  void BuildToolBar();
  void BuildPanels();
  void BuildStatusBar();
  void ApplyPanel(const InstrumentPanel& panel);
  void LayoutPanels();
  void RestorePlacement();
  void RunStartup();
  // Runs an action, or, while another one is being handled (its events are
  // handed on meanwhile), keeps it until that one has ended.
  void Exclusive(std::function<void()> action);
  void EndBusy();
  void RunDeferred();
  void CloseAbortQuestion();
  // The bodies of the actions of the same names.
  void Setup();
  void Graph(int kind);
  void Table();
  void Params();
  QAction* Action(const char* name, const QString& caption, const QKeySequence& key = {});
  QLabel* PanelLabel(QWidget* panel, const char* name, int x, int y, int w = 190);

  CXQVLparams& params_;
  // Default services; tests may replace the notifier and the dialogs.
  std::unique_ptr<QtNotifier> qtNotifier_;
  std::unique_ptr<QtFileDialogs> qtDialogs_;
  std::unique_ptr<QtStatusSink> statusSink_;
  QtPacer pacer_;
  Services services_;
  std::unique_ptr<Workstation> ws_;
  InstrumentContext context_;
  std::unique_ptr<QtReadDialogs> readDialogs_;
  std::unique_ptr<InstrumentOperations> ops_;
  InstrumentOperations::LinkFactory linkFactory_;
  ProcessingWindows* windows_ = nullptr;
  QPointer<TParamsDlg> paramsDlg_;
  bool shownOnce_ = false;
  std::string startupFile_;
  int busy_ = 0;
  std::deque<std::function<void()>> deferred_;
  bool askingAbort_ = false;  // the "Прервать обращение к прибору" question is open
  bool closePending_ = false;  // closing waits for the action under way

  QLabel* KSAlbl_ = nullptr;
  QGroupBox* CharPnl_ = nullptr;
  QGroupBox* StatPnl_ = nullptr;
  QTreeWidget* InsLv_ = nullptr;
  QList<QLabel*> statusPanels_;
  ProgressBarPanel* progressPanel_ = nullptr;  // follows the percent panel
  ReadingTimeEstimate readingTime_;            // of the data reading under way
  QWidget* central_ = nullptr;
  QWidget* SpeedPanel_ = nullptr;
};

}  // namespace qv
