#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "common/last_error.h"
#include "data/mapped_file.h"

namespace qv {

std::unique_ptr<MappedFile> MappedFile::Map(const std::string& path, const std::string& openFailureText,
                                         const std::string& mapFailureText) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw LastErrorMsg(openFailureText);
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    int e = errno;
    ::close(fd);
    throw LastErrorMsg(mapFailureText, static_cast<uint32_t>(e));
  }
  std::unique_ptr<MappedFile> m(new MappedFile());
  m->size_ = static_cast<size_t>(st.st_size);
  if (m->size_ > 0) {
    void* p = ::mmap(nullptr, m->size_, PROT_READ, MAP_PRIVATE, fd, 0);
    if (p == MAP_FAILED) {
      int e = errno;
      ::close(fd);
      throw LastErrorMsg(mapFailureText, static_cast<uint32_t>(e));
    }
    m->mapping_ = p;
    m->data_ = static_cast<const uint8_t*>(p);
  }
  ::close(fd);
  return m;
}

MappedFile::~MappedFile() {
  if (mapping_) ::munmap(mapping_, size_);
}

}  // namespace qv
