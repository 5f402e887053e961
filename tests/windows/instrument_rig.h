#pragma once
// The workstation's instrument actions without a window, for the tests that
// reach an instrument simulator through a real Windows link: the chosen port,
// the reading dialogs answered at once, and the reader's messages taken as the
// window takes them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "workstation/instrument_operations.h"
#include "windows/recorded_instrument.h"
#include "support/scripted_services.h"

namespace qv::test {

class RigUi : public InstrumentUi {
 public:
  InstrumentPort port;
  int panelShown = 0, saves = 0;
  std::vector<bool> enables;
  InstrumentPort ChosenPort() override { return port; }
  void EnableInstrumentActions(bool on) override { enables.push_back(on); }
  void OpenParametersDialog() override {}
  void ShowInstrumentPanel() override { ++panelShown; }
  void PostSaveReadData() override { ++saves; }
  void TriggerReadState() override {}
  void OpenDebugDialog(int) override {}
};

// Reads everything the instrument recorded.
class RigDialogs : public ReadDialogs {
 public:
  bool AskReadAmount(std::string&) override { return true; }
  bool ChooseInterval(MemoryInterval& interval) override {
    interval.partOnly = false;
    interval.chosenFrom = interval.recordedFrom;
    interval.chosenTo = interval.recordedTo;
    return true;
  }
};

class InstrumentRig {
 public:
  InstrumentRig(std::string portName, std::string portSerial) {
    ui.port = {std::move(portName), std::move(portSerial)};
    Services services{&notifier, &fileDialogs, &status, &pacer};
    ops = std::make_unique<InstrumentOperations>(ctx, data, services, ui, dialogs, &mailbox);
  }
  ~InstrumentRig() {
    ops.reset();
    ctx.link.reset();
  }

  // Takes the reader messages until no reader is left; the results in order.
  std::vector<int> FinishAll() {
    std::vector<int> results;
    while (ops->stateReader() || ops->dataReader()) {
      ReaderEvent e;
      if (!mailbox.Wait(e, 120000)) {
        ADD_FAILURE() << "no end message from the reader";
        break;
      }
      if (e.message == kMsgReaderProgress) {
        ops->ReaderProgress(e.kind, e.text, e.percent);
        continue;
      }
      ops->ReaderFinished(e.kind, e.result);
      results.push_back(e.result);
    }
    return results;
  }
  std::vector<uint8_t> Image() const { return std::vector<uint8_t>(data.MemImage, data.MemImage + data.MemLength); }
  std::string Messages() const {
    std::string all;
    for (const auto& m : notifier.messages()) all += m.request.caption + ": " + m.request.text + "\n";
    return all;
  }

  ScriptedNotifier notifier;
  ScriptedFileDialogs fileDialogs;
  RecordingStatusSink status;
  RealPacer pacer;
  DataSet data;
  InstrumentContext ctx;
  ReaderMailbox mailbox;
  RigUi ui;
  RigDialogs dialogs;
  std::unique_ptr<InstrumentOperations> ops;
};

}  // namespace qv::test
