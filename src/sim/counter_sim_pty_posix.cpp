#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "recorder/counter_protocol.h"
#include "sim/counter_sim.h"
#include "sim/pty.h"

namespace qv::sim {

namespace {
using Clock = std::chrono::steady_clock;
// One byte on the line: start bit, 8 data bits, stop bit at 19200 baud.
constexpr int64_t kByteMicros = 10 * 1000000LL / kCounterBaud;
}  // namespace

struct CounterPtySim::Impl {
  PtyPair pty{kCounterBaud};
  Clock::time_point start;
};

CounterPtySim::CounterPtySim(CounterSimConfig config) : model_(std::move(config)), impl_(new Impl) {}

CounterPtySim::~CounterPtySim() {
  Stop();
  delete impl_;
}

bool CounterPtySim::ok() const { return impl_->pty.ok(); }
const std::string& CounterPtySim::error() const { return impl_->pty.error(); }
const std::string& CounterPtySim::SlavePath() const { return impl_->pty.SlavePath(); }

int64_t CounterPtySim::ElapsedMs() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - impl_->start).count();
}

bool CounterPtySim::Start() {
  if (!ok() || thread_.joinable()) return false;
  stop_ = false;
  impl_->start = Clock::now();
  thread_ = std::thread([this] { Run(); });
  return true;
}

void CounterPtySim::Stop() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
}

void CounterPtySim::Run() {
  const int fd = impl_->pty.MasterFd();
  std::vector<uint8_t> out;
  size_t sent = 0;
  auto lineFree = Clock::now();
  uint8_t in[256];
  while (!stop_) {
    const auto more = model_.AdvanceTo(ElapsedMs());
    out.insert(out.end(), more.begin(), more.end());
    // Pace the bytes as the line would carry them.
    const auto now = Clock::now();
    if (lineFree < now) lineFree = now;
    while (sent < out.size() && lineFree <= now + std::chrono::milliseconds(2)) {
      const ssize_t w = ::write(fd, &out[sent], 1);
      if (w != 1) break;  // the line is full or closed: try again later
      ++sent;
      bytesSent_.fetch_add(1);
      lineFree += std::chrono::microseconds(kByteMicros);
    }
    if (sent == out.size()) {
      out.clear();
      sent = 0;
    }
    for (;;) {
      const ssize_t r = ::read(fd, in, sizeof in);
      if (r <= 0) break;
      model_.Receive(in, static_cast<size_t>(r));
    }
    pollfd p{fd, POLLIN, 0};
    ::poll(&p, 1, 1);
  }
}

}  // namespace qv::sim
