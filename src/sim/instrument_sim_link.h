#pragma once
// InstrumentSimLink: an ILink whose far end is the instrument simulator, in
// memory. Time comes from a Pacer, so the same protocol code runs against it
// in virtual time (VirtualPacer: waits advance the clock at once) or in real
// time. Bytes travel at the line rate both ways: what the host writes reaches
// the instrument byte by byte, the answers arrive when their last bit has,
// Purge drops only what has arrived, and ClearErrors reports the line errors
// of the bytes that have arrived, and the input-queue count.
#include <cstdint>
#include <deque>
#include <mutex>

#include "common/services.h"
#include "link/link.h"
#include "sim/instrument_sim.h"
#include "sim/line_schedule.h"

namespace qv::sim {

struct SimLinkOptions {
  LinkKind kind = LinkKind::Serial;  // what Kind() reports
  // Pause between two bytes that ends a read (0: none, as over D2XX).
  uint32_t interByteTimeoutMs = 500;
  PortEntry entry{"SIM1", ""};  // what EnumPorts lists
};

class InstrumentSimLink : public ILink {
 public:
  // Neither is owned; both outlive the link.
  InstrumentSimLink(InstrumentSim& sim, Pacer& pacer, SimLinkOptions options = {});

  // A device that is not plugged in cannot be opened (ENODEV).
  void SetPlugged(bool plugged);

  PortList EnumPorts() override;
  bool Open(const PortEntry& entry) override;
  void Close() override;
  bool Configure(uint32_t baud, int stopBits, int byteSize, uint32_t usbTransferSize,
                 uint32_t latencyMs) override;
  bool SetReadTimeout(uint32_t ms) override;
  bool SetControlLines(bool on) override;
  bool Read(uint8_t* buf, size_t n, size_t* got) override;
  bool Write(const uint8_t* buf, size_t n, size_t* put) override;
  bool Purge(unsigned mask) override;
  bool ClearErrors(uint32_t* errors, ComStat* stat) override;
  bool SetRxEvent(void* event, bool on) override;
  const PortEntry* OpenedPort() const override;
  void* Handle() const override;
  LinkKind Kind() const override { return options_.kind; }

  // What the host configured (0 before Configure).
  uint32_t ConfiguredBaud() const;
  uint32_t ReadTimeoutMs() const;

 private:
  int64_t NowUs();
  // Moves time to nowUs: the instrument hears what has reached it and the
  // host's input queue takes what has arrived.
  void Advance(int64_t nowUs);
  // Earliest pending event (a byte reaching either side), or -1.
  int64_t NextEventUs() const;
  bool CheckOpen();

  InstrumentSim& sim_;
  Pacer& pacer_;
  SimLinkOptions options_;
  mutable std::mutex mu_;
  bool open_ = false;
  bool plugged_ = true;
  PortEntry entry_;
  uint32_t baud_ = 0;
  uint32_t readTimeoutMs_ = 0;
  int64_t hostLineFreeUs_ = 0;
  std::deque<TimedByte> toSim_;
  std::deque<TimedByte> inFlight_;  // from the instrument, not yet arrived
  std::deque<uint8_t> arrived_;     // the host's input queue
  uint32_t errors_ = 0;
  LineSchedule schedule_;
};

}  // namespace qv::sim
