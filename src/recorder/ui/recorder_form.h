#pragma once
// TForm1: the main window of the depth recorder. It shows what the recorder
// core reports (status label, the big depth label, speed and expected-mark
// panels, the status bar), drives the core's 150 ms tick from its timer and
// wires the tool bar, the menu and the two dialogs to the core's operations.
#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <memory>
#include <string>

#include "recorder/recorder_core.h"

class QAction;
class QLabel;
class QSplitter;
class QTimer;
class QToolButton;

namespace qv {

class RegistryStore;
class RecorderSettingsStore;
class TSetupDlg;
class TInterfaceDlg;

constexpr char kRecorderCaption[] = "Регистратор глубины";
constexpr char kRecorderVersion[] = "1.4";
// Shown over the status while the counter's port works but no frame has come
// for this long (ms); the counter streams several frames a second.
constexpr int kCounterSilenceMs = 2000;
constexpr char kCounterSilentText[] = "Нет данных от счетчика импульсов глубины";

// How the window is put together. Services left null are made by the window
// (message boxes and file dialogs on Qt, real time).
struct RecorderWindowSetup {
  Notifier* notifier = nullptr;
  FileDialogs* dialogs = nullptr;
  Pacer* pacer = nullptr;
  RegistryStore* store = nullptr;           // the settings; null: defaults, nothing stored
  CounterWorker::LinkFactory linkFactory;   // default CreateLink
  bool workerThread = true;  // false: the caller steps Core().Worker() (virtual time)
  bool timer = true;         // false: the caller calls Timer1Timer()
  // A series name: recording into it starts once the counter's port works,
  // as if it had been chosen in the save dialog.
  std::string recordFile;
  // The system's decimal separator; 0: the one of the system's locale.
  char decimalSeparator = 0;
};

class TForm1 : public QMainWindow, public RecorderDisplay {
  Q_OBJECT
 public:
  explicit TForm1(RecorderWindowSetup setup = {}, QWidget* parent = nullptr);
  ~TForm1() override;

  RecorderCore& Core() { return *core_; }
  TSetupDlg* SetupDlg() const { return setupDlg_; }
  TInterfaceDlg* InterfaceDlg() const { return interfaceDlg_; }

  // The 150 ms timer.
  void Timer1Timer();
  // The display font: the centre area and the depth label take it; stored
  // as the "Font" record when `store`.
  void ApplyFont(const FontRecord& font, bool store);
  // The display font as a record (the stored one, or the designed font).
  FontRecord DisplayFont() const;

  // RecorderDisplay
  void ShowStatus(const std::string& text, StatusColour colour) override;
  void ShowDepth(const std::string& text) override;
  void ShowSpeed(const std::string& text) override;
  void ShowMark(const std::string& text) override;
  void LightMark(bool lit) override;
  void ShowCounterTime(const std::string& text) override;
  void ShowDirection(const std::string& text) override;
  void ShowTitle(const std::string& text) override;
  void RecordingChanged(bool recording) override;
  void NextFileEnabled(bool enabled) override;
  void CaptureReleased() override;
  void RecordWritten(const std::string& file, uint32_t depthWord, int32_t timeWord) override;
  // Records that reached their file since the window was made.
  int64_t RecordsWritten() const { return recordsWritten_; }

 protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void changeEvent(QEvent* e) override;

 private:
  void BuildMenu();
  void BuildToolBar();
  void BuildCentre();
  void FirstShow();
  void Layout();
  void FitDesignedFont();
  void SetStatusLook(const QString& text, StatusColour colour);
  void FitStatusText();
  void PaintMarkPanel();
  void WriteButton();
  void CatchButton(bool down);
  void SetupItem();
  void PropertiesItem();
  void AboutItem();
  void StartCommandLineRecording();
  void StorePlacement();

  RecorderWindowSetup setup_;
  std::unique_ptr<Notifier> ownNotifier_;
  std::unique_ptr<FileDialogs> ownDialogs_;
  std::unique_ptr<FileDialogs> presetDialogs_;
  std::unique_ptr<Pacer> ownPacer_;
  Services services_;
  std::unique_ptr<RecorderSettingsStore> settingsStore_;
  RecorderSettings settings_;
  std::unique_ptr<RecorderCore> core_;

  QToolButton* writeBtn_ = nullptr;
  QToolButton* nextFileBtn_ = nullptr;
  QToolButton* catchBtn_ = nullptr;
  QAction* recordToMi_ = nullptr;
  QAction* nextMi_ = nullptr;
  QAction* setupMi_ = nullptr;
  QLabel* label1_ = nullptr;
  QLabel* label2_ = nullptr;
  QLabel* panel3_ = nullptr;
  QLabel* panel4_ = nullptr;
  QSplitter* splitter1_ = nullptr;  // speed | expected mark
  QSplitter* splitter2_ = nullptr;  // depth label / panels
  QLabel* statusPanel0_ = nullptr;
  QLabel* statusPanel1_ = nullptr;
  QTimer* timer1_ = nullptr;
  TSetupDlg* setupDlg_ = nullptr;
  TInterfaceDlg* interfaceDlg_ = nullptr;

  bool shown_ = false;
  bool closing_ = false;
  bool recordingLook_ = false;
  bool markLit_ = false;
  bool fontStored_ = false;     // a "Font" record is in use
  FontRecord font_;
  QString status_;              // the core's last status text and colour
  StatusColour statusColour_ = StatusColour::Red;
  bool silentShown_ = false;
  int64_t lastFrameMs_ = 0;
  int64_t recordsWritten_ = 0;
};

}  // namespace qv
