/*
 * Creates a raw pseudo-terminal pair and moves bytes over its master side within a time limit. The
 * constructor fills in the descriptors only after the slave could be opened, so a failure leaves
 * just error_ set. MasterWrite and MasterRead try the non-blocking master first and poll only when
 * it has no room or no data.
 */
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "sim/pty.h"

namespace qv::sim {

namespace {
// termios takes B constants, not plain numbers; a rate without a case here becomes B38400.
speed_t SpeedOf(uint32_t baud) {
  switch (baud) {
    case 9600: return B9600;
    case 19200: return B19200;
    case 57600: return B57600;
    case 115200: return B115200;
    default: return B38400;
  }
}
}  // namespace

PtyPair::PtyPair(uint32_t baud) {
  int m = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (m < 0) {
    error_ = std::string("posix_openpt: ") + std::strerror(errno);
    return;
  }
  char name[128] = {};
  if (grantpt(m) != 0 || unlockpt(m) != 0 || ptsname_r(m, name, sizeof name) != 0) {
    // The message is built before close, which may change errno.
    error_ = std::string("pseudo-terminal set-up: ") + std::strerror(errno);
    ::close(m);
    return;
  }
  int s = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (s < 0) {
    error_ = std::string("open ") + name + ": " + std::strerror(errno);
    ::close(m);
    return;
  }
  termios t{};
  tcgetattr(s, &t);
  cfmakeraw(&t);
  t.c_cflag |= CLOCAL | CREAD;
  // With both at 0, a read on an idle slave returns at once instead of waiting.
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  cfsetispeed(&t, SpeedOf(baud));
  cfsetospeed(&t, SpeedOf(baud));
  tcsetattr(s, TCSANOW, &t);
  // Without this flag a full or idle line would block inside write or read, past the deadline.
  fcntl(m, F_SETFL, fcntl(m, F_GETFL) | O_NONBLOCK);
  master_ = m;
  slave_ = s;
  slavePath_ = name;
}

PtyPair::~PtyPair() {
  if (slave_ >= 0) ::close(slave_);
  if (master_ >= 0) ::close(master_);
}

// On false, part of the data may already have been sent.
bool PtyPair::MasterWrite(const uint8_t* data, size_t n, int timeoutMs) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  size_t done = 0;
  while (done < n) {
    ssize_t w = ::write(master_, data + done, n - done);
    if (w > 0) {
      done += static_cast<size_t>(w);
      continue;
    }
    if (w < 0 && errno == EINTR) continue;
    if (w < 0 && errno != EAGAIN) return false;
    // Recomputed each round, so partial progress does not extend the total time.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd p{master_, POLLOUT, 0};
    ::poll(&p, 1, static_cast<int>(left));
  }
  return true;
}

// Returns the count read, which is below n when time runs out or the read fails.
size_t PtyPair::MasterRead(uint8_t* buf, size_t n, int timeoutMs) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  size_t got = 0;
  while (got < n) {
    ssize_t r = ::read(master_, buf + got, n - got);
    if (r > 0) {
      got += static_cast<size_t>(r);
      continue;
    }
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 && errno != EAGAIN) break;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) break;
    pollfd p{master_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left)) <= 0) break;
  }
  return got;
}

}  // namespace qv::sim
