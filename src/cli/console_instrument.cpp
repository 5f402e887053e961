/*
 * Runs an instrument action to its end on the calling thread. ConsoleInstrument wires the
 * operations to the session, the console's answers and a pump; Run starts an action, and the pump
 * then feeds reader events back to the operations until no reader is left. Success is judged from
 * what the pump recorded.
 */
#include "cli/console_instrument.h"

namespace qv::cli {

namespace {
InstrumentPort PortOf(const std::string& name, const std::string& usbSerial) {
  InstrumentPort p;
  p.name = name;
  p.serial = usbSerial.empty() ? "RS-232C" : usbSerial;
  return p;
}
}  // namespace

void ConsoleInstrumentUi::ShowInstrumentPanel() {
  s_.ws->ShowPanel();
  // ops is null until ConsoleInstrument's constructor sets it.
  if (ops) ops->WellheadGauge = s_.ws->panel.wellheadGauge;
}

void ReaderPump::Run() {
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
    // Tested only after a wait that brought no event, so pending events are handed on first.
    if (ops_->stateReader() == nullptr && ops_->dataReader() == nullptr) break;
  }
}

ConsoleInstrument::ConsoleInstrument(Session& s, const std::string& portName, const std::string& usbSerial)
    : session(s),
      port(PortOf(portName, usbSerial)),
      ui(s, port),
      pump(opsRef),
      ops(context, s.ws->data, s.console.Bundle(), ui, dialogs, &pump, &s.console.notifier) {
  // The operations need the pump at construction and the pump needs the operations, so the pump
  // holds a reference to this pointer, filled in once both exist.
  opsRef = &ops;
  ui.ops = &ops;
  s.ws->closeLink = [this] { ops.CloseLink(); };
}

ConsoleInstrument::~ConsoleInstrument() {
  // The link closes while the members are still alive; the callback captures this and must not
  // outlast it.
  ops.CloseLink();
  session.ws->closeLink = nullptr;
}

bool ConsoleInstrument::Run(void (InstrumentOperations::*action)(), int kind) {
  const int failuresBefore = session.console.notifier.Failures();
  const int finishedBefore = pump.finished;
  (ops.*action)();
  pump.Run();
  session.console.status.Finish();
  // The counters run on across actions, hence the comparison. The kind matters too: a data reading
  // that ends after its state part does not count.
  if (pump.finished > finishedBefore && pump.lastKind == kind && pump.lastResult == 0) return true;
  // The operations show their own failures; a link that never identified an
  // instrument says so only on the status bar.
  if (session.console.notifier.Failures() == failuresBefore) {
    if (!context.identified && pump.finished == finishedBefore)
      PrintError("Инициализация не выполнена: прибор не отвечает через " + port.name);
    else
      PrintError("Чтение завершилось с ошибкой");
  }
  return false;
}

bool ConsoleInstrument::ReadState() { return Run(&InstrumentOperations::ReadStateAction, kStateReading); }

bool ConsoleInstrument::ReadData() { return Run(&InstrumentOperations::ReadDataAction, kDataReading); }

}  // namespace qv::cli
