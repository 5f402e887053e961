#pragma once
// RecorderCore: the depth recorder without its window. It owns the counter
// worker, runs the 150 ms tick that turns the latest counter frame into
// depth, time and speed, keeps the counter's magnetic-mark window up to date,
// sends the counter its commands and writes the depth file series. The window
// (or the command-line tool) calls Tick() from its timer and the operations
// from its dialogs, and shows what the core reports through RecorderDisplay.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "common/services.h"
#include "recorder/counter_worker.h"
#include "recorder/mervik_file.h"
#include "recorder/recorder_settings.h"

namespace qv {

enum class StatusColour { Red, Yellow, Green };
// Windows colour values of the status texts.
uint32_t ColourValue(StatusColour c);

// What the recorder window shows. Every call comes from the thread that
// drives the core (the window thread).
class RecorderDisplay {
 public:
  virtual ~RecorderDisplay() = default;
  virtual void ShowStatus(const std::string& text, StatusColour colour) {}  // status label
  virtual void ShowDepth(const std::string& text) {}        // depth label: "12.34 м"
  virtual void ShowSpeed(const std::string& text) {}        // speed panel: "818 м/ч" or empty
  virtual void ShowMark(const std::string& text) {}         // expected-mark panel: "50.0 м"
  virtual void LightMark(bool lit) {}                       // expected-mark panel colours swapped
  virtual void ShowCounterTime(const std::string& text) {}  // status panel 0
  virtual void ShowDirection(const std::string& text) {}    // status panel 1
  virtual void ShowTitle(const std::string& text) {}        // application title while minimised
  virtual void RecordingChanged(bool recording) {}          // the window's recording state
  virtual void NextFileEnabled(bool enabled) {}             // "Следующий файл", "Начать следующий"
  virtual void CaptureReleased() {}                         // the capture button goes up
  // A record has reached the current file (after its write succeeded).
  virtual void RecordWritten(const std::string& file, uint32_t depthWord, int32_t timeWord) {}
};

// Directions of the cable, from the text of status panel 1.
constexpr char kTextDown[] = "С П У С К";
constexpr char kTextUp[] = "П О Д Ъ Ё М";
constexpr char kTextStop[] = "ОСТАНОВКА";

// Texts of the setup dialog's fields, as the core rewrites them.
struct SetupTexts {
  std::string step;      // cm, 4 decimals
  std::string distance;  // m, 1 decimal
  std::string width;     // cm, 1 decimal
  bool correctionOn = true;
};

// What the status label's tag carries for the timer: the state of the port
// and of the recording.
enum class LabelTag : int {
  PortToOpen = -1,     // the next tick asks the worker to open the port
  OpenRequested = 0,   // open request sent, or the first usable tick pending
  Usable = 1,          // usable and not recording
  ErrorShown = 2,      // an error is shown
  RecordingShown = 3,  // "Регистрация ведется в файл ..." is shown
};

struct RecorderOptions {
  char decimalSeparator = '.';  // the system's decimal separator
  int tickMs = 150;             // used by Run()
};

class RecorderCore {
 public:
  // services: notifier (messages, beeps, sounds; also called from the worker
  // thread), dialogs (the record-file dialog), pacer (time). store may be
  // null (nothing is stored). The factory makes links (default CreateLink).
  RecorderCore(Services services, RecorderDisplay* display, RecorderSettings settings,
               RecorderSettingsStore* store = nullptr, CounterWorker::LinkFactory factory = {},
               RecorderOptions options = {});
  ~RecorderCore();  // ends the worker and waits for it
  RecorderCore(const RecorderCore&) = delete;
  RecorderCore& operator=(const RecorderCore&) = delete;

  // First show: starts the worker thread, waits 100 ms and marks the port
  // to be opened by the first tick.
  void Start();
  // The same without a thread: the caller drives the worker with
  // Worker().Step() (tests in virtual time).
  void StartWithoutThread();
  // One timer tick.
  void Tick();
  // Ticks every tickMs until `ms` have passed or *stop turns true.
  void Run(int64_t ms, const std::atomic<bool>* stop = nullptr);

  // ---- the setup dialog ----
  SetupTexts ConstantTexts() const;
  // Each returns the field rewritten fixed-point.
  std::string SetDepth(const std::string& depthField);         // m
  std::string SetExpectedMark(const std::string& markField);   // m
  SetupTexts SetParameters(const std::string& stepField, const std::string& distanceField,
                           const std::string& widthField, bool correctionOn);
  // The capture toggle. Pressing asks first; false when the answer is No
  // (the button goes up, nothing is sent).
  bool PressCapture();
  void ReleaseCapture();
  bool CaptureArmed() const { return captureArmed_; }

  // ---- the interface dialog ----
  // A port line chosen in the list: reopens the link and stores the choice.
  void ChoosePort(const std::string& portLine);
  void ChoosePort(LinkKind kind, const PortEntry& entry);

  // ---- recording ----
  // "&Записать в ...": asks for a name and starts a series.
  void RecordTo();
  // The "Запись" button.
  void RecordButton();
  // "Начать следующий" / "Следующий файл".
  void NextFile();
  // Starts recording into the open file of the series.
  void StartRecording();
  void StopRecording();
  bool Recording() const { return recording_; }

  // ---- window state ----
  void SetMinimised(bool minimised) { minimised_ = minimised; }
  // Closing: asks; on Yes ends the worker and stops recording, true.
  bool ConfirmClose(const std::string& windowCaption);

  // ---- state, for the window and tests ----
  double DepthCm() const { return depth_; }
  int32_t CounterTime() const { return counterTime_; }
  double StepCm() const { return step_; }
  double MarkDistanceCm() const { return markDistance_; }
  double WindowWidthCm() const { return windowWidth_; }
  bool CorrectionOn() const { return correctionOn_; }
  double ExpectedMarkCm() const { return expectedMark_; }
  double WindowLowCm() const { return windowLow_; }
  double WindowHighCm() const { return windowHigh_; }
  int Direction() const;  // +1 down, -1 up, 0 otherwise
  LabelTag StatusTag() const { return tag_; }
  int GlitchCount() const { return glitches_; }
  LinkKind ChosenLinkKind() const { return settings_.linkKind; }
  const PortEntry& Port() const { return settings_.port; }
  const RecorderSettings& Settings() const { return settings_; }
  const MervikFile& File() const { return file_; }
  const std::string& ChosenName() const { return chosenName_; }
  // Counter time at the header of the current file (hundredths): a record's
  // counter time is this + time word / 10.
  int32_t FileStartCounterTime() const { return fileStartTime_; }
  bool HeaderPending() const { return headerPending_; }
  CounterWorker& Worker() { return worker_; }

 private:
  void Status(const std::string& text, StatusColour colour, LabelTag tag);
  // The steps of a tick, in order. A step that returns false ends the tick.
  bool KeepPortOpen();
  void FirstUsableTick();
  bool TakeLatestFrame(bool& countChanged, bool& statusEvent);
  void FollowMark(bool mark, int64_t now);
  void SendPendingCommands();
  void UpdateSpeed();
  void UpdateMarkLight();
  void StoreSettings(const std::function<void()>& store);
  void Send(const std::vector<uint8_t>& bytes);
  void AutomaticCorrection(int64_t now);
  void RecordingStep(bool countChanged, bool statusEvent);
  void ShowOpenError(const std::string& text, uint32_t error);
  std::string Fixed(double v, int decimals) const;

  Services services_;
  RecorderDisplay* display_;
  RecorderDisplay nullDisplay_;
  RecorderSettings settings_;
  RecorderSettingsStore* store_;
  RecorderOptions options_;

  CounterShared shared_;
  CounterWorker worker_;

  LabelTag tag_ = LabelTag::OpenRequested;

  // Counter values as the timer holds them (cm, hundredths of a second).
  double depth_ = 0;
  int32_t counterTime_ = 0;
  int glitches_ = 0;
  int32_t status_ = 0;   // status value plus the mark
  bool markBit_ = false;
  double step_ = 1.0;
  double markDistance_ = 1000;
  double windowWidth_ = 100;
  bool correctionOn_ = true;
  double expectedMark_ = 0, windowLow_ = 0, windowHigh_ = 0;
  double expectedToSend_ = 0, windowToSend_ = 0, depthToSend_ = 0;
  bool pendingDepth_ = false, pendingWindow_ = false;
  int pendingAck_ = 0;
  int64_t nextCorrectionTick_ = 0;
  int32_t speedRefTime_ = 0;
  double speedRefDepth_ = 0;
  std::string directionText_;
  bool markLit_ = false;
  bool captureArmed_ = false;
  bool minimised_ = false;
  bool inTick_ = false;

  // Recording.
  MervikFile file_;
  std::string chosenName_;
  bool recording_ = false;
  bool headerPending_ = false;
  int64_t timeBase_ = 0;
  int32_t fileStartTime_ = 0;
  int64_t lastRecordTick_ = 0;
  bool nextEnabled_ = false;
};

}  // namespace qv
