/*
 * Runs the dialogue with the instrument: sets up the link, sends commands, starts the background
 * readers and acts on their end messages. Reading data takes two rounds: ReadDataAction sets
 * ReadDataPending and reads the state, ReaderFinished runs the action again, and ReadDataPhase2
 * plans the range and starts the data reader. The steps share the context, which holds the link,
 * the identified flag and the cancel pointer. A reader gets raw pointers into data_ or readImage_,
 * so these buffers must not move or shrink while it runs.
 */
#include "workstation/instrument_operations.h"

#include <algorithm>
#include <cctype>
#include <new>

#include "common/binary.h"
#include "common/last_error.h"
#include "instrument/memory_read_plan.h"

namespace qv {

namespace {

constexpr const char* kInitText = "Инициализация связи с прибором КВЕР-Б3";
// Together the two values bound the wait in ForcedAbort at about 50 * 200 ms = 10 s.
constexpr int kAbortWaitSteps = 50;
constexpr int kAbortWaitStepMs = 200;

bool EqualsNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

}  // namespace

// The serial field doubles as the kind of port: this one text means a serial link, and InitLinkOn
// treats everything else as USB.
bool InstrumentPort::IsSerial() const { return EqualsNoCase(serial, "RS-232C"); }

// A null readerNotifier falls back to the common notifier and an empty factory to CreateLink. The
// context, data set, window and dialogs are kept by reference and must outlive this object.
InstrumentOperations::InstrumentOperations(InstrumentContext& context, DataSet& data, Services services,
                                           InstrumentUi& ui, ReadDialogs& dialogs, ReaderSink* readerOwner,
                                           Notifier* readerNotifier, LinkFactory factory)
    : context_(context),
      data_(data),
      services_(services),
      ui_(ui),
      dialogs_(dialogs),
      readerOwner_(readerOwner),
      readerNotifier_(readerNotifier ? readerNotifier : services.notifier),
      factory_(factory ? std::move(factory) : LinkFactory([](LinkKind kind) { return CreateLink(kind); })) {}

InstrumentOperations::~InstrumentOperations() {
  // The readers stop and end before the context and the buffers go.
  stateReader_.reset();
  dataReader_.reset();
}

// Without a pacer in the services the object's own fallback is used, so callers need no null
// check.
Pacer& InstrumentOperations::pacer() { return services_.pacer ? *services_.pacer : fallbackPacer_; }

CommandExchange InstrumentOperations::Ex() { return CommandExchange(context_, pacer(), *services_.notifier); }

MsgAnswer InstrumentOperations::Ask(const std::string& caption, const std::string& text, MsgIcon icon,
                                    MsgButtons buttons) {
  return services_.notifier->Show(caption, text, icon, buttons);
}

void InstrumentOperations::ShowStatus(const std::string& text, int percent, StatusSink* panels) {
  // Without panels the call returns before Pump, so no window messages are handled either.
  if (panels == nullptr) return;
  panels->Status(1, text);
  // A negative percentage blanks the second panel instead of showing a number.
  panels->Status(2, percent < 0 ? std::string() : std::to_string(percent) + " %");
  pacer().Pump();
}

// ---------------------------------------------------------------------------
// Link set-up

InitLinkResult InstrumentOperations::InitLink(StatusSink* panels) {
  // The port is asked of the window before the work leaves its thread; the set-up then uses this
  // copy.
  const InstrumentPort port = ui_.ChosenPort();
  InitLinkResult result = InitLinkResult::NotIdentified;
  // The set-up waits for the instrument: off the window thread (Await), so
  // that the window keeps answering and a key can ask to stop it.
  pacer().Await([&] { result = InitLinkOn(port, panels); });
  return result;
}

// Makes up to two passes, each with a newly made link: open, reset the control lines, configure,
// then try to identify the instrument three times. A pass that fails drops its link, so the next
// one starts clean. On success the link stays in the context for the commands and readers that
// follow.
InitLinkResult InstrumentOperations::InitLinkOn(const InstrumentPort& port, StatusSink* panels) {
  // The flag outlives the call: the window may still write through the
  // reference it took just as the set-up ends.
  linkCancel_.store(false);
  // While this pointer is set, AbortOnKey knows that a set-up is running even though no reader
  // exists.
  context_.cancel.store(&linkCancel_);
  const bool serial = port.IsSerial();
  const std::string text = std::string(kInitText) + " через " + port.name;
  bool stopped = false;

  // These three fields change together, so that no identified flag or reported error survives the
  // link it belonged to.
  auto dropLink = [&] {
    context_.link.reset();
    context_.identified = false;
    context_.errorFetchReported = false;
  };

  for (int pass = 0; pass < 2 && !stopped; ++pass) {
    if (context_.Cancelled()) {
      stopped = true;
      break;
    }
    ShowStatus(text, 0, panels);
    dropLink();
    std::unique_ptr<ILink> made = factory_(serial ? LinkKind::Serial : LinkKind::Usb);
    // A factory that returns nothing uses up the pass without a message.
    if (!made) continue;
    std::shared_ptr<ILink> link(std::move(made));
    if (!link->Open(PortEntry(port.name, port.serial))) {
      link.reset();
      // The first failure to open is passed over silently; only the second is told to the user.
      if (pass == 0) continue;
      std::string message = "Не удалось открыть для связи порт '" + port.name + "' {" + port.serial + "}!";
      if (!serial)
        message += "\nПроверьте, подключено ли устройство и установлены ли правильно драйверы для него !";
      Ask("Ошибка", message, MsgIcon::Warning);
      break;
    }
    context_.link = link;
    try {
      Pacer& p = pacer();
      // The control lines are switched off and on again with a pause after each change. Errors and
      // buffered bytes are cleared both times, so that leftovers of the switching are not taken
      // for an answer.
      link->SetControlLines(false);
      p.Sleep(kLineTurnPauseMs);
      link->ClearErrors(nullptr, nullptr);
      link->Purge(kPurgeBoth);
      p.Sleep(kLineTurnPauseMs);
      link->SetControlLines(true);
      p.Sleep(kLineTurnPauseMs);
      link->ClearErrors(nullptr, nullptr);
      link->Purge(kPurgeBoth);
      ShowStatus(text, 10, panels);

      if (context_.Cancelled()) {
        stopped = true;
        dropLink();
        break;
      }
      link->Purge(kPurgeBoth);
      if (!link->Configure(kInstrumentBaud, kOneStopBit, kInstrumentByteSize, kAdapterDefault, kAdapterDefault)) {
        // A refused configuration on the first pass is retried quietly with a new link. On the
        // second it throws, and the handler below shows the system's error and drops the link.
        if (pass == 0) {
          dropLink();
          continue;
        }
        throw LastErrorMsg("Произошла ошибка:\n");
      }
      // Unlike a refused configuration, a failure here is shown on either pass; after the first
      // pass the loop still makes its second try.
      if (!link->SetReadTimeout(kLinkReadTimeoutMs) || !link->SetControlLines(true)) throw LastErrorMsg("Произошла ошибка:\n");
      p.Sleep(kLinkSettleMs);
      ShowStatus(text, 25, panels);

      int percent = 25;
      for (int attempt = 0; attempt < 3; ++attempt) {
        if (context_.Cancelled()) {
          stopped = true;
          break;
        }
        // Stale bytes are purged before each try, so a late answer to the previous one is not read
        // as the answer to this one.
        p.Pump();
        link->Purge(kPurgeBoth);
        link->ClearErrors(nullptr, nullptr);
        if (Ex().ReadIdentification(data_.CharVersion) == kResultOk) {
          data_.CurrentModel = ModelThird;
          ShowStatus(text, 100, panels);
          break;
        }
        // Failed tries move the display from 25 to 45, 65 and 85 percent; a success jumps to 100.
        percent += 20;
        ShowStatus(text, percent, panels);
      }
      // Nothing in this function sets identified to true, so the test relies on the identification
      // exchange to have done it.
      if (stopped || !context_.identified) dropLink();
      if (context_.identified) break;
    } catch (const LastErrorMsg& e) {
      Ask("Внимание !", e.Message(), MsgIcon::Error);
      dropLink();
    }
  }

  if (stopped) {
    context_.identified = false;
    services_.notifier->Beep(BeepKind::Error);
  }
  // Cleared on both outcomes, since a non-null pointer would make AbortOnKey offer to stop a
  // set-up that has ended.
  context_.cancel.store(nullptr);
  const bool identified = context_.identified;
  if (identified) {
    ShowStatus(text, 100, panels);
    services_.notifier->Beep(BeepKind::Default);
    // Every identified link gets a new mutex, and CloseLink lets go of it together with the link.
    context_.mutex = std::make_shared<std::timed_mutex>();
    pacer().Sleep(kLinkSettleMs);
  }
  ShowStatus(identified ? "Инициализация выполнена" : "Инициализация не выполнена", -1, panels);
  if (stopped) return InitLinkResult::Cancelled;
  return identified ? InitLinkResult::Identified : InitLinkResult::NotIdentified;
}

// Returns the context to its unlinked state. The actions call it before InitLink, so each of them
// begins with a fresh set-up.
void InstrumentOperations::CloseLink() {
  context_.identified = false;
  context_.link.reset();
  context_.errorFetchReported = false;
  context_.mutex.reset();
}

bool InstrumentOperations::StartStopMeasurements(bool start, StatusSink* panels) {
  const std::string base = start ? "Запуск измерений." : "Остановка измерений.";
  bool done = false;
  // The exchange runs inside Await, and the failure message waits until it is over.
  pacer().Await([&] {
    for (int attempt = 0; attempt < 2 && !done; ++attempt) {
      ShowStatus(attempt == 0 ? base : base + " Повторная попытка.", -1, panels);
      CommandExchange ex = Ex();
      // Each attempt wakes the instrument first; if that fails, the start or stop command is not
      // sent in that attempt.
      done = ex.WakeUp() == kResultOk && ex.StartStop(start) == kResultOk;
    }
  });
  if (done) return true;
  Ask("Сбой", std::string("Не удалось ") + (start ? "запустить" : "остановить") + " измерения", MsgIcon::Error);
  return false;
}

// Tries twice and shows nothing itself: PowerOffAction words both outcomes. An instrument that
// does not wake up uses up the attempt without being sent the command.
bool InstrumentOperations::PowerOff() {
  bool acknowledged = false;
  pacer().Await([&] {
    for (int attempt = 0; attempt < 2 && !acknowledged; ++attempt) {
      CommandExchange ex = Ex();
      if (ex.WakeUp() != kResultOk) continue;
      acknowledged = ex.PowerOffCommand(PowerOffGuard()) == kResultOk;
    }
  });
  return acknowledged;
}

bool InstrumentOperations::CheckPortChosen() {
  if (!ui_.ChosenPort().name.empty()) return true;
  Ask("Внимание", "Не выбран порт, к которому подключен прибор", MsgIcon::Warning);
  // The answer stays false even if the user picks a port in this dialog, so the action has to be
  // started again.
  ui_.OpenParametersDialog();
  return false;
}

// ---------------------------------------------------------------------------
// Readers

void InstrumentOperations::StartReader(std::unique_ptr<TPribMemReadTrd>& slot, int kind,
                                       const std::vector<ReadSegment>& segments, const std::string& text) {
  slot.reset();  // the previous reader of this kind ends first
  slot = std::make_unique<TPribMemReadTrd>(context_, readerOwner_, *readerNotifier_, pacer());
  slot->Start(kind, data_.CurrentModel, segments, text);
}

// Returns as soon as the reader is started. The buffers are filled later, and ReaderFinished tells
// when they may be used.
bool InstrumentOperations::ReadState(uint8_t* charBuf, uint8_t* statusBuf) {
  StartReader(stateReader_, kStateReading, StateSegments(data_.CharVersion, charBuf, statusBuf),
              "Чтение состояния прибора");
  return true;
}

bool InstrumentOperations::ReadData(int64_t start, size_t length, uint8_t* buffer, const std::string& text) {
  std::vector<ReadSegment> segments = DataSegments(start, length, buffer);
  // The plan is checked before a reader is made, so a false answer means that nothing runs and no
  // end message will come. The caller must then enable the actions itself.
  if (segments.empty() || !SegmentsValid(segments, data_.CurrentModel)) {
    if (services_.status) services_.status->Status(1, "Сбой в программе.");
    return false;
  }
  StartReader(dataReader_, kDataReading, segments, text);
  return true;
}

// A reader whose WaitFor(1) answers true has ended and does not count, even if its object still
// exists. The data reader is asked first.
TPribMemReadTrd* InstrumentOperations::RunningReader() const {
  if (dataReader_ && !dataReader_->WaitFor(1)) return dataReader_.get();
  if (stateReader_ && !stateReader_->WaitFor(1)) return stateReader_.get();
  return nullptr;
}

// ---------------------------------------------------------------------------
// Actions

void InstrumentOperations::ReadStateAction() {
  if (!CheckPortChosen()) return;
  ui_.EnableInstrumentActions(false);
  ui_.DiscardDataSet(data_);
  // The old records and their flags are cleared before the link is tried, so a failed set-up does
  // not leave the previous instrument's state marked as present.
  data_.CharBuf.fill(0);
  data_.StatusBuf.fill(0);
  CharacteristicsPresent = false;
  StatusPresent = false;
  CloseLink();
  InitLink();
  // With a reader started, the actions stay disabled until ReaderFinished enables them.
  if (context_.identified)
    ReadState(data_.CharBuf.data(), data_.StatusBuf.data());
  else
    ui_.EnableInstrumentActions(true);
}

void InstrumentOperations::ReadDataAction() {
  if (!CheckPortChosen()) return;
  ui_.EnableInstrumentActions(false);
  // This also runs in the second round, where ReadDataPhase2 still decodes CharBuf and StatusBuf,
  // so discarding the data set must leave these two records intact.
  ui_.DiscardDataSet(data_);
  if (!ReadDataPending || data_.CurrentModel != ModelThird) {
    // Phase 1: the state first; the reader's end runs the action again.
    CloseLink();
    InitLink();
    if (!context_.identified) {
      ui_.EnableInstrumentActions(true);
      return;
    }
    // Set before the state reader starts, because ReaderFinished tests it to decide whether to go
    // on to the data.
    ReadDataPending = true;
    if (WellheadGauge && !StartStopMeasurements(false)) {
      ReadDataPending = false;
      ui_.EnableInstrumentActions(true);
      return;
    }
    ReadState(data_.CharBuf.data(), data_.StatusBuf.data());
    return;
  }
  ReadDataPhase2();
  ReadDataPending = false;
}

// Every step runs only while error is still kPlanOk, so the first failure falls through to the
// common ending, which tells it and enables the actions.
void InstrumentOperations::ReadDataPhase2() {
  int error = kPlanOk;
  int64_t start = 0;
  int64_t length = 0;
  const InstrumentId id = DecodeCharacteristics(data_.CharBuf);
  const InstrumentStatus status = DecodeStatus(data_.StatusBuf, id);
  CloseLink();
  InitLink();
  if (!context_.identified) {
    error = kPlanNoLink;
  } else {
    DataReadPlan plan = PlanDataRead(id, status);
    error = plan.error;
    start = plan.start;
    length = plan.length;
    // For ring memory PlanRing replaces the planned start and length, possibly after asking the
    // user for an interval.
    if (error == kPlanOk && plan.ring) error = PlanRing(start, length);
  }
  if (error == kPlanOk) {
    try {
      // The image gets its full size before the reader starts, since the reader's segments point
      // into it.
      readImage_.assign(static_cast<size_t>(length), 0);
    } catch (const std::bad_alloc&) {
      error = kPlanNoMemory;
    }
  }
  if (error == kPlanOk) {
    if (!ReadData(start, readImage_.size(), readImage_.data(), MemoryReadingText(length))) {
      // Nothing was started: the actions come back.
      ui_.EnableInstrumentActions(true);
      if (WellheadGauge) StartStopMeasurements(true);
    }
    return;
  }
  // kPlanQuiet stands for the user's own refusal in PlanRing and needs no message.
  if (error != kPlanQuiet) Ask("Невозможно продолжить", PlanErrorText(error), MsgIcon::Error);
  ui_.EnableInstrumentActions(true);
  if (WellheadGauge) StartStopMeasurements(true);
}

bool InstrumentOperations::ReadRingTimes(const InstrumentId& id, int firstPage, int lastPage, int64_t& t1,
                                         int64_t& t2) {
  uint8_t first[kPageSize];
  uint8_t last[kPageSize];
  bool read = false;
  pacer().Await([&] {
    CommandExchange ex = Ex();
    // Both pages are needed; if the first fails, the second is not requested.
    read = ex.ReadPage(firstPage, first) == kResultOk && ex.ReadPage(lastPage, last) == kResultOk;
  });
  if (!read) return false;
  return RingTimesOf(id, first, last, t1, t2);
}

bool InstrumentOperations::RingTimesOf(const InstrumentId& id, const uint8_t* firstPage, const uint8_t* lastPage,
                                       int64_t& t1, int64_t& t2) {
  // The first time is taken from bytes 2 to 5 of the first page, the last from bytes 252 to 255 of
  // the last page.
  const CivilTime first = DecodeTime(GetU32(firstPage + 2), id);
  const CivilTime last = DecodeTime(GetU32(lastPage + 252), id);
  if (IsNoTime(first) || IsNoTime(last) || !IsValidCivil(first) || !IsValidCivil(last)) return false;
  t1 = ToFileTimeMs(first);
  t2 = ToFileTimeMs(last);
  // Equal or reversed times are refused, and PlanRing treats this like a failed read.
  return t1 < t2;
}

// Finds the range of a ring memory, offering a choice of interval when its first and last times
// can be read. start and length are written only on success, so a refusal leaves the caller's
// values alone.
int InstrumentOperations::PlanRing(int64_t& start, int64_t& length) {
  const InstrumentId id = DecodeCharacteristics(data_.CharBuf);
  const InstrumentStatus status = DecodeStatus(data_.StatusBuf, id);
  RingSpan span = PlanRingRead(id, status);
  if (span.error != kPlanOk) return span.error;

  int64_t t1 = 0, t2 = 0;
  bool timesRead = false;
  for (int attempt = 0; attempt < 2 && !timesRead; ++attempt) {
    ShowStatus(attempt == 0 ? "Чтение времени из памяти прибора."
                            : "Чтение времени из памяти прибора. Повтор из-за ошибки.");
    // The time pages are requested only in ring mode with a version above 5. Otherwise the user is
    // asked whether to read the whole memory, as after a failed read.
    timesRead = id.memoryMode == kMemoryRing && data_.CharVersion > 5 &&
                ReadRingTimes(id, span.firstTimePage, span.lastTimePage, t1, t2);
  }
  if (!timesRead) {
    if (Ask("Внимание",
            "Не удалось прочитать информацию из память прибора частично.\nПродолжить с чтением всей информации "
            "из памяти прибора целиком ?",
            MsgIcon::Question, MsgButtons::YesNo) != MsgAnswer::Yes)
      return kPlanQuiet;
  } else {
    ShowStatus("");
    MemoryInterval interval{t1, t2, t1, t2, false};
    if (!dialogs_.ChooseInterval(interval)) return kPlanQuiet;
    if (interval.partOnly) {
      NarrowRingSpan(span, t1, t2, interval.chosenFrom, interval.chosenTo);
      // The stored status describes the image that is read.
      SetInstructionPages(data_.StatusBuf, 0, 0, static_cast<int>((span.length - span.blockSize) / 256), id);
    }
  }
  start = span.start;
  length = span.length;
  return kPlanOk;
}

void InstrumentOperations::ReadAllMemoryAction() {
  CloseLink();
  InitLink();
  if (data_.CurrentModel != ModelThird || !context_.identified) {
    services_.notifier->Beep(BeepKind::Error);
    return;
  }
  ui_.DiscardDataSet(data_);
  std::string typed = "10";
  if (!dialogs_.AskReadAmount(typed)) return;
  ui_.EnableInstrumentActions(false);
  const InstrumentId id = DecodeCharacteristics(data_.CharBuf);
  const DataReadPlan plan = PlanReadAll(id, ParseKib(typed));
  bool started = false;
  if (plan.error == kPlanOk) {
    try {
      // The allocation and the start share one try block, so running out of memory leaves started
      // false and the actions are enabled below.
      readImage_.assign(static_cast<size_t>(plan.length), 0);
      started = ReadData(plan.start, readImage_.size(), readImage_.data(), MemoryReadingText(plan.length));
    } catch (const std::bad_alloc&) {
      Ask("Невозможно продолжить", PlanErrorText(kPlanNoMemory), MsgIcon::Error);
    }
  } else {
    Ask("Невозможно продолжить", PlanErrorText(plan.error), MsgIcon::Error);
  }
  if (!started) ui_.EnableInstrumentActions(true);
  ReadDataPending = false;
}

void InstrumentOperations::PowerOffAction() {
  CloseLink();
  InitLink();
  if (!context_.identified) {
    Ask("Внимание", "Сначала неоходимо прочитать состояние прибора", MsgIcon::Warning);
    return;
  }
  // The version comes from the first two bytes of CharBuf, not from data_.CharVersion: 4 is
  // refused, 5 is accepted.
  if (data_.CurrentModel != ModelThird || CharVersionOf(GetU16(data_.CharBuf.data())) <= 4) {
    Ask("Внимание", "Данная команда не поддерживается этим прибором", MsgIcon::Information);
    return;
  }
  if (Ask("Выключение прибора",
          "Прибор будет выключен, и полностью прекратятся измерения!\nВы действительно хотите выключить питание "
          "прибора для экономии батареи ?\n",
          MsgIcon::Question, MsgButtons::YesNo) != MsgAnswer::Yes)
    return;
  if (!PowerOff()) {
    Ask("Внимание",
        "Прибор не отвечает корректно на команду выключения питания!\n Сейчас будет прочитано его состояние "
        "чтобы определить работоспособен он или нет.",
        MsgIcon::Warning);
    // The state reading shows whether the instrument still works, and it sets up its own link.
    ui_.TriggerReadState();
    return;
  }
  CloseLink();
  Ask("Внимание",
      "Прибор выключен!\nОтключите его прямо сейчас от компьютера, чтобы оставить в выключенном состоянии.\nЕсли "
      "прочитать cостояние прибора, его питание будет автоматически включено.",
      MsgIcon::Information);
}

void InstrumentOperations::ForcedStartAction() {
  if (Ask("Внимание",
          "Обычно запуск измерений в приборе программа выполняет автоматически сама по мере необходимости. Вы "
          "должны пользоваться этой командой только в случаях неудачного выполнения программой своих "
          "автоматических действий !\nПродолжить ?",
          MsgIcon::Question, MsgButtons::YesNo) != MsgAnswer::Yes)
    return;
  // No link is set up here, so the command goes over the one already in the context.
  // StartStopMeasurements tells its own failure, which leaves only success to report.
  if (StartStopMeasurements(true)) ShowStatus("Команда запуска выполнена", 100);
}

void InstrumentOperations::DebugAction() {
  CloseLink();
  InitLink();
  if (data_.CurrentModel == ModelThird && context_.identified) {
    ui_.OpenDebugDialog(DecodeCharacteristics(data_.CharBuf).blockCount);
  } else {
    services_.notifier->Beep(BeepKind::Error);
  }
}

// ---------------------------------------------------------------------------
// Reader messages

void InstrumentOperations::ReaderProgress(int kind, const std::string& text, int percent) {
  ShowStatus(text, percent);
}

void InstrumentOperations::ReaderFinished(int kind, int result) {
  ui_.EnableInstrumentActions(true);
  // This destroys the reader whose end is being reported, so whoever delivers the message must not
  // use it afterwards.
  stateReader_.reset();
  dataReader_.reset();
  if (result != 0) {
    ReadDataPending = false;
    if (WellheadGauge) StartStopMeasurements(true);
    // Results from kReadStoppedOffset upwards mean a requested stop; other nonzero results below
    // it are errors.
    ShowStatus(result < kReadStoppedOffset ? "Чтение завершилось с ошибкой" : "Обращение к прибору прервано");
    return;
  }
  if (kind == kStateReading) {
    CharacteristicsPresent = true;
    StatusPresent = true;
    ui_.ShowInstrumentPanel();
    ShowStatus("Чтение завершено");
    // The second round begins here, after the records are marked present and the finished reader
    // is gone.
    if (ReadDataPending) ReadDataAction();
    return;
  }
  if (WellheadGauge) StartStopMeasurements(true);
  // The data set takes copies of the records and the image and is then
  // present; the save step follows on message 2026.
  std::array<uint8_t, kCharBufSize> chars = data_.CharBuf;
  std::array<uint8_t, kStatusBufSize> status = data_.StatusBuf;
  data_.TakeReadData(chars.data(), chars.size(), status.data(), std::move(readImage_));
  // A moved-from vector has an unspecified content, so it is emptied explicitly for the next
  // reading.
  readImage_.clear();
  ui_.PostSaveReadData();
  ShowStatus("Чтение завершено");
}

bool InstrumentOperations::SaveReadData(const std::string& tempPath, std::string& dataDirectory,
                                        const DataSetHooks& hooks) {
  return data_.SaveReadData(tempPath, dataDirectory, services_, hooks);
}

// True means that there was something to interrupt, even if the user answers no. The stop goes to
// the running reader, or to the link set-up when no reader runs.
bool InstrumentOperations::AbortOnKey() {
  TPribMemReadTrd* running = RunningReader();
  if (running == nullptr && context_.cancel.load() == nullptr) return false;
  if (Ask("Внимание", "Прервать обращение к прибору", MsgIcon::None, MsgButtons::YesNo) == MsgAnswer::Yes) {
    // The reader may have ended while the question was open.
    running = RunningReader();
    if (running)
      running->RequestStop();
    else
      context_.RequestCancel();
  }
  return true;
}

// Asks both readers to stop, then waits in short steps and handles messages between them. It gives
// up after the last step even if a reader is still busy.
void InstrumentOperations::ForcedAbort() {
  if (stateReader_) stateReader_->RequestStop();
  if (dataReader_) dataReader_->RequestStop();
  for (int step = 0; step < kAbortWaitSteps; ++step) {
    // Handling messages may deliver the reader's end and destroy it.
    TPribMemReadTrd* running = RunningReader();
    if (running == nullptr) break;
    running->WaitFor(kAbortWaitStepMs);
    pacer().Pump();
  }
}

}  // namespace qv
