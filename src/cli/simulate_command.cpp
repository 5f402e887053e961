// quorvel simulate instrument | counter: a simulated device on a new
// pseudo-terminal, served until the process is told to stop.
#include <chrono>
#include <cstdio>
#include <thread>

#include "cli/commands.h"
#include "cli/console_services.h"
#include "cli/simulators.h"

namespace qv::cli {
namespace {

// Stdout to a pipe is block-buffered, so without the flush a program waiting for the port name
// would see nothing while the loop runs.
int Serve(const std::string& port) {
  std::printf("PORT %s\n", port.c_str());
  std::fflush(stdout);
  while (!StopRequested()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  return kExitOk;
}

}  // namespace

int RunSimulateInstrument(const ParsedArgs& args) {
  std::string error;
  std::unique_ptr<InstrumentOnPty> instrument;
  if (auto data = args.Value("--data"))
    instrument = InstrumentOnPty::FromFile(*data, error);
  else
    instrument = InstrumentOnPty::Default();
  // Only FromFile can give null here, and it has then filled the error text.
  if (!instrument) {
    PrintError(error);
    return kExitFailure;
  }
  // A malformed text throws UsageError here, before a pseudo-terminal exists.
  if (auto syntax = args.Value("--faults")) instrument->AddFaults(*syntax);
  // Installed before Start, so a signal during start-up only sets the flag; Serve then returns at
  // its first check and the simulator is destroyed normally.
  InstallStopHandler();
  if (!instrument->Start(error)) {
    PrintError(error);
    return kExitFailure;
  }
  return Serve(instrument->Port());
}

int RunSimulateCounter(const ParsedArgs& args) {
  CounterOnPty counter(args.ValueOr("--scenario", "run"));
  InstallStopHandler();
  std::string error;
  if (!counter.Start(error)) {
    PrintError(error);
    return kExitFailure;
  }
  return Serve(counter.Port());
}

}  // namespace qv::cli
