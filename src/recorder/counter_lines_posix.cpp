#include <sys/ioctl.h>
#include <termios.h>

#include <cerrno>
#include <cstdint>

#include "recorder/counter_worker.h"

namespace qv {

bool RaiseCounterPowerLines(ILink& link) {
  void* h = link.Handle();
  if (!h) return false;
  const int fd = static_cast<int>(reinterpret_cast<intptr_t>(h));
  int both = TIOCM_DTR | TIOCM_RTS;
  if (ioctl(fd, TIOCMBIS, &both) == 0) return true;
  // A pseudo-terminal has no modem lines: nothing to raise.
  return errno == ENOTTY || errno == EINVAL;
}

}  // namespace qv
