/*
 * Writes files through POSIX descriptors: OutputFile writes straight into its target, while
 * ReplacingFile gathers the bytes in a sibling temporary file and renames it into place on Commit.
 * Both keep the descriptor in handle_, with -1 for closed, and report failure through errno. A
 * replacement runs Create, any number of Write calls, then Commit; CopyFileOver drives that
 * sequence itself.
 */
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>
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
      // A signal arrived before any byte was written; the same span is tried again.
      if (errno == EINTR) continue;
      return false;
    }
    if (w == 0) {
      SetLastSystemError(ENOSPC);
      return false;
    }
    // A write may take fewer bytes than asked: after 4096 of 10000 the loop goes on with the
    // remaining 5904.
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

ReplacingFile::~ReplacingFile() { Abandon(); }

void ReplacingFile::Abandon() {
  const int saved = errno;
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
  handle_ = -1;
  if (!temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
  errno = saved;
}

bool ReplacingFile::Create(const std::string& target) {
  Abandon();
  static std::atomic<unsigned> counter{0};
  target_ = target;
  // O_EXCL on a fresh name: never follows or truncates another file.
  for (int attempt = 0; attempt < 100; ++attempt) {
    // The process id separates running programs and the shared counter separates objects within
    // one; a leftover file of that name gives EEXIST and the next number is tried.
    const std::string name = target + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      handle_ = fd;
      temp_ = name;
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

bool ReplacingFile::Write(const void* data, size_t n) {
  if (handle_ < 0) {
    errno = EBADF;
    return false;
  }
  const uint8_t* p = static_cast<const uint8_t*>(data);
  while (n > 0) {
    const ssize_t w = ::write(static_cast<int>(handle_), p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (w == 0) {
      errno = ENOSPC;
      return false;
    }
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

bool ReplacingFile::Commit() {
  if (handle_ < 0) {
    errno = EBADF;
    return false;
  }
  const int fd = static_cast<int>(handle_);
  // Given up before the close, so that Abandon on the failure path does not close the descriptor a
  // second time.
  handle_ = -1;
  const bool synced = ::fsync(fd) == 0;
  const int syncError = errno;
  if (::close(fd) != 0 || !synced || ::rename(temp_.c_str(), target_.c_str()) != 0) {
    const int e = !synced ? syncError : errno;
    Abandon();
    errno = e;
    return false;
  }
  temp_.clear();
  // Make the rename itself durable; a folder that cannot be synced leaves the
  // file correct all the same.
  const size_t slash = target_.find_last_of('/');
  // The slash is kept, so "/a.txt" gives "/" and not an empty path.
  const std::string dir = slash == std::string::npos ? std::string(".") : target_.substr(0, slash + 1);
  const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return true;
}

bool CopyFileOver(const std::string& from, const std::string& to) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  ReplacingFile out;
  bool ok = out.Create(to);
  std::vector<uint8_t> buf(1 << 20);
  while (ok) {
    const ssize_t r = ::read(in, buf.data(), buf.size());
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) {
      // Zero is the end of the input. After a read error the copy stays uncommitted, and the
      // destructor of out removes the temporary file.
      ok = r == 0;
      break;
    }
    ok = out.Write(buf.data(), static_cast<size_t>(r));
  }
  const int e = errno;
  ::close(in);
  errno = e;
  return ok && out.Commit();
}

}  // namespace qv
