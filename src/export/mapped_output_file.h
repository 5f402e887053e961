#pragma once
// A file written through one writable mapping of its whole length: created
// (replacing an old one), sized, mapped, filled in place. Failures return
// false (or nullptr) and leave the reason in the system's last-error code
// (LastSystemError), like OutputFile.
#include <cstddef>
#include <cstdint>
#include <string>

namespace qv {

class MappedOutputFile {
 public:
  MappedOutputFile() = default;
  ~MappedOutputFile();
  MappedOutputFile(const MappedOutputFile&) = delete;
  MappedOutputFile& operator=(const MappedOutputFile&) = delete;

  // Creates or truncates the file for reading and writing; others may read.
  bool Create(const std::string& path);
  bool IsOpen() const;
  // Sets the file's length to `size` (> 0) and maps all of it for writing.
  uint8_t* Map(int64_t size);
  // Releases the view (its bytes reach the file), cuts the file to
  // `finalSize` bytes when that is not negative, and closes it.
  bool Close(int64_t finalSize = -1);

 private:
#if defined(_WIN32)
  void* handle_ = reinterpret_cast<void*>(static_cast<intptr_t>(-1));
  void* mapping_ = nullptr;
#else
  int fd_ = -1;
#endif
  uint8_t* view_ = nullptr;
  int64_t size_ = 0;
};

}  // namespace qv
