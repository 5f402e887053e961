#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>

#include "common/last_error.h"
#include "settings/atomic_file.h"

namespace qv {
namespace {

void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      throw LastErrorMsg("Не удалось записать временный файл");
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

}  // namespace

void ReplaceFileAtomically(const std::filesystem::path& target, std::string_view bytes) {
  static std::atomic<unsigned> counter{0};
  // O_EXCL on a fresh name: never follows or truncates someone else's file.
  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = target.string() + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) throw LastErrorMsg("Не удалось создать временный файл " + temp);

  try {
    WriteAll(fd, bytes);
    if (::fsync(fd) != 0) throw LastErrorMsg("Не удалось записать на диск файл " + temp);
  } catch (...) {
    const uint32_t code = LastSystemError();
    ::close(fd);
    ::unlink(temp.c_str());
    SetLastSystemError(code);
    throw;
  }
  if (::close(fd) != 0) {
    const uint32_t code = LastSystemError();
    ::unlink(temp.c_str());
    throw LastErrorMsg("Не удалось записать файл " + temp, code);
  }
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    const uint32_t code = LastSystemError();
    ::unlink(temp.c_str());
    throw LastErrorMsg("Не удалось заменить файл " + target.string(), code);
  }
  // Make the rename itself durable; a directory that cannot be synced (some
  // file systems refuse) leaves the file correct all the same.
  const std::string dir = target.has_parent_path() ? target.parent_path().string() : std::string(".");
  const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
}

}  // namespace qv
