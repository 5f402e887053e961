/*
 * Hides a simulated instrument and the pseudo-terminal that serves it behind one private object,
 * to which the public calls are forwarded. Faults are translated into the simulator's own form on
 * the way in. Records, memory and command history are read back from the simulator, while the
 * terminal's path, errors and byte count come from the server.
 */
#include "support/pty_instrument.h"

#include "sim/instrument_sim.h"
#include "sim/instrument_sim_pty.h"

namespace qv::test {

struct PtyInstrument::Impl {
  Impl(sim::InstrumentImage image, sim::SimOptions options) : simulator(std::move(image), options), server(simulator) {}
  // Declared before the server, which is constructed from it: members are built in this order and
  // destroyed in reverse, so the simulator outlives the server.
  sim::InstrumentSim simulator;
  sim::InstrumentSimPty server;
};

namespace {
sim::SimOptions Options(bool pace) {
  sim::SimOptions o;
  o.pace = pace;
  return o;
}
}  // namespace

PtyInstrument::PtyInstrument(std::vector<uint8_t> chars, std::vector<uint8_t> status, std::vector<uint8_t> memory,
                             uint32_t memoryBase, bool pace) {
  sim::InstrumentImage image;
  image.chars = std::move(chars);
  image.status = std::move(status);
  image.memory = std::move(memory);
  image.memoryBase = memoryBase;
  impl_ = std::make_unique<Impl>(std::move(image), Options(pace));
}

std::unique_ptr<PtyInstrument> PtyInstrument::Sample(int version, int pages, bool pace) {
  sim::InstrumentImage image = sim::SampleImage(version, pages);
  return std::make_unique<PtyInstrument>(image.chars, image.status, image.memory, image.memoryBase, pace);
}

// Serving ends before the members are destroyed. This also runs after an explicit Stop(), so
// stopping twice has to stay harmless.
PtyInstrument::~PtyInstrument() { impl_->server.Stop(); }

bool PtyInstrument::Start() { return impl_->server.Start(); }
const std::string& PtyInstrument::error() const { return impl_->server.error(); }
std::string PtyInstrument::SlavePath() const { return impl_->server.SlavePath(); }
void PtyInstrument::Stop() { impl_->server.Stop(); }

void PtyInstrument::AddFault(const PtyFault& f) {
  sim::Fault s;
  switch (f.kind) {
    case PtyFault::Silence: s.kind = sim::FaultKind::Silence; break;
    case PtyFault::WrongChecksum: s.kind = sim::FaultKind::WrongChecksum; break;
    case PtyFault::ShortAnswer: s.kind = sim::FaultKind::ShortAnswer; break;
    case PtyFault::StaleBytes: s.kind = sim::FaultKind::StaleBytes; break;
    case PtyFault::SlowAnswer: s.kind = sim::FaultKind::SlowAnswer; break;
    case PtyFault::MissingEcho: s.kind = sim::FaultKind::MissingEcho; break;
  }
  s.command = f.command;
  s.page = f.page;
  s.times = f.times;
  s.keepBytes = f.keepBytes;
  s.delayMs = f.delayMs;
  // The stale bytes are zeros: a staleBytes of 3 queues 00 00 00. The count must not be negative,
  // as the cast would make it huge.
  s.bytes.assign(static_cast<size_t>(f.staleBytes), 0x00);
  impl_->simulator.AddFault(s);
}

std::vector<uint8_t> PtyInstrument::Chars() const { return impl_->simulator.Image().chars; }
std::vector<uint8_t> PtyInstrument::Status() const { return impl_->simulator.Image().status; }
std::vector<uint8_t> PtyInstrument::Memory() const { return impl_->simulator.Image().memory; }
uint32_t PtyInstrument::MemoryBase() const { return impl_->simulator.Image().memoryBase; }

uint8_t PtyInstrument::At(uint32_t address) const {
  const sim::InstrumentImage img = impl_->simulator.Image();
  // The lower bound is tested first because the unsigned subtraction would wrap below it. With
  // base 0x1000 and 0x200 bytes, 0x11FF reads index 0x1FF and 0x1200 gives 0xFF.
  if (address < img.memoryBase || address - img.memoryBase >= img.memory.size()) return 0xFF;
  return img.memory[address - img.memoryBase];
}

std::vector<uint8_t> PtyInstrument::Commands() const { return impl_->simulator.Commands(); }

// Rebuilds the page numbers by replaying the command log, since a page read carries no number
// itself. A selection of page 5 followed by two reads gives 5, 6; reads before any selection count
// from 0.
std::vector<int> PtyInstrument::PagesRead() const {
  std::vector<int> pages;
  int selected = 0;
  for (const sim::LoggedCommand& c : impl_->simulator.Log()) {
    // Unanswered commands neither select a page nor advance the count.
    if (!c.answered) continue;
    if (c.command == kCmdSelectPage && c.data.size() == 2) selected = c.data[0] | (c.data[1] << 8);
    if (c.command == kCmdReadPage) pages.push_back(selected++);
  }
  return pages;
}

bool PtyInstrument::Measuring() const { return impl_->simulator.Measuring(); }
uint64_t PtyInstrument::BytesSent() const { return impl_->server.BytesSent(); }

}  // namespace qv::test
