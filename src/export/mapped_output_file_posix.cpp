/*
 * Fills a file through a shared memory mapping with POSIX calls. Create opens the descriptor, Map
 * gives the file its length and returns the view, and Close releases both and resets the fields,
 * so the object can be used again. A second Map before Close is refused.
 */
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>

#include "common/last_error.h"
#include "export/mapped_output_file.h"

namespace qv {

MappedOutputFile::~MappedOutputFile() { Close(-1); }

bool MappedOutputFile::Create(const std::string& path) {
  Close();
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  return fd_ >= 0;
}

bool MappedOutputFile::IsOpen() const { return fd_ >= 0; }

uint8_t* MappedOutputFile::Map(int64_t size) {
  if (fd_ < 0) {
    SetLastSystemError(EBADF);
    return nullptr;
  }
  if (view_ || size <= 0) {
    SetLastSystemError(EINVAL);
    return nullptr;
  }
  // The length has to be set before mapping: writing to a page wholly past the end of the file
  // raises SIGBUS.
  if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) return nullptr;
  void* v = ::mmap(nullptr, static_cast<size_t>(size), PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
  if (v == MAP_FAILED) return nullptr;
  view_ = static_cast<uint8_t*>(v);
  size_ = size;
  return view_;
}

bool MappedOutputFile::Close(int64_t finalSize) {
  bool ok = true;
  if (view_ && ::munmap(view_, static_cast<size_t>(size_)) != 0) ok = false;
  if (fd_ >= 0 && finalSize >= 0 && ::ftruncate(fd_, static_cast<off_t>(finalSize)) != 0) ok = false;
  if (fd_ >= 0 && ::close(fd_) != 0) ok = false;
  view_ = nullptr;
  size_ = 0;
  fd_ = -1;
  return ok;
}

}  // namespace qv
