#pragma once
// What the main window's "Прибор" actions do: set up the link on the port
// chosen in the settings and identify the instrument (InitLink), close it,
// start and stop measurements, switch the instrument off, read its state and
// its memory through the reader thread, and take the reader's end. Runs on
// the window's thread; the window reaches it through InstrumentUi and the
// two small dialog services below, and hands the reader's messages (2024,
// 2025) and its own save message (2026) back in.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/services.h"
#include "data/data_set.h"
#include "instrument/third_model.h"
#include "instrument/command_exchange.h"
#include "instrument/instrument_context.h"
#include "instrument/memory_reader.h"

namespace qv {

// The port of the settings (PriborLinkPortName, PriborLinkPortSerial).
struct InstrumentPort {
  std::string name;
  std::string serial;  // "RS-232C" (any case): a serial port; else a USB adapter's serial number
  bool IsSerial() const;
};

// What the operations need of the main window.
class InstrumentUi {
 public:
  virtual ~InstrumentUi() = default;
  virtual InstrumentPort ChosenPort() = 0;
  // The instrument actions (PribReadData, ReadDBtn, PribReadStat, ReadSBtn,
  // FileOpenItem, OpenBtn, PribNastr, SetupPBtn, PribTurnOffMi) and the
  // processing actions (ProcMenu, VGraphBtn, HGraphBtn, TableBtn).
  virtual void EnableInstrumentActions(bool on) = 0;
  // The program parameters dialog, where the port is chosen.
  virtual void OpenParametersDialog() = 0;
  // Shows the characteristics and status of the current data set on the
  // instrument panel (third or second model by CurrentModel); the panel sets
  // WellheadGauge.
  virtual void ShowInstrumentPanel() = 0;
  // Posts window message 2026: the save step of a fresh reading.
  virtual void PostSaveReadData() = 0;
  // Runs the read-state action as its F8 short-cut does (posted, not nested).
  virtual void TriggerReadState() = 0;
  // The debugging dialog with the instrument's memory block count.
  virtual void OpenDebugDialog(int blockCount) = 0;
  // Lets the current data set go before a reading fills it anew; a window
  // also clears what showed it (caption, processing actions, open views).
  virtual void DiscardDataSet(DataSet& data) { data.ReleaseImage(); }
};

// The two dialogs of the memory reading.
struct MemoryInterval {
  // ms since 1601 on the local wall clock
  int64_t recordedFrom = 0, recordedTo = 0;
  int64_t chosenFrom = 0, chosenTo = 0;
  bool partOnly = false;  // "Прочитать данные только в указанном интервале времени: "
};

class ReadDialogs {
 public:
  virtual ~ReadDialogs() = default;
  // "Сколько прочитать": the text typed into Edit1 (default "10"); false on cancel.
  virtual bool AskReadAmount(std::string& typed) = 0;
  // "Выберите часть данных для чтения из прибора": false on cancel; on OK the
  // chosen range (with to not before from) and the choice.
  virtual bool ChooseInterval(MemoryInterval& interval) = 0;
};

enum class InitLinkResult : int { Cancelled = -1, NotIdentified = 0, Identified = 1 };

class InstrumentOperations {
 public:
  using LinkFactory = std::function<std::unique_ptr<ILink>(LinkKind kind)>;

  // readerOwner receives the readers' progress and end on the reader thread
  // and marshals them back (to ReaderProgress and ReaderFinished);
  // readerNotifier shows the reader's messages from its thread (the window's
  // notifier if it is safe from another thread). factory makes links
  // (CreateLink when empty).
  InstrumentOperations(InstrumentContext& context, DataSet& data, Services services, InstrumentUi& ui,
                       ReadDialogs& dialogs, ReaderSink* readerOwner, Notifier* readerNotifier = nullptr,
                       LinkFactory factory = {});
  ~InstrumentOperations();
  InstrumentOperations(const InstrumentOperations&) = delete;
  InstrumentOperations& operator=(const InstrumentOperations&) = delete;

  // Status panels: panel 1 the text, panel 2 the percentage + " %" (none
  // for a negative one); pending window messages are then handled.
  void ShowStatus(const std::string& text, int percent, StatusSink* panels);
  void ShowStatus(const std::string& text, int percent = -1) { ShowStatus(text, percent, services_.status); }

  InitLinkResult InitLink(StatusSink* panels);
  InitLinkResult InitLink() { return InitLink(services_.status); }
  void CloseLink();
  bool StartStopMeasurements(bool start, StatusSink* panels);
  bool StartStopMeasurements(bool start) { return StartStopMeasurements(start, services_.status); }
  bool PowerOff();
  bool CheckPortChosen();

  // Readers.
  bool ReadState(uint8_t* charBuf, uint8_t* statusBuf);
  bool ReadData(int64_t start, size_t length, uint8_t* buffer,
                const std::string& text = "Чтение данных из прибора");

  // Actions of the window.
  void ReadStateAction();     // PribReadStat, ReadSBtn, F8
  void ReadDataAction();      // PribReadData, ReadDBtn, F9
  void ReadAllMemoryAction(); // ReadAllMemMi
  void PowerOffAction();      // PribTurnOffMi
  void ForcedStartAction();   // PriborHandStartMi
  void DebugAction();         // DebugMi

  // Window messages from the reader: 2024 and 2025.
  void ReaderProgress(int kind, const std::string& text, int percent);
  void ReaderFinished(int kind, int result);
  // Window message 2026: hands the fresh reading to the data set, which
  // writes the temporary file, asks for a name and reopens.
  bool SaveReadData(const std::string& tempPath, std::string& dataDirectory, const DataSetHooks& hooks);

  // A key pressed during instrument access: asks "Прервать обращение к
  // прибору" and stops the running reader or the cancellable operation.
  // Returns whether anything was running.
  bool AbortOnKey();
  // Before opening a file, saving or closing: stops both readers and waits
  // for them up to 50 x 200 ms, handling window messages between steps.
  void ForcedAbort();

  // The reader of a kind, if one exists.
  TPribMemReadTrd* stateReader() const { return stateReader_.get(); }
  TPribMemReadTrd* dataReader() const { return dataReader_.get(); }
  // The memory image being read (handed to the data set on success).
  const std::vector<uint8_t>& readImage() const { return readImage_; }

  // Flags of the window that these actions use.
  bool ReadDataPending = false;
  bool WellheadGauge = false;  // set by the instrument panel
  bool CharacteristicsPresent = false;
  bool StatusPresent = false;

 private:
  CommandExchange Ex();
  Pacer& pacer();
  MsgAnswer Ask(const std::string& caption, const std::string& text, MsgIcon icon,
              MsgButtons buttons = MsgButtons::Ok);
  void ReadDataPhase2();
  int PlanRing(int64_t& start, int64_t& length);
  bool ReadRingTimes(const InstrumentId& id, int firstPage, int lastPage, int64_t& t1, int64_t& t2);
  static bool RingTimesOf(const InstrumentId& id, const uint8_t* firstPage, const uint8_t* lastPage, int64_t& t1,
                          int64_t& t2);
  InitLinkResult InitLinkOn(const InstrumentPort& port, StatusSink* panels);
  void StartReader(std::unique_ptr<TPribMemReadTrd>& slot, int kind, const std::vector<ReadSegment>& segments,
                   const std::string& text);
  TPribMemReadTrd* RunningReader() const;

  InstrumentContext& context_;
  DataSet& data_;
  Services services_;
  InstrumentUi& ui_;
  ReadDialogs& dialogs_;
  ReaderSink* readerOwner_;
  Notifier* readerNotifier_;
  LinkFactory factory_;
  RealPacer fallbackPacer_;

  CancelFlag linkCancel_{false};  // the cancel flag of InitLink
  std::unique_ptr<TPribMemReadTrd> stateReader_;
  std::unique_ptr<TPribMemReadTrd> dataReader_;
  std::vector<uint8_t> readImage_;
};

}  // namespace qv
