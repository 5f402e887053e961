#pragma once
// The workstation's instrument actions without a window, for tests: the
// window side (the chosen port, the calls counted) and the two reading
// dialogs answered from a script, the readers' messages taken as the window
// takes them, and a rig holding all of it for a real link (a
// pseudo-terminal, a COM port under wine, a USB adapter).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "workstation/instrument_operations.h"
#include "support/scripted_services.h"

namespace qv::test {

class ScriptedInstrumentUi : public InstrumentUi {
 public:
  InstrumentPort port{"COM1", "RS-232C"};
  std::vector<bool> enables;
  int parametersOpened = 0, panelShown = 0, saves = 0, readStateTriggers = 0;
  int debugBlockCount = -1;

  InstrumentPort ChosenPort() override { return port; }
  void EnableInstrumentActions(bool on) override { enables.push_back(on); }
  void OpenParametersDialog() override { ++parametersOpened; }
  void ShowInstrumentPanel() override { ++panelShown; }
  void PostSaveReadData() override { ++saves; }
  void TriggerReadState() override { ++readStateTriggers; }
  void OpenDebugDialog(int blockCount) override { debugBlockCount = blockCount; }
};

class ScriptedReadDialogs : public ReadDialogs {
 public:
  // "Сколько прочитать": what is typed over the offered "10", or cancel.
  std::string amount = "10";
  bool amountOk = true;
  // The interval dialog: cancel, or OK with the chosen range: `from` and `to`
  // when given, else the fractions of the recorded range (all of it by
  // default); partOnly picks "only the interval".
  bool intervalOk = true;
  bool partOnly = false;
  std::optional<int64_t> from, to;
  double fromFraction = 0, toFraction = 1;
  int intervalsAsked = 0;
  MemoryInterval seen;  // as the dialog was shown

  bool AskReadAmount(std::string& typed) override;
  bool ChooseInterval(MemoryInterval& interval) override;
};

// Takes the readers' messages as the window does until one reader has ended:
// its result, or -1 (a test failure) when none ended within waitMs.
// onProgress sees the percentage of every progress message.
int FinishOneReader(InstrumentOperations& ops, ReaderMailbox& mailbox, int waitMs,
                    const std::function<void(int percent)>& onProgress = {});
// The same until no reader runs; the results in order.
std::vector<int> FinishReaders(InstrumentOperations& ops, ReaderMailbox& mailbox, int waitMs,
                               const std::function<void(int percent)>& onProgress = {});

// The actions on a real link in real time.
class InstrumentRig {
 public:
  InstrumentRig() = default;  // Connect() follows once the port is known
  InstrumentRig(std::string portName, std::string portSerial) { Connect(std::move(portName), std::move(portSerial)); }
  ~InstrumentRig() { Disconnect(); }
  InstrumentRig(const InstrumentRig&) = delete;
  InstrumentRig& operator=(const InstrumentRig&) = delete;

  // New operations on the port ("RS-232C": a serial port, else a USB serial).
  void Connect(std::string portName, std::string portSerial);
  // The operations (and their readers) end, then the link.
  void Disconnect();

  std::vector<int> FinishAll(const std::function<void(int percent)>& onProgress = {}) {
    return FinishReaders(*ops, mailbox, 120000, onProgress);
  }
  std::vector<uint8_t> Image() const { return std::vector<uint8_t>(data.MemImage, data.MemImage + data.MemLength); }
  // Every message shown, one a line: caption, text.
  std::string Messages() const;

  ScriptedNotifier notifier;
  ScriptedFileDialogs fileDialogs;
  RecordingStatusSink status;
  RealPacer pacer;
  DataSet data;
  InstrumentContext ctx;
  ReaderMailbox mailbox;
  ScriptedInstrumentUi ui;
  ScriptedReadDialogs dialogs;
  std::unique_ptr<InstrumentOperations> ops;
};

}  // namespace qv::test
