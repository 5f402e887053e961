/*
 * Runs the counter model in real time behind a pseudo-terminal. A worker thread advances the model
 * by the clock, writes its bytes at line speed and passes incoming bytes back to it. HangUp and
 * ComeBack swap the terminal under the running thread, so they and each pass of the loop hold the
 * same mutex. Stop must join the thread before the shared state is deleted.
 */
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <mutex>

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
  std::mutex mu;  // guards pty against HangUp and ComeBack
  // Null while the line is down, or when the link path could not be made.
  std::unique_ptr<PtyPair> pty = std::make_unique<PtyPair>(kCounterBaud);
  std::string linkPath;
  std::string path;  // what SlavePath() gives
  std::string error;
  Clock::time_point start;

  // Points the link path at the current pseudo-terminal.
  bool Link() {
    ::unlink(linkPath.c_str());
    // symlink fails if the name exists, hence the unlink before it; that call failing on a missing
    // name does not matter.
    if (::symlink(pty->SlavePath().c_str(), linkPath.c_str()) != 0) {
      error = "symlink " + linkPath + ": " + std::to_string(errno);
      return false;
    }
    return true;
  }
};

CounterPtySim::CounterPtySim(CounterSimConfig config, std::string linkPath)
    : model_(std::move(config)), impl_(new Impl) {
  impl_->linkPath = std::move(linkPath);
  impl_->error = impl_->pty->error();
  if (!impl_->pty->ok()) return;
  if (impl_->linkPath.empty()) {
    impl_->path = impl_->pty->SlavePath();
  } else {
    impl_->path = impl_->linkPath;
    // Dropping the terminal makes ok() false, so Start refuses to run.
    if (!impl_->Link()) impl_->pty.reset();
  }
}

CounterPtySim::~CounterPtySim() {
  // Run uses impl_, so the thread has to end before the delete.
  Stop();
  if (!impl_->linkPath.empty()) ::unlink(impl_->linkPath.c_str());
  delete impl_;
}

bool CounterPtySim::ok() const { return impl_->pty && impl_->pty->ok(); }
const std::string& CounterPtySim::error() const { return impl_->error; }
const std::string& CounterPtySim::SlavePath() const { return impl_->path; }

int64_t CounterPtySim::ElapsedMs() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - impl_->start).count();
}

bool CounterPtySim::Start() {
  if (!ok() || thread_.joinable()) return false;
  stop_ = false;
  // Set before the thread starts, because Run measures elapsed time from it.
  impl_->start = Clock::now();
  thread_ = std::thread([this] { Run(); });
  return true;
}

void CounterPtySim::Stop() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
}

bool CounterPtySim::HangUp() {
  std::lock_guard<std::mutex> lock(impl_->mu);
  if (impl_->linkPath.empty() || !impl_->pty) return false;
  // The mutex guarantees that Run is not using the descriptor as it closes.
  impl_->pty.reset();
  ::unlink(impl_->linkPath.c_str());
  return true;
}

bool CounterPtySim::ComeBack() {
  std::lock_guard<std::mutex> lock(impl_->mu);
  if (impl_->linkPath.empty() || impl_->pty) return false;
  // Built aside and installed only when usable, so after a failure here the line stays down and
  // ComeBack can be tried again.
  auto pty = std::make_unique<PtyPair>(kCounterBaud);
  if (!pty->ok()) {
    impl_->error = pty->error();
    return false;
  }
  impl_->pty = std::move(pty);
  return impl_->Link();
}

void CounterPtySim::Run() {
  std::vector<uint8_t> out;
  size_t sent = 0;
  auto lineFree = Clock::now();
  uint8_t in[256];
  while (!stop_) {
    std::unique_lock<std::mutex> lock(impl_->mu);
    // Advances even with the line down; the bytes returned are then discarded.
    const auto more = model_.AdvanceTo(ElapsedMs());
    if (!impl_->pty) {
      // The line is down: the run goes on, nothing reaches the recorder.
      out.clear();
      sent = 0;
      lock.unlock();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      continue;
    }
    const int fd = impl_->pty->MasterFd();
    out.insert(out.end(), more.begin(), more.end());
    // Pace the bytes as the line would carry them.
    const auto now = Clock::now();
    // An idle line earns no credit: without this, bytes after a pause would go out in a burst.
    if (lineFree < now) lineFree = now;
    // Bytes may go up to 2 ms early to cover the loop's wait. At 520 microseconds a byte, an idle
    // line takes four at once (0, 520, 1040, 1560), and the fifth, at 2080, waits.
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
      // Ends when nothing more can be read; a blocking descriptor would stall the frames here.
      if (r <= 0) break;
      model_.Receive(in, static_cast<size_t>(r));
    }
    // Waits up to 1 ms, less if a command arrives, which keeps the loop from spinning.
    pollfd p{fd, POLLIN, 0};
    ::poll(&p, 1, 1);
  }
}

}  // namespace qv::sim
