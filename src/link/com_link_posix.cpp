// CComLink on termios. The port is opened non-blocking and every wait is a
// poll, because VMIN/VTIME cannot say "all n bytes, or 500 ms between bytes,
// or the total time-out".
#include <fcntl.h>
#include <glob.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <set>

#include "common/last_error.h"
#include "link/com_link.h"

namespace qv {

namespace {

using Clock = std::chrono::steady_clock;

int64_t MsUntil(Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(t - Clock::now()).count();
}

struct BaudCode {
  uint32_t baud;
  speed_t code;
};
constexpr BaudCode kBauds[] = {
    {50, B50},         {75, B75},         {110, B110},       {134, B134},         {150, B150},
    {200, B200},       {300, B300},       {600, B600},       {1200, B1200},       {1800, B1800},
    {2400, B2400},     {4800, B4800},     {9600, B9600},     {19200, B19200},     {38400, B38400},
    {57600, B57600},   {115200, B115200}, {230400, B230400}, {460800, B460800},   {500000, B500000},
    {576000, B576000}, {921600, B921600}, {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000},
};

bool SpeedCode(uint32_t baud, speed_t* code) {
  for (const auto& b : kBauds) {
    if (b.baud == baud) {
      *code = b.code;
      return true;
    }
  }
  return false;
}

tcflag_t SizeFlag(int byteSize) {
  switch (byteSize) {
    case 5: return CS5;
    case 6: return CS6;
    case 7: return CS7;
    default: return CS8;
  }
}

// A modem-line or counter ioctl that the device does not have (a
// pseudo-terminal, a USB gadget) counts as done.
bool Unsupported(int err) { return err == ENOTTY || err == EINVAL || err == ENOSYS; }

// Trailing decimal number of a device name, for numeric order (ttyS2 < ttyS10).
long TrailingNumber(const std::string& s) {
  size_t i = s.size();
  while (i > 0 && s[i - 1] >= '0' && s[i - 1] <= '9') --i;
  if (i == s.size()) return -1;
  return std::strtol(s.c_str() + i, nullptr, 10);
}

std::vector<std::string> GlobSorted(const std::string& pattern) {
  std::vector<std::string> names;
  glob_t g{};
  if (glob(pattern.c_str(), 0, nullptr, &g) == 0) {
    for (size_t i = 0; i < g.gl_pathc; ++i) names.emplace_back(g.gl_pathv[i]);
  }
  globfree(&g);
  std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    const size_t pa = a.find_last_not_of("0123456789"), pb = b.find_last_not_of("0123456789");
    const std::string sa = a.substr(0, pa + 1), sb = b.substr(0, pb + 1);
    if (sa != sb) return sa < sb;
    return TrailingNumber(a) < TrailingNumber(b);
  });
  return names;
}

// Opens a device the way the link does: read and write, no controlling
// terminal, non-blocking (so a missing carrier does not block the open).
// Returns the descriptor (never 0, 1 or 2) or -1 with errno set.
int OpenDevice(const char* path) {
  int fd = ::open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  if (fd < 3) {
    // Keep clear of the standard descriptors so Handle() is never null.
    int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    int err = errno;
    ::close(fd);
    if (moved < 0) {
      errno = err;
      return -1;
    }
    fd = moved;
  }
  return fd;
}

void CloseKeepingErrno(int fd) {
  int err = errno;
  ::close(fd);
  errno = err;
}

// Probe result of one device for the listing.
enum class Probe { Absent, Free, Busy };

Probe ProbeDevice(const std::string& path) {
  int fd = OpenDevice(path.c_str());
  if (fd < 0) return errno == EBUSY ? Probe::Busy : Probe::Absent;
  Probe result = Probe::Free;
  termios t{};
  if (tcgetattr(fd, &t) != 0) {
    result = Probe::Absent;  // not a terminal
  } else {
    // A legacy UART slot without hardware opens but reports type unknown.
    serial_struct ss{};
    if (ioctl(fd, TIOCGSERIAL, &ss) == 0 && ss.type == PORT_UNKNOWN) result = Probe::Absent;
  }
  if (result == Probe::Free && flock(fd, LOCK_EX | LOCK_NB) != 0) {
    result = (errno == EWOULDBLOCK) ? Probe::Busy : Probe::Free;
  }
  ::close(fd);  // also drops the probe's lock
  return result;
}

}  // namespace

CComLink::CComLink(LinkOptions options) : options_(std::move(options)) {}

CComLink::~CComLink() { Close(); }

std::vector<std::string> CComLink::CandidateNames() const {
  std::vector<std::string> names;
  std::set<std::string> seen;
  auto add = [&](const std::vector<std::string>& found) {
    for (const auto& n : found) {
      // The multiplexer itself is no port.
      if (n == "/dev/ptmx" || n == "/dev/pts/ptmx") continue;
      if (seen.insert(n).second) names.push_back(n);
    }
  };
  add(GlobSorted("/dev/ttyS[0-9]*"));
  add(GlobSorted("/dev/ttyUSB[0-9]*"));
  add(GlobSorted("/dev/ttyACM[0-9]*"));
  const std::string extra = ExtraPortPattern(options_);
  if (!extra.empty()) add(GlobSorted(extra));
  return names;
}

PortList CComLink::EnumPorts() {
  PortList list;
  const int savedErrno = errno;
  for (const auto& name : CandidateNames()) {
    switch (ProbeDevice(name)) {
      case Probe::Free: list.emplace_back(name, ""); break;
      case Probe::Busy: list.emplace_back(name, "busy"); break;
      case Probe::Absent: break;
    }
  }
  errno = savedErrno;
  return list;
}

bool CComLink::Open(const PortEntry& entry) {
  if (fd_ >= 0) Close();
  int fd = OpenDevice(entry.name);
  if (fd < 0) return false;
  termios t{};
  if (tcgetattr(fd, &t) != 0) {
    CloseKeepingErrno(fd);
    return false;
  }
  // Two of our programs never share a port, even as root (where TIOCEXCL
  // alone does not stop a second open).
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) errno = EBUSY;
    CloseKeepingErrno(fd);
    return false;
  }
  if (ioctl(fd, TIOCEXCL) != 0 && !Unsupported(errno)) {
    CloseKeepingErrno(fd);
    return false;
  }
  fd_ = fd;
  entry_ = entry;
  haveCounts_ = false;
  serial_icounter_struct ic{};
  if (ioctl(fd_, TIOCGICOUNT, &ic) == 0) {
    haveCounts_ = true;
    frame_ = ic.frame;
    overrun_ = ic.overrun;
    brk_ = ic.brk;
    bufOverrun_ = ic.buf_overrun;
  }
  return true;
}

void CComLink::Close() {
  if (fd_ < 0) return;
  const int err = errno;
  ioctl(fd_, TIOCNXCL);
  ::close(fd_);  // releases the lock
  fd_ = -1;
  errno = err;
}

bool CComLink::TermiosMatches(const termios& t, uint32_t baud, int stopBits, int byteSize) {
  speed_t code;
  if (!SpeedCode(baud, &code)) return false;
  if (cfgetispeed(&t) != code || cfgetospeed(&t) != code) return false;
  // Raw input: no break or parity handling, no stripping, no translation, no
  // software flow control.
  const tcflag_t iMask = IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF |
                         IXANY | INPCK;
  if (t.c_iflag & iMask) return false;
  if (t.c_oflag & OPOST) return false;
  if (t.c_lflag & (ECHO | ECHONL | ICANON | ISIG | IEXTEN)) return false;
  if ((t.c_cflag & CSIZE) != SizeFlag(byteSize)) return false;
  if (t.c_cflag & (PARENB | CRTSCTS)) return false;
  if (((t.c_cflag & CSTOPB) != 0) != (stopBits != 0)) return false;
  if ((t.c_cflag & (CREAD | CLOCAL)) != (CREAD | CLOCAL)) return false;
  return t.c_cc[VMIN] == 0 && t.c_cc[VTIME] == 0;
}

bool CComLink::Configure(uint32_t baud, int stopBits, int byteSize, uint32_t, uint32_t) {
  if (fd_ < 0) {
    errno = EBADF;
    return false;
  }
  speed_t code;
  if (!SpeedCode(baud, &code)) {
    errno = EINVAL;
    return false;
  }
  tcflush(fd_, TCIOFLUSH);
  termios t{};
  if (tcgetattr(fd_, &t) != 0) return false;
  baud_ = baud;
  if (TermiosMatches(t, baud, stopBits, byteSize)) return true;

  cfmakeraw(&t);
  t.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK | IGNBRK | BRKINT | PARMRK);
  t.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
  t.c_cflag |= SizeFlag(byteSize) | CREAD | CLOCAL;
  if (stopBits != 0) t.c_cflag |= CSTOPB;  // 1 (1.5 bits) and 2 both give two here
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  cfsetispeed(&t, code);
  cfsetospeed(&t, code);
  tcflush(fd_, TCIOFLUSH);
  errno = 0;
  if (tcsetattr(fd_, TCSANOW, &t) != 0) return false;
  // Clear a break condition left on the line.
  if (ioctl(fd_, TIOCCBRK) != 0 && !Unsupported(errno)) return false;
  errno = 0;
  return true;
}

bool CComLink::SetReadTimeout(uint32_t ms) {
  if (fd_ < 0) {
    errno = EBADF;
    return false;
  }
  readTimeoutMs_ = ms;
  return true;
}

bool CComLink::SetControlLines(bool on) {
  if (fd_ < 0) {
    errno = EBADF;
    return false;
  }
  tcflush(fd_, TCIOFLUSH);
  int dtr = TIOCM_DTR, rts = TIOCM_RTS, both = TIOCM_DTR | TIOCM_RTS;
  if (on) {
    if (ioctl(fd_, TIOCMBIC, &dtr) != 0 && !Unsupported(errno)) return false;
    if (ioctl(fd_, TIOCMBIS, &rts) != 0 && !Unsupported(errno)) return false;
  } else {
    if (ioctl(fd_, TIOCMBIC, &both) != 0 && !Unsupported(errno)) return false;
  }
  errno = 0;
  return true;
}

bool CComLink::Read(uint8_t* buf, size_t n, size_t* got) {
  size_t count = 0;
  if (got) *got = 0;
  if (fd_ < 0) {
    errno = EBADF;
    return false;
  }
  const auto deadline = Clock::now() + std::chrono::milliseconds(readTimeoutMs_);
  while (count < n) {
    ssize_t r = ::read(fd_, buf + count, n - count);
    if (r > 0) {
      count += static_cast<size_t>(r);
      continue;
    }
    if (r < 0 && errno == EINTR) continue;
    // With VMIN = VTIME = 0 an empty line reads 0 bytes; EAGAIN says the same.
    if (r < 0 && errno != EAGAIN) {
      if (got) *got = count;
      if (count > 0) return true;
      return false;
    }
    // Up to the remaining total before the first byte, then at most the
    // inter-byte time-out between bytes.
    int64_t wait = MsUntil(deadline);
    if (count > 0) wait = std::min<int64_t>(wait, kInterByteTimeoutMs);
    if (wait <= 0) break;
    pollfd p{fd_, POLLIN, 0};
    int pr = ::poll(&p, 1, static_cast<int>(wait));
    if (pr < 0 && errno == EINTR) continue;
    if (pr < 0) {
      if (got) *got = count;
      return false;
    }
    if (pr == 0) {
      if (count > 0 || MsUntil(deadline) <= 0) break;
      continue;
    }
    if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) {
      // The other end has gone (a hung-up line, a closed pseudo-terminal).
      // What is still queued is read first; after that a hung-up terminal
      // reads 0 bytes for ever while poll keeps saying POLLIN as well.
      const ssize_t rest = (p.revents & POLLIN) ? ::read(fd_, buf + count, n - count) : 0;
      if (rest > 0) {
        count += static_cast<size_t>(rest);
        continue;
      }
      if (got) *got = count;
      if (count > 0) return true;
      errno = EIO;
      return false;
    }
  }
  if (got) *got = count;
  errno = 0;
  return true;
}

bool CComLink::Write(const uint8_t* buf, size_t n, size_t* put) {
  size_t count = 0;
  if (put) *put = 0;
  if (fd_ < 0) {
    errno = EBADF;
    return false;
  }
  // No write time-out is asked for, but a line that never takes the bytes
  // (a stalled adapter, a pseudo-terminal nobody reads) must not hang the
  // program: allow the transmission time at the baud rate and two seconds.
  const int64_t transmitMs = static_cast<int64_t>(n) * 10 * 1000 / std::max<uint32_t>(baud_, 1);
  const auto deadline = Clock::now() + std::chrono::milliseconds(transmitMs + 2000);
  while (count < n) {
    ssize_t w = ::write(fd_, buf + count, n - count);
    if (w > 0) {
      count += static_cast<size_t>(w);
      continue;
    }
    if (w < 0 && errno == EINTR) continue;
    if (w < 0 && errno != EAGAIN) {
      if (put) *put = count;
      return false;
    }
    int64_t wait = MsUntil(deadline);
    if (wait <= 0) {
      if (put) *put = count;
      errno = ETIMEDOUT;
      return true;  // like a write time-out: success with fewer bytes
    }
    pollfd p{fd_, POLLOUT, 0};
    int pr = ::poll(&p, 1, static_cast<int>(wait));
    if (pr < 0 && errno != EINTR) {
      if (put) *put = count;
      return false;
    }
  }
  if (put) *put = count;
  errno = 0;
  return true;
}

bool CComLink::Purge(unsigned mask) {
  if (fd_ < 0) {
    errno = EBADF;
    return false;
  }
  int which = -1;
  if ((mask & kPurgeBoth) == kPurgeBoth) {
    which = TCIOFLUSH;
  } else if (mask & kPurgeRx) {
    which = TCIFLUSH;
  } else if (mask & kPurgeTx) {
    which = TCOFLUSH;
  }
  if (which >= 0 && tcflush(fd_, which) != 0) return false;
  return true;
}

bool CComLink::ClearErrors(uint32_t* errors, ComStat* stat) {
  if (errors) *errors = 0;
  if (stat) *stat = ComStat{};
  if (fd_ < 0) {
    errno = EBADF;
    return false;
  }
  uint32_t word = 0;
  // A line that has gone (an adapter pulled out, the far end of a
  // pseudo-terminal closed) is an input/output error; its counters and
  // queues can no longer be asked.
  pollfd p{fd_, POLLIN, 0};
  const bool hungUp = ::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR));
  if (hungUp) word |= CE_IOE;
  serial_icounter_struct ic{};
  if (ioctl(fd_, TIOCGICOUNT, &ic) == 0) {
    // The counters only grow; what changed since the last call is new.
    if (haveCounts_) {
      if (ic.frame != frame_) word |= CE_FRAME;
      if (ic.overrun != overrun_) word |= CE_OVERRUN;
      if (ic.brk != brk_) word |= CE_BREAK;
      if (ic.buf_overrun != bufOverrun_) word |= CE_RXOVER;
    }
    haveCounts_ = true;
    frame_ = ic.frame;
    overrun_ = ic.overrun;
    brk_ = ic.brk;
    bufOverrun_ = ic.buf_overrun;
  } else if (!Unsupported(errno) && !hungUp) {
    return false;
  }
  int inQueue = 0, outQueue = 0;
  if (ioctl(fd_, FIONREAD, &inQueue) != 0) {
    if (!hungUp) return false;
    inQueue = 0;
  }
  if (ioctl(fd_, TIOCOUTQ, &outQueue) != 0) outQueue = 0;
  if (errors) *errors = word;
  if (stat) {
    stat->inQueue = static_cast<uint32_t>(std::max(inQueue, 0));
    stat->outQueue = static_cast<uint32_t>(std::max(outQueue, 0));
  }
  errno = 0;
  return true;
}

bool CComLink::SetRxEvent(void*, bool) {
  errno = ENOTSUP;
  return false;
}

const PortEntry* CComLink::OpenedPort() const { return fd_ >= 0 ? &entry_ : nullptr; }

void* CComLink::Handle() const {
  return fd_ >= 0 ? reinterpret_cast<void*>(static_cast<intptr_t>(fd_)) : nullptr;
}

}  // namespace qv
