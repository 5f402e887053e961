// Reading the calibration file on POSIX systems.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "calibration/calibration_table.h"

namespace qv::calib {

FileBytes ReadWholeFile(const std::string& path) {
  FileBytes out;
  // Without waiting: opening a named pipe for reading would block until a
  // writer comes. Only a regular file is read.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    out.error = kOpenFailed;
    out.systemCode = static_cast<uint32_t>(errno);
    return out;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    out.error = kSizeFailed;
    out.systemCode = static_cast<uint32_t>(errno);
    ::close(fd);
    return out;
  }
  if (S_ISDIR(st.st_mode)) {
    out.error = kReadFailed;
    out.systemCode = EISDIR;
    ::close(fd);
    return out;
  }
  if (!S_ISREG(st.st_mode)) {
    out.error = kOpenFailed;
    out.systemCode = EINVAL;
    ::close(fd);
    return out;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  out.bytes.resize(static_cast<size_t>(st.st_size > 0 ? st.st_size : 0));
  size_t done = 0;
  while (done < out.bytes.size()) {
    const ssize_t n = ::read(fd, out.bytes.data() + done, out.bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      out.error = kReadFailed;
      out.systemCode = static_cast<uint32_t>(errno);
      out.bytes.clear();
      ::close(fd);
      return out;
    }
    if (n == 0) break;  // the file shrank: keep what was read
    done += static_cast<size_t>(n);
  }
  out.bytes.resize(done);
  ::close(fd);
  return out;
}

}  // namespace qv::calib
