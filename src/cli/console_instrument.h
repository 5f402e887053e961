#pragma once
// The workstation's instrument operations driven from a console: the link on
// a port named on the command line, the main window's part answered by the
// tool, and the reader's events handed back on this thread as the window's
// message loop does.
#include <string>

#include "cli/session.h"
#include "instrument/instrument_context.h"
#include "instrument/memory_reader.h"
#include "workstation/instrument_operations.h"

namespace qv::cli {

// The main window's part, as far as the instrument actions ask for it.
class ConsoleInstrumentUi : public InstrumentUi {
 public:
  ConsoleInstrumentUi(Session& s, InstrumentPort port) : s_(s), port_(std::move(port)) {}
  InstrumentOperations* ops = nullptr;
  bool savePending = false;

  InstrumentPort ChosenPort() override { return port_; }
  void EnableInstrumentActions(bool) override {}
  void OpenParametersDialog() override {}
  void ShowInstrumentPanel() override;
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

// The reader's events, handed back on this thread; remembers how the last
// reading ended.
class ReaderPump : public ReaderSink {
 public:
  explicit ReaderPump(InstrumentOperations*& ops) : ops_(ops) {}
  void ReaderProgress(int kind, const std::string& text, int percent) override {
    mailbox_.ReaderProgress(kind, text, percent);
  }
  void ReaderFinished(int kind, int result) override { mailbox_.ReaderFinished(kind, result); }
  // Runs until no reader is left and no event is pending.
  void Run();

  int lastKind = 0, lastResult = -1, finished = 0;

 private:
  InstrumentOperations*& ops_;
  ReaderMailbox mailbox_;
};

// Everything the operations need, on the session's data set. The port is a
// serial device unless a USB adapter's serial number is given.
class ConsoleInstrument {
 public:
  ConsoleInstrument(Session& s, const std::string& port, const std::string& usbSerial);
  ~ConsoleInstrument();
  ConsoleInstrument(const ConsoleInstrument&) = delete;
  ConsoleInstrument& operator=(const ConsoleInstrument&) = delete;

  // The read-state action to its end: the records are then in the session's
  // data set. False when no instrument answered or the reading failed (the
  // message was shown or printed).
  bool ReadState();
  // The read-data action (the state first, then the memory) to its end.
  bool ReadData();

  Session& session;
  InstrumentPort port;
  InstrumentContext context;
  ConsoleInstrumentUi ui;
  WholeMemoryDialogs dialogs;
  InstrumentOperations* opsRef = nullptr;
  ReaderPump pump;
  InstrumentOperations ops;

 private:
  bool Run(void (InstrumentOperations::*action)(), int kind);
};

}  // namespace qv::cli
