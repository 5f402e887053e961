#include "cli/instrument_reading.h"
#include "cli/paths.h"

#include <cstdio>
#include <filesystem>

#include "instrument/instrument_context.h"
#include "workstation/instrument_operations.h"
#include "instrument/memory_reader.h"

namespace qv::cli {
namespace {

// The main window's part, as far as the instrument actions ask for it.
class ConsoleInstrumentUi : public InstrumentUi {
 public:
  ConsoleInstrumentUi(Session& s, InstrumentPort port) : s_(s), port_(std::move(port)) {}
  InstrumentOperations* ops = nullptr;
  bool savePending = false;

  InstrumentPort ChosenPort() override { return port_; }
  void EnableInstrumentActions(bool) override {}
  void OpenParametersDialog() override {}
  void ShowInstrumentPanel() override {
    s_.ws->ShowPanel();
    if (ops) ops->WellheadGauge = s_.ws->panel.wellheadGauge;
  }
  void PostSaveReadData() override { savePending = true; }
  void TriggerReadState() override {}
  void OpenDebugDialog(int) override {}

 private:
  Session& s_;
  InstrumentPort port_;
};

// A batch reading takes the whole recorded memory.
class WholeMemoryDialogs : public ReadDialogs {
 public:
  bool AskReadAmount(std::string&) override { return false; }
  bool ChooseInterval(MemoryInterval& interval) override {
    interval.partOnly = false;
    return true;
  }
};

// The reader's events, handed back on this thread as the window's message
// loop does; remembers how the last reading ended.
class ReaderPump : public ReaderSink {
 public:
  explicit ReaderPump(InstrumentOperations*& ops) : ops_(ops) {}
  void ReaderProgress(int kind, const std::string& text, int percent) override {
    mailbox_.ReaderProgress(kind, text, percent);
  }
  void ReaderFinished(int kind, int result) override { mailbox_.ReaderFinished(kind, result); }

  // Runs until no reader is left and no event is pending.
  void Run() {
    for (;;) {
      ReaderEvent ev;
      if (mailbox_.Wait(ev, 100)) {
        if (ev.message == kMsgReaderProgress) {
          ops_->ReaderProgress(ev.kind, ev.text, ev.percent);
        } else {
          lastKind = ev.kind;
          lastResult = ev.result;
          ++finished;
          ops_->ReaderFinished(ev.kind, ev.result);
        }
        continue;
      }
      if (ops_->stateReader() == nullptr && ops_->dataReader() == nullptr) break;
    }
  }

  int lastKind = 0, lastResult = -1, finished = 0;

 private:
  InstrumentOperations*& ops_;
  ReaderMailbox mailbox_;
};

}  // namespace

std::string DataFileName(const std::string& output) {
  const std::filesystem::path p = Utf8Path(output);
  if (p.has_filename() && !p.has_extension()) return output + ".b3d";
  return output;
}

bool ReadInstrument(Session& s, const ReadRequest& request) {
  InstrumentPort port;
  port.name = request.port;
  port.serial = request.usbSerial.empty() ? "RS-232C" : request.usbSerial;
  const std::string output = DataFileName(request.output);

  InstrumentContext context;
  ConsoleInstrumentUi ui(s, port);
  WholeMemoryDialogs dialogs;
  InstrumentOperations* opsRef = nullptr;
  ReaderPump pump(opsRef);
  Services services = s.console.Bundle();
  InstrumentOperations ops(context, s.ws->data, services, ui, dialogs, &pump, &s.console.notifier);
  opsRef = &ops;
  ui.ops = &ops;
  s.ws->closeLink = [&ops] { ops.CloseLink(); };
  struct ForgetLink {
    Workstation& ws;
    ~ForgetLink() { ws.closeLink = nullptr; }
  } forget{*s.ws};

  const int failuresBefore = s.console.notifier.Failures();
  if (request.stateOnly)
    ops.ReadStateAction();
  else
    ops.ReadDataAction();
  pump.Run();
  s.console.status.Finish();
  ops.CloseLink();

  const int wanted = request.stateOnly ? kStateReading : kDataReading;
  if (pump.finished == 0 || pump.lastKind != wanted || pump.lastResult != 0) {
    // The operations show their own failures; a link that never identified
    // an instrument says so only on the status bar.
    if (s.console.notifier.Failures() == failuresBefore) {
      if (!context.identified && pump.finished == 0)
        PrintError("Инициализация не выполнена: прибор не отвечает через " + port.name);
      else
        PrintError("Чтение завершилось с ошибкой");
    }
    return false;
  }

  if (request.stateOnly) {
    // The records alone, in the data file's layout.
    auto chars = s.ws->data.CharBuf;
    auto status = s.ws->data.StatusBuf;
    s.ws->data.TakeReadData(chars.data(), chars.size(), status.data(), {});
  } else if (!ui.savePending) {
    PrintError("Чтение завершилось с ошибкой");
    return false;
  }

  // The save step of a fresh reading: the temporary file first, then the
  // named file, which is reopened for processing.
  const std::string temp = output + ".tmp";
  s.console.dialogs.Next(output);
  std::string dataDir = s.params->BankDir;
  const bool reopened = ops.SaveReadData(temp, dataDir, s.ws->Hooks());
  s.console.status.Finish();
  if (s.ws->data.DataFileName != output) {
    if (s.console.notifier.Failures() == failuresBefore) PrintError("Не удалось сохранить данные в файле " + output);
    if (std::filesystem::exists(Utf8Path(temp))) PrintError("Прочитанные данные сохранены в файле " + temp);
    return false;
  }
  std::error_code ec;
  std::filesystem::remove(Utf8Path(temp), ec);
  if (!reopened && !request.stateOnly) return false;
  return true;
}

}  // namespace qv::cli
