#pragma once
// The simulated instrument and depth counter of the simulate subcommands and
// the demo, on pseudo-terminals. The simulator headers stay out of this one,
// so that it goes together with the data set's.
#include <memory>
#include <string>

namespace qv::sim {
struct SynthesizedRun;
}

namespace qv::cli {

// Stop requests of the terminal and the process (SIGINT, SIGTERM, SIGHUP).
void InstallStopHandler();
bool StopRequested();

// A third-model instrument simulator serving a pseudo-terminal on a thread
// of its own.
class InstrumentOnPty {
 public:
  ~InstrumentOnPty();
  // The records and memory of a data file; null with `error` set when the
  // file cannot be read.
  static std::unique_ptr<InstrumentOnPty> FromFile(const std::string& b3dPath, std::string& error);
  // A synthesized run as the instrument holds it after the run.
  static std::unique_ptr<InstrumentOnPty> FromRun(const sim::SynthesizedRun& run);
  // The simulator's own small instrument.
  static std::unique_ptr<InstrumentOnPty> Default();

  // "--faults" text: faults separated by ";", each a kind (silence,
  // missing-echo, stale-bytes, slow-answer, wrong-checksum, short-answer,
  // line-break, framing-error) followed by ",key=value" fields: command=N (a
  // command byte, decimal or 0x..), page=N, times=N or all, delay=MS,
  // keep=N, bytes=HEX, and the flag after-echo. Throws UsageError for
  // anything else.
  void AddFaults(const std::string& syntax);

  // False with `error` set when no pseudo-terminal could be had.
  bool Start(std::string& error);
  std::string Port() const;

  struct Impl;

 private:
  explicit InstrumentOnPty(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// A depth counter simulator on a pseudo-terminal, streaming its frames.
class CounterOnPty {
 public:
  // Scenarios: "run" (down to 100 m at 2 m/s, half a minute at the bottom,
  // up again; a magnetic mark every 10 m), "descent" (steadily down at
  // 1.5 m/s), "stand" (standing still at 250 m), "silent" (a counter that
  // sends nothing). Throws UsageError for an unknown name.
  explicit CounterOnPty(const std::string& scenario);
  ~CounterOnPty();
  bool Start(std::string& error);
  std::string Port() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace qv::cli
