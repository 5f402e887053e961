/*
 * Implements SystemFile on a POSIX descriptor. OpenRead, Create and CreateReadWrite all go through
 * OpenMode, which leaves the descriptor in fd_ for the reads, writes, sizing and mapping that
 * follow. A failing system call ends in Fail, which copies errno into error_. One shared mapping
 * at a time is recorded in view_ and viewSize_; Close releases it before the descriptor.
 */
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "depth/system_file.h"

namespace qv {

namespace {
enum Mode { kRead, kWrite, kReadWrite };
}

SystemFile::~SystemFile() { Close(); }

// The members start from their defaults (fd_ -1, no view), so the Close inside the assignment
// finds nothing to release.
SystemFile::SystemFile(SystemFile&& other) noexcept { *this = std::move(other); }

SystemFile& SystemFile::operator=(SystemFile&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
    view_ = std::exchange(other.view_, nullptr);
    viewSize_ = std::exchange(other.viewSize_, 0);
    error_ = other.error_;
  }
  return *this;
}

// errno must still hold the failing call's code here, so no other system call may come between the
// failure and Fail.
bool SystemFile::Fail() {
  error_ = static_cast<uint32_t>(errno);
  return false;
}

bool SystemFile::OpenMode(const std::string& path, int mode) {
  Close();
  int flags = O_CLOEXEC;
  if (mode == kRead) flags |= O_RDONLY;
  if (mode == kWrite) flags |= O_WRONLY | O_CREAT | O_TRUNC;
  if (mode == kReadWrite) flags |= O_RDWR | O_CREAT | O_TRUNC;
  do {
    fd_ = ::open(path.c_str(), flags, 0666);
  } while (fd_ < 0 && errno == EINTR);
  if (fd_ < 0) return Fail();
  if (mode == kRead) {
    struct stat st;
    if (::fstat(fd_, &st) != 0) return Fail();
    // open accepts a directory for reading, so it is turned down here. close may change errno,
    // hence EISDIR is set after it.
    if (S_ISDIR(st.st_mode)) {
      ::close(fd_);
      fd_ = -1;
      errno = EISDIR;
      return Fail();
    }
  }
  return true;
}

bool SystemFile::OpenRead(const std::string& path) { return OpenMode(path, kRead); }
bool SystemFile::Create(const std::string& path) { return OpenMode(path, kWrite); }
bool SystemFile::CreateReadWrite(const std::string& path) { return OpenMode(path, kReadWrite); }
bool SystemFile::IsOpen() const { return fd_ >= 0; }

void SystemFile::Close() {
  Unmap();
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

int64_t SystemFile::Size() {
  struct stat st;
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) {
    Fail();
    return -1;
  }
  return static_cast<int64_t>(st.st_size);
}

// Loops because pread may deliver fewer bytes than asked. It leaves the file position alone, so
// reads do not move the place where Write continues.
bool SystemFile::ReadAt(int64_t offset, void* buffer, size_t n) {
  auto* p = static_cast<uint8_t*>(buffer);
  while (n > 0) {
    ssize_t got = ::pread(fd_, p, n, static_cast<off_t>(offset));
    if (got < 0) {
      if (errno == EINTR) continue;
      return Fail();
    }
    if (got == 0) {
      error_ = 0;
      return false;
    }
    p += got;
    offset += got;
    n -= static_cast<size_t>(got);
  }
  return true;
}

bool SystemFile::Write(const void* data, size_t n) {
  const auto* p = static_cast<const uint8_t*>(data);
  while (n > 0) {
    ssize_t put = ::write(fd_, p, n);
    if (put < 0) {
      if (errno == EINTR) continue;
      return Fail();
    }
    // A write of 0 bytes sets no errno, so EIO is supplied; without this exit the loop could spin
    // forever.
    if (put == 0) {
      errno = EIO;
      return Fail();
    }
    p += put;
    n -= static_cast<size_t>(put);
  }
  return true;
}

bool SystemFile::Resize(int64_t size) {
  if (fd_ < 0 || ::ftruncate(fd_, static_cast<off_t>(size)) != 0) return Fail();
  return true;
}

uint8_t* SystemFile::MapWrite(int64_t size) {
  Unmap();
  if (size <= 0) {
    errno = EINVAL;
    Fail();
    return nullptr;
  }
  void* v = ::mmap(nullptr, static_cast<size_t>(size), PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
  if (v == MAP_FAILED) {
    Fail();
    return nullptr;
  }
  view_ = static_cast<uint8_t*>(v);
  viewSize_ = size;
  return view_;
}

// view_ is cleared even when munmap fails, so a second call does nothing and returns true.
bool SystemFile::Unmap() {
  if (!view_) return true;
  bool ok = ::munmap(view_, static_cast<size_t>(viewSize_)) == 0;
  if (!ok) Fail();
  view_ = nullptr;
  viewSize_ = 0;
  return ok;
}

}  // namespace qv
