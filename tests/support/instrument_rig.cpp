/*
 * Stands in for the window in tests of the instrument operations: it answers the two reading
 * dialogs from preset fields and carries the readers' messages from the mailbox into the
 * operations on the caller's thread. Connect() builds the operations that this pumping works on,
 * so it has to come before any wait for a reader.
 */
#include "support/instrument_rig.h"

#include <gtest/gtest.h>

namespace qv::test {

bool ScriptedReadDialogs::AskReadAmount(std::string& typed) {
  EXPECT_EQ(typed, "10") << "the amount the dialog offers";
  typed = amount;
  return amountOk;
}

bool ScriptedReadDialogs::ChooseInterval(MemoryInterval& interval) {
  ++intervalsAsked;
  seen = interval;
  interval.partOnly = partOnly;
  const double span = static_cast<double>(interval.recordedTo - interval.recordedFrom);
  // A fixed end wins over its fraction. For a range recorded from 1000 to 3000, a fromFraction of
  // 0.25 gives 1000 + 500 = 1500.
  interval.chosenFrom = from ? *from : interval.recordedFrom + static_cast<int64_t>(span * fromFraction);
  interval.chosenTo = to ? *to : interval.recordedFrom + static_cast<int64_t>(span * toFraction);
  return intervalOk;
}

int FinishOneReader(InstrumentOperations& ops, ReaderMailbox& mailbox, int waitMs,
                    const std::function<void(int percent)>& onProgress) {
  ReaderEvent e;
  for (;;) {
    // waitMs bounds the wait for one message, not the whole read: each progress message starts it
    // anew.
    if (!mailbox.Wait(e, waitMs)) {
      ADD_FAILURE() << "no end message from the reader";
      return -1;
    }
    if (e.message == kMsgReaderProgress) {
      ops.ReaderProgress(e.kind, e.text, e.percent);
      if (onProgress) onProgress(e.percent);
      continue;
    }
    ops.ReaderFinished(e.kind, e.result);
    return e.result;
  }
}

std::vector<int> FinishReaders(InstrumentOperations& ops, ReaderMailbox& mailbox, int waitMs,
                               const std::function<void(int percent)>& onProgress) {
  std::vector<int> results;
  while (ops.stateReader() || ops.dataReader()) {
    const int result = FinishOneReader(ops, mailbox, waitMs, onProgress);
    // A negative result, the time-out's -1 included, ends the wait and stays out of the list, even
    // if a reader still runs.
    if (result < 0) break;
    results.push_back(result);
  }
  return results;
}

void InstrumentRig::Connect(std::string portName, std::string portSerial) {
  ui.port = {std::move(portName), std::move(portSerial)};
  Services services{&notifier, &fileDialogs, &status, &pacer};
  ops = std::make_unique<InstrumentOperations>(ctx, data, services, ui, dialogs, &mailbox);
}

void InstrumentRig::Disconnect() {
  ops.reset();
  ctx.link.reset();
}

std::string InstrumentRig::Messages() const {
  std::string all;
  for (const auto& m : notifier.messages()) all += m.request.caption + ": " + m.request.text + "\n";
  return all;
}

}  // namespace qv::test
