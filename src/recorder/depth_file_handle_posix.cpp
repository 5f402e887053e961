/*
 * Keeps the depth file's reads and writes independent of the descriptor's own offset, since each
 * pread and pwrite names the offset it works at. pos_ is the one write position: opening and
 * closing reset it to 0, and a write moves it after all bytes are in and the file has been cut
 * there. The caller finds the reason of a failure in errno, so cleanup steps put that value back.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "recorder/depth_file_handle.h"

namespace qv {

bool DepthFileHandle::Open(const std::string& path, bool* existed) {
  Close();
  bool was = false;
  // O_EXCL makes creation fail with EEXIST when the name is taken, which tells a new file from an
  // old one in a single step.
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0 && errno == EEXIST) {
    was = true;
    fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  }
  if (fd < 0) return false;
  struct stat st;
  const bool statOk = ::fstat(fd, &st) == 0;
  if (!statOk || !S_ISREG(st.st_mode)) {
    // Picked before the close, which may change errno; a device or pipe gives EINVAL.
    const int err = !statOk ? errno : S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    ::close(fd);
    errno = err;
    return false;
  }
#ifdef POSIX_FADV_SEQUENTIAL
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
  fd_ = fd;
  pos_ = 0;
  if (existed) *existed = was;
  return true;
}

void DepthFileHandle::Close() {
  if (fd_ >= 0) {
    const int saved = errno;
    ::close(fd_);
    errno = saved;
    fd_ = -1;
  }
  pos_ = 0;
}

bool DepthFileHandle::IsOpen() const { return fd_ >= 0; }

bool DepthFileHandle::ReadStart(uint8_t* buf, size_t n, size_t* got) {
  *got = 0;
  if (fd_ < 0) {
    errno = EBADF;
    return false;
  }
  while (*got < n) {
    const ssize_t r = ::pread(fd_, buf + *got, n - *got, static_cast<off_t>(*got));
    if (r < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (r == 0) break;
    *got += static_cast<size_t>(r);
  }
  return true;
}

int64_t DepthFileHandle::Size() {
  struct stat st;
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

bool DepthFileHandle::WriteAndEnd(const uint8_t* buf, size_t n) {
  if (fd_ < 0) {
    errno = EBADF;
    return false;
  }
  size_t done = 0;
  while (done < n) {
    const ssize_t w = ::pwrite(fd_, buf + done, n - done, static_cast<off_t>(pos_ + done));
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      // A write of 0 bytes sets no errno, so it is reported as a full disk.
      const int err = w == 0 ? ENOSPC : errno;
      // Leave no partial record behind.
      (void)!::ftruncate(fd_, static_cast<off_t>(pos_));
      errno = err;
      return false;
    }
    done += static_cast<size_t>(w);
  }
  // Cuts off any older tail: a 1000-byte file given a 136-byte header at offset 0 ends at 136.
  if (::ftruncate(fd_, static_cast<off_t>(pos_ + n)) != 0) return false;
  pos_ += static_cast<int64_t>(n);
  return true;
}

bool WritableFolder(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && ::access(path.c_str(), W_OK) == 0;
}

}  // namespace qv
