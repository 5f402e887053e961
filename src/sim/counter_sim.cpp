/*
 * Runs a scripted cable movement in virtual time and turns it into a pulse count, mark events and
 * counter frames. AdvanceTo moves the state to each frame time through MoveTo and has Frame encode
 * it; Receive gathers incoming bytes and Command changes the count, window or status that later
 * frames show. The private helpers expect mu_ to be held already, and as it is not recursive they
 * must not call the locking getters. CounterSimLink drives the same model from a pacer and queues
 * its output for reading.
 */
#include "sim/counter_sim.h"

#include <algorithm>
#include <cmath>

#include "common/binary.h"
#include "recorder/counter_protocol.h"

namespace qv::sim {

// Non-positive settings are replaced because stepCm and longEvery are divisors and a frame period
// of zero would keep AdvanceTo looping forever.
CounterModel::CounterModel(CounterSimConfig config) : config_(std::move(config)) {
  if (config_.stepCm <= 0) config_.stepCm = 1.0;
  if (config_.framePeriodMs <= 0) config_.framePeriodMs = 100;
  if (config_.longEvery <= 0) config_.longEvery = 1;
  countPos_ = config_.startCount;
}

// Adds up the stretches until the time is used up. With 2000 ms at 50 cm/s and then 1000 ms at -20
// cm/s, 2500 ms gives 100 - 10 = 90 cm past the start. It takes no lock, since MoveTo calls it
// with mu_ held.
double CounterModel::TrueDepthCm(int64_t ms) const {
  double depth = config_.startDepthCm;
  int64_t left = ms;
  for (const CounterMotion& m : config_.motion) {
    if (left <= 0) break;
    const int64_t part = std::min(left, m.durationMs);
    depth += m.speedCmPerS * static_cast<double>(part) / 1000.0;
    left -= part;
  }
  return depth;
}

// A time at or before now_ changes nothing, so the run cannot go backwards.
void CounterModel::MoveTo(int64_t ms) {
  // Sub-steps of 5 ms find each mark close to where it passes.
  while (now_ < ms) {
    const int64_t next = std::min(ms, now_ + 5);
    const double d0 = TrueDepthCm(now_), d1 = TrueDepthCm(next);
    const double countsPerCm = config_.wheelScale / config_.stepCm;
    countPos_ += (d1 - d0) * countsPerCm;
    if (config_.markSpacingCm > 0 && d1 != d0) {
      const double lo = std::min(d0, d1), hi = std::max(d0, d1);
      const double s = config_.markSpacingCm, f = config_.firstMarkCm;
      // Marks m = f + k*s with lo < m <= hi, in the order the sensor meets them.
      const int64_t kLo = static_cast<int64_t>(std::floor((lo - f) / s)) + 1;
      // With f = 0, s = 10, lo = 19.9 and hi = 20.1, kLo and kHi are both 2 and the mark at 20 is
      // found. Leaving lo out keeps a mark on a sub-step boundary from being met twice during a
      // descent.
      const int64_t kHi = static_cast<int64_t>(std::floor((hi - f) / s));
      std::vector<double> passed;
      // The cap bounds the work when the spacing is tiny compared with the distance moved.
      for (int64_t k = kLo; k <= kHi && passed.size() < 1000; ++k) passed.push_back(f + static_cast<double>(k) * s);
      if (d1 < d0) std::reverse(passed.begin(), passed.end());
      for (double m : passed) {
        // The count as it was when the mark passed the sensor.
        const double after = (d1 - m) * countsPerCm;
        const double atMark = countPos_ - after;
        CounterMarkEvent e;
        e.ms = next;
        e.markCm = m;
        e.countBefore = static_cast<int32_t>(std::floor(atMark));
        e.expected = expected_;
        // A half-width of zero turns correction off, but the mark is still recorded and still sets
        // the mark bit.
        if (half_ > 0 && std::fabs(atMark - expected_) <= half_) {
          // Movement after the mark is kept. With countPos_ 103.1, after 0.1, expected 100 and
          // half-width 5, the count at the mark is 103 and becomes 100, leaving 100.1. A later
          // mark in this sub-step sees the corrected count.
          countPos_ = expected_ + after;
          e.corrected = true;
        }
        marks_.push_back(e);
        markBit_ = true;
        markAt_ = next;
      }
    }
    now_ = next;
    if (markBit_ && now_ - markAt_ >= config_.markHoldMs) markBit_ = false;
  }
}

std::vector<uint8_t> CounterModel::Frame() {
  // Rounds down, not toward zero, so that counts below zero have the same width as the others:
  // -0.3 gives -1.
  const int32_t count = static_cast<int32_t>(std::floor(countPos_));
  const int32_t hundredths = static_cast<int32_t>(config_.startTime + now_ / 10 + clockOffset_);
  const uint8_t status = StatusByte(status_, markBit_);
  std::vector<uint8_t> f;
  // A type-0 counter counts its clock in 1/96 s.
  const int32_t t = config_.counterType == 0 ? static_cast<int32_t>(static_cast<int64_t>(hundredths) * 24 / 25)
                                             : hundredths;
  // The first frame is long; with longEvery 3, so are frames 3, 6 and so on.
  if (frames_ % config_.longEvery == 0)
    f = EncodeLongFrame(config_.counterType, expected_ - half_, expected_, expected_ + half_, count, t, status);
  else
    f = EncodeShortFrame(count, t, status);
  if (corrupt_ > 0) {
    --corrupt_;
    f.back() = static_cast<uint8_t>(f.back() + 1);
  }
  ++frames_;
  return f;
}

// Frame times start at 0, so a first call with 250 and a period of 100 produces the frames of 0,
// 100 and 200, then moves the state on to 250.
std::vector<uint8_t> CounterModel::AdvanceTo(int64_t ms) {
  std::lock_guard<std::mutex> lock(mu_);
  std::vector<uint8_t> out;
  while (nextFrameMs_ <= ms) {
    MoveTo(nextFrameMs_);
    // Injected bytes wait for the next frame time and go out even while the counter is silent.
    if (!injected_.empty()) {
      out.insert(out.end(), injected_.begin(), injected_.end());
      injected_.clear();
    }
    // Silence does not stop the cable or the clock, but skipped frames do not advance the
    // long-frame cycle or use up requested corruptions.
    if (!silent_) {
      const auto f = Frame();
      out.insert(out.end(), f.begin(), f.end());
    }
    nextFrameMs_ += config_.framePeriodMs;
  }
  MoveTo(ms);
  return out;
}

// An incomplete command stays in rx_ until a later call brings the rest.
void CounterModel::Receive(const uint8_t* data, size_t n) {
  std::lock_guard<std::mutex> lock(mu_);
  rx_.insert(rx_.end(), data, data + n);
  for (;;) {
    if (rx_.empty()) return;
    const uint8_t c = rx_[0];
    size_t need = 1;
    // Six bytes are the code, a four-byte value and a check byte; ten bytes hold two values.
    if (c == kCmdSetCount) need = 6;
    else if (c == kCmdSetWindow) need = 10;
    else if (c < kCmdAckBase) {
      rx_.erase(rx_.begin());  // not a command: dropped
      continue;
    }
    if (rx_.size() < need) return;
    std::vector<uint8_t> cmd(rx_.begin(), rx_.begin() + static_cast<long>(need));
    rx_.erase(rx_.begin(), rx_.begin() + static_cast<long>(need));
    Command(cmd);
  }
}

void CounterModel::Command(const std::vector<uint8_t>& b) {
  CounterCommand c;
  c.ms = now_;
  c.code = b[0];
  if (b.size() > 1) {
    uint8_t sum = 0;
    for (size_t i = 1; i < b.size(); ++i) sum = static_cast<uint8_t>(sum + b[i]);
    // The bytes after the code must sum to zero modulo 256: a value of 100 needs check byte 0x9C,
    // as 0x64 + 0x9C = 0x100. A rejected command is not logged either.
    if (sum != 0) return;  // a damaged command is ignored
  }
  if (c.code == kCmdSetCount) {
    c.value = GetI32(&b[1]);
    countPos_ = c.value;
  } else if (c.code == kCmdSetWindow) {
    c.value = GetI32(&b[1]);
    c.halfWidth = GetI32(&b[5]);
    expected_ = c.value;
    half_ = c.halfWidth;
    markBit_ = false;  // the recorder has taken the mark
  } else {
    status_ = 0;  // acknowledged
  }
  commands_.push_back(c);
}

void CounterModel::JumpClock(int32_t hundredths) {
  std::lock_guard<std::mutex> lock(mu_);
  clockOffset_ += hundredths;
}
void CounterModel::SetStatus(int status) {
  std::lock_guard<std::mutex> lock(mu_);
  // Keeps the low six bits: 0x45 becomes 0x05.
  status_ = status & 0x3F;
}
void CounterModel::CorruptFrames(int n) {
  std::lock_guard<std::mutex> lock(mu_);
  corrupt_ = n;
}
void CounterModel::InjectBytes(const std::vector<uint8_t>& bytes) {
  std::lock_guard<std::mutex> lock(mu_);
  injected_.insert(injected_.end(), bytes.begin(), bytes.end());
}
void CounterModel::SetSilent(bool silent) {
  std::lock_guard<std::mutex> lock(mu_);
  silent_ = silent;
}

int64_t CounterModel::NowMs() const {
  std::lock_guard<std::mutex> lock(mu_);
  return now_;
}
int32_t CounterModel::Count() const {
  std::lock_guard<std::mutex> lock(mu_);
  return static_cast<int32_t>(std::floor(countPos_));
}
int32_t CounterModel::Time() const {
  std::lock_guard<std::mutex> lock(mu_);
  return static_cast<int32_t>(config_.startTime + now_ / 10 + clockOffset_);
}
int CounterModel::Status() const {
  std::lock_guard<std::mutex> lock(mu_);
  return status_;
}
int32_t CounterModel::ExpectedMark() const {
  std::lock_guard<std::mutex> lock(mu_);
  return expected_;
}
int32_t CounterModel::HalfWidth() const {
  std::lock_guard<std::mutex> lock(mu_);
  return half_;
}
// Returns a copy, so the caller can walk it after the lock is released.
std::vector<CounterCommand> CounterModel::Commands() const {
  std::lock_guard<std::mutex> lock(mu_);
  return commands_;
}
std::vector<CounterMarkEvent> CounterModel::Marks() const {
  std::lock_guard<std::mutex> lock(mu_);
  return marks_;
}
int64_t CounterModel::FramesSent() const {
  std::lock_guard<std::mutex> lock(mu_);
  return frames_;
}

// ---- in memory ----

bool CounterSimLink::Open(const PortEntry& entry) {
  ++opens;
  if (failOpen) return false;
  open_ = true;
  entry_ = entry;
  return true;
}

bool CounterSimLink::Configure(uint32_t baud, int stopBits, int byteSize, uint32_t, uint32_t) {
  ++configures;
  return open_ && baud == kCounterBaud && stopBits == 0 && byteSize == 8;
}

bool CounterSimLink::SetReadTimeout(uint32_t ms) {
  readTimeoutMs = ms;
  return open_;
}

bool CounterSimLink::Read(uint8_t* buf, size_t n, size_t* got) {
  *got = 0;
  if (!open_) return false;
  // Frames fallen due since the last read are all produced now; what does not fit in buf stays in
  // pending_ for the next call.
  const auto more = model_.AdvanceTo(pacer_.NowMs());
  pending_.insert(pending_.end(), more.begin(), more.end());
  const size_t take = std::min(n, pending_.size());
  std::copy(pending_.begin(), pending_.begin() + static_cast<long>(take), buf);
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(take));
  *got = take;
  return true;
}

bool CounterSimLink::Write(const uint8_t* buf, size_t n, size_t* put) {
  *put = 0;
  if (!open_ || failWrites) return false;
  model_.Receive(buf, n);
  *put = n;
  return true;
}

bool CounterSimLink::Purge(unsigned mask) {
  ++purges;
  // Drops only bytes already fetched from the model; frames not yet produced still arrive later.
  if (mask & kPurgeRx) pending_.clear();
  return open_;
}

bool CounterSimLink::ClearErrors(uint32_t* errors, ComStat* stat) {
  if (errors) *errors = lineErrors;
  lineErrors = 0;
  if (stat) *stat = ComStat{0, static_cast<uint32_t>(pending_.size()), 0};
  return open_;
}

}  // namespace qv::sim
