#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "common/last_error.h"
#include "common/output_file.h"

namespace qv {

OutputFile::~OutputFile() { Close(); }

bool OutputFile::Create(const std::string& path, bool writeThrough, bool noFollow) {
  Close();
  int flags = O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | (writeThrough ? O_DSYNC : 0) | (noFollow ? O_NOFOLLOW : 0);
  int fd = ::open(path.c_str(), flags, 0666);
  if (fd < 0) return false;
  handle_ = fd;
  return true;
}

bool OutputFile::Write(const void* data, size_t n) {
  if (handle_ == kNone) {
    SetLastSystemError(EBADF);
    return false;
  }
  const uint8_t* p = static_cast<const uint8_t*>(data);
  while (n > 0) {
    ssize_t w = ::write(static_cast<int>(handle_), p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (w == 0) {
      SetLastSystemError(ENOSPC);
      return false;
    }
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

bool OutputFile::Close() {
  if (handle_ == kNone) return true;
  int r = ::close(static_cast<int>(handle_));
  handle_ = kNone;
  return r == 0;
}

bool CopyFileOver(const std::string& from, const std::string& to) {
  int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  OutputFile out;
  if (!out.Create(to)) {
    int e = errno;
    ::close(in);
    SetLastSystemError(static_cast<uint32_t>(e));
    return false;
  }
  std::vector<uint8_t> buf(1 << 20);
  for (;;) {
    ssize_t r = ::read(in, buf.data(), buf.size());
    if (r < 0) {
      if (errno == EINTR) continue;
      int e = errno;
      ::close(in);
      SetLastSystemError(static_cast<uint32_t>(e));
      return false;
    }
    if (r == 0) break;
    if (!out.Write(buf.data(), static_cast<size_t>(r))) {
      int e = errno;
      ::close(in);
      SetLastSystemError(static_cast<uint32_t>(e));
      return false;
    }
  }
  ::close(in);
  return out.Close();
}

}  // namespace qv
