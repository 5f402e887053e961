#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>

#include "sim/instrument_sim_pty.h"
#include "sim/line_schedule.h"

namespace qv::sim {

namespace {
int64_t MonotonicUs() {
  using namespace std::chrono;
  return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}
}  // namespace

InstrumentSimPty::InstrumentSimPty(InstrumentSim& sim) : sim_(sim) {}

InstrumentSimPty::~InstrumentSimPty() { Stop(); }

std::string InstrumentSimPty::SlavePath() const { return pty_ ? pty_->SlavePath() : std::string(); }

bool InstrumentSimPty::Start() {
  if (Running()) return true;
  pty_ = std::make_unique<PtyPair>(sim_.options().baud);
  if (!pty_->ok()) {
    error_ = pty_->error();
    return false;
  }
  if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
    error_ = std::string("pipe: ") + std::strerror(errno);
    return false;
  }
  stop_ = false;
  thread_ = std::thread([this] { Run(); });
  return true;
}

void InstrumentSimPty::Stop() {
  if (thread_.joinable()) {
    stop_ = true;
    const char c = 1;
    (void)!::write(wake_[1], &c, 1);
    thread_.join();
  }
  for (int& fd : wake_) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  // Closing the master hangs the line up for whoever holds the slave.
  pty_.reset();
}

void InstrumentSimPty::Run() {
  const int master = pty_->MasterFd();
  LineSchedule schedule(sim_.ByteTimeUs());
  std::deque<TimedByte> out;
  std::vector<Emission> emissions;
  uint8_t buf[512];
  while (!stop_) {
    // Sleep until the next byte is due, a byte comes in, or the stop signal.
    int timeoutMs = 100;
    if (!out.empty()) {
      const int64_t dueIn = out.front().atUs - MonotonicUs();
      timeoutMs = dueIn <= 0 ? 0 : static_cast<int>((dueIn + 999) / 1000);
    }
    pollfd p[2] = {{master, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    const int pr = ::poll(p, 2, timeoutMs);
    if (pr < 0 && errno != EINTR) break;
    if (stop_) break;
    if (pr > 0 && (p[0].revents & POLLIN)) {
      const ssize_t r = ::read(master, buf, sizeof buf);
      const int64_t now = MonotonicUs();
      for (ssize_t i = 0; i < r; ++i) {
        emissions.clear();
        sim_.Receive(buf[i], now, &emissions);
        schedule.Add(emissions, now, &out);
      }
    }
    // Send what is due; a full line keeps the rest for the next round.
    const int64_t now = MonotonicUs();
    uint8_t chunk[512];
    size_t n = 0;
    while (!out.empty() && out.front().atUs <= now && n < sizeof chunk) {
      chunk[n++] = out.front().value;
      out.pop_front();
    }
    size_t done = 0;
    while (done < n) {
      const ssize_t w = ::write(master, chunk + done, n - done);
      if (w > 0) {
        done += static_cast<size_t>(w);
        continue;
      }
      if (w < 0 && errno == EINTR) continue;
      break;
    }
    sent_ += done;
    // Bytes the line did not take go back to the front, still due.
    for (size_t i = n; i > done; --i) out.push_front({now, chunk[i - 1], 0});
    if (done < n) {
      pollfd wp{master, POLLOUT, 0};
      ::poll(&wp, 1, 10);
    }
  }
}

}  // namespace qv::sim
