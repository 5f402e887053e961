/*
 * Plays the serial line as a small event simulation with no thread of its own. Write stamps bytes
 * with arrival times in toSim_; Advance hands due ones to the simulator, whose answers pass
 * through schedule_ into inFlight_ and, once due, into arrived_, where Read takes them. Queued
 * bytes move only when a call runs Advance, so Read, Write, Purge and ClearErrors do that first.
 * One mutex guards this state, and Read gives it up while it sleeps.
 */
#include "sim/instrument_sim_link.h"

#include <algorithm>
#include <cerrno>
#include <limits>

#include "common/last_error.h"

namespace qv::sim {

namespace {
// The receive buffer of a serial port; what comes beyond it is lost (CE_RXOVER).
constexpr size_t kInputQueueSize = 16384;
// Stands for an empty queue in comparisons, so the queue that holds an event wins.
constexpr int64_t kNever = std::numeric_limits<int64_t>::max();

#if defined(_WIN32)
constexpr uint32_t kNotOpen = 6;     // ERROR_INVALID_HANDLE
constexpr uint32_t kNoDevice = 2;    // ERROR_FILE_NOT_FOUND
#else
constexpr uint32_t kNotOpen = EBADF;
constexpr uint32_t kNoDevice = ENODEV;
#endif
}  // namespace

InstrumentSimLink::InstrumentSimLink(InstrumentSim& sim, Pacer& pacer, SimLinkOptions options)
    : sim_(sim), pacer_(pacer), options_(std::move(options)), schedule_(sim.ByteTimeUs()) {}

void InstrumentSimLink::SetPlugged(bool plugged) {
  std::lock_guard<std::mutex> lock(mu_);
  plugged_ = plugged;
}

int64_t InstrumentSimLink::NowUs() { return pacer_.NowMs() * 1000; }

bool InstrumentSimLink::CheckOpen() {
  if (open_) return true;
  SetLastSystemError(kNotOpen);
  return false;
}

// The fronts are enough, since both queues are filled in time order.
int64_t InstrumentSimLink::NextEventUs() const {
  int64_t next = kNever;
  if (!toSim_.empty()) next = std::min(next, toSim_.front().atUs);
  if (!inFlight_.empty()) next = std::min(next, inFlight_.front().atUs);
  return next == kNever ? -1 : next;
}

void InstrumentSimLink::Advance(int64_t nowUs) {
  std::vector<Emission> emissions;
  for (;;) {
    const int64_t a = toSim_.empty() ? kNever : toSim_.front().atUs;
    const int64_t b = inFlight_.empty() ? kNever : inFlight_.front().atUs;
    if (std::min(a, b) > nowUs) break;
    // The earlier event goes first, the host's byte on a tie. A byte heard here can cause an
    // answer that is itself due by nowUs, so both fronts are read afresh each round.
    if (a <= b) {
      const TimedByte byte = toSim_.front();
      toSim_.pop_front();
      // At another baud rate the instrument hears only noise.
      if (baud_ != 0 && baud_ != sim_.options().baud) continue;
      // Receive appends, so leftovers would be scheduled a second time.
      emissions.clear();
      sim_.Receive(byte.value, byte.atUs, &emissions);
      // Timed from the byte's own arrival, not from nowUs, so a late call does not shift the
      // answer.
      schedule_.Add(emissions, byte.atUs, &inFlight_);
    } else {
      const TimedByte byte = inFlight_.front();
      inFlight_.pop_front();
      errors_ |= byte.errors;
      if (arrived_.size() >= kInputQueueSize) {
        errors_ |= CE_RXOVER;
      } else {
        arrived_.push_back(byte.value);
      }
    }
  }
}

PortList InstrumentSimLink::EnumPorts() {
  std::lock_guard<std::mutex> lock(mu_);
  PortList list;
  if (plugged_) list.push_back(options_.entry);
  return list;
}

bool InstrumentSimLink::Open(const PortEntry& entry) {
  std::lock_guard<std::mutex> lock(mu_);
  open_ = false;
  if (!plugged_) {
    SetLastSystemError(kNoDevice);
    return false;
  }
  open_ = true;
  entry_ = entry;
  toSim_.clear();
  inFlight_.clear();
  arrived_.clear();
  errors_ = 0;
  return true;
}

void InstrumentSimLink::Close() {
  std::lock_guard<std::mutex> lock(mu_);
  open_ = false;
  toSim_.clear();
  inFlight_.clear();
  arrived_.clear();
}

bool InstrumentSimLink::Configure(uint32_t baud, int, int, uint32_t, uint32_t) {
  std::lock_guard<std::mutex> lock(mu_);
  if (!CheckOpen()) return false;
  // Zero in baud_ means "not configured": Write then uses the simulator's rate and Advance skips
  // the rate check.
  if (baud == 0) {
    SetLastSystemError(EINVAL);
    return false;
  }
  baud_ = baud;
  return true;
}

bool InstrumentSimLink::SetReadTimeout(uint32_t ms) {
  std::lock_guard<std::mutex> lock(mu_);
  if (!CheckOpen()) return false;
  readTimeoutMs_ = ms;
  return true;
}

bool InstrumentSimLink::SetControlLines(bool on) {
  std::lock_guard<std::mutex> lock(mu_);
  if (!CheckOpen()) return false;
  sim_.ControlLines(on, NowUs());
  return true;
}

// Running out of time still returns true, with fewer than n bytes or none. The total timeout
// counts from the call and is not extended by arriving bytes; with a timeout of 0 a single pass
// takes what is already there.
bool InstrumentSimLink::Read(uint8_t* buf, size_t n, size_t* got) {
  if (got) *got = 0;
  std::unique_lock<std::mutex> lock(mu_);
  if (!CheckOpen()) return false;
  int64_t now = NowUs();
  const int64_t deadline = now + static_cast<int64_t>(readTimeoutMs_) * 1000;
  const int64_t interUs = static_cast<int64_t>(options_.interByteTimeoutMs) * 1000;
  size_t count = 0;
  int64_t lastTakeUs = now;
  for (;;) {
    Advance(now);
    while (count < n && !arrived_.empty()) {
      buf[count++] = arrived_.front();
      arrived_.pop_front();
      lastTakeUs = now;
    }
    if (count == n) break;
    int64_t limit = deadline;
    // The pause between bytes counts only once a first byte was taken.
    if (count > 0 && interUs > 0) limit = std::min(limit, lastTakeUs + interUs);
    const int64_t next = NextEventUs();
    const int64_t target = (next >= 0 && next <= limit) ? next : limit;
    if (target <= now) break;
    // Rounds up to the pacer's whole milliseconds: 260 us gives (260 + 999) / 1000 = 1.
    const int ms = static_cast<int>((target - now + 999) / 1000);
    lock.unlock();
    pacer_.Sleep(std::max(ms, 1));
    lock.lock();
    // Close may have run while the lock was free; the bytes taken so far are still returned.
    if (!open_) break;
    now = NowUs();
  }
  if (got) *got = count;
  return true;
}

bool InstrumentSimLink::Write(const uint8_t* buf, size_t n, size_t* put) {
  if (put) *put = 0;
  std::lock_guard<std::mutex> lock(mu_);
  if (!CheckOpen()) return false;
  const int64_t now = NowUs();
  Advance(now);
  const uint32_t baud = baud_ ? baud_ : sim_.options().baud;
  const int64_t byteUs = sim_.options().pace ? 10'000'000LL / std::max<uint32_t>(baud, 1) : 0;
  for (size_t i = 0; i < n; ++i) {
    // Bytes queue behind an earlier write that still occupies the line. At 38400 baud byteUs is
    // 10000000 / 38400 = 260, so two bytes written at 1000000 on an idle line arrive at 1000260
    // and 1000520.
    hostLineFreeUs_ = std::max(now, hostLineFreeUs_) + byteUs;
    toSim_.push_back({hostLineFreeUs_, buf[i], 0});
  }
  if (put) *put = n;
  return true;
}

bool InstrumentSimLink::Purge(unsigned mask) {
  std::lock_guard<std::mutex> lock(mu_);
  if (!CheckOpen()) return false;
  const int64_t now = NowUs();
  // Settles what is already due first: such bytes count as heard by the instrument, while answers
  // still in inFlight_ outlive a receive purge and arrive later.
  Advance(now);
  if (mask & kPurgeRx) arrived_.clear();
  if (mask & kPurgeTx) {
    // What is still in the host's transmit buffer never reaches the instrument.
    toSim_.clear();
    hostLineFreeUs_ = now;
  }
  return true;
}

bool InstrumentSimLink::ClearErrors(uint32_t* errors, ComStat* stat) {
  std::lock_guard<std::mutex> lock(mu_);
  if (!CheckOpen()) return false;
  Advance(NowUs());
  if (errors) *errors = errors_;
  errors_ = 0;
  if (stat) {
    stat->flags = 0;
    stat->inQueue = static_cast<uint32_t>(arrived_.size());
    stat->outQueue = static_cast<uint32_t>(toSim_.size());
  }
  return true;
}

bool InstrumentSimLink::SetRxEvent(void*, bool) {
  SetLastSystemError(EINVAL);
  return false;
}

const PortEntry* InstrumentSimLink::OpenedPort() const {
  std::lock_guard<std::mutex> lock(mu_);
  return open_ ? &entry_ : nullptr;
}

void* InstrumentSimLink::Handle() const {
  std::lock_guard<std::mutex> lock(mu_);
  // Serves as a non-null token while open, not as a system handle.
  return open_ ? const_cast<InstrumentSimLink*>(this) : nullptr;
}

uint32_t InstrumentSimLink::ConfiguredBaud() const {
  std::lock_guard<std::mutex> lock(mu_);
  return baud_;
}

uint32_t InstrumentSimLink::ReadTimeoutMs() const {
  std::lock_guard<std::mutex> lock(mu_);
  return readTimeoutMs_;
}

}  // namespace qv::sim
