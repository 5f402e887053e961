#pragma once
// InstrumentSimPty: the instrument simulator on the master side of a
// pseudo-terminal, served by a thread of its own, so the real serial link
// (CComLink) talks to it through the slave device. The thread paces the
// answers at the line rate; line errors cannot travel over a
// pseudo-terminal, so a break or framing error before an echo shows only as
// its 0x00 byte. Stop() (or the destructor) ends the thread cleanly.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "sim/instrument_sim.h"
#include "sim/pty.h"

namespace qv::sim {

class InstrumentSimPty {
 public:
  // The simulator is not owned and must outlive the server.
  explicit InstrumentSimPty(InstrumentSim& sim);
  ~InstrumentSimPty();
  InstrumentSimPty(const InstrumentSimPty&) = delete;
  InstrumentSimPty& operator=(const InstrumentSimPty&) = delete;

  // Opens the pseudo-terminal and starts the thread; false (see error()) when
  // the pseudo-terminal cannot be had.
  bool Start();
  // Ends the thread and closes the pseudo-terminal (the link then sees a hang-up).
  void Stop();
  bool Running() const { return thread_.joinable(); }
  const std::string& error() const { return error_; }
  // The device the link opens (empty when stopped).
  std::string SlavePath() const;
  // Bytes the server has written to the line so far.
  uint64_t BytesSent() const { return sent_; }

 private:
  void Run();

  InstrumentSim& sim_;
  std::unique_ptr<PtyPair> pty_;
  std::thread thread_;
  int wake_[2] = {-1, -1};  // the stop signal for the thread's poll
  std::atomic<bool> stop_{false};
  std::atomic<uint64_t> sent_{0};
  std::string error_;
};

}  // namespace qv::sim
