#pragma once
// SystemFile: a plain operating-system file for the depth, table and LAS
// files: open for reading, create for writing (replacing an old file, others
// may read), positioned reads, sequential writes, sizing and a writable
// mapping of the whole file. Every failing call returns false and keeps the
// system's error code in Error(), ready for a LastErrorMsg.
#include <cstddef>
#include <cstdint>
#include <string>

namespace qv {

class SystemFile {
 public:
  SystemFile() = default;
  ~SystemFile();
  SystemFile(const SystemFile&) = delete;
  SystemFile& operator=(const SystemFile&) = delete;
  SystemFile(SystemFile&& other) noexcept;
  SystemFile& operator=(SystemFile&& other) noexcept;

  // An existing file, read-only, shared for reading and writing by others.
  bool OpenRead(const std::string& path);
  // A new empty file (an old one is replaced), write-only, shared for reading.
  bool Create(const std::string& path);
  // A new empty file opened for reading and writing (needed by MapWrite).
  bool CreateReadWrite(const std::string& path);
  bool IsOpen() const;
  void Close();

  // Size in bytes, or -1.
  int64_t Size();
  // Reads exactly n bytes at offset; a short read fails with no system code.
  bool ReadAt(int64_t offset, void* buffer, size_t n);
  // Writes all n bytes at the current position.
  bool Write(const void* data, size_t n);
  // Sets the file's length.
  bool Resize(int64_t size);

  // Maps the first `size` bytes for writing (the file must be that long and
  // opened by CreateReadWrite). Returns the view or nullptr; one view at a time.
  uint8_t* MapWrite(int64_t size);
  // Writes the view back to the file and releases it.
  bool Unmap();

  // System error code of the last failed call (0 for a short read).
  uint32_t Error() const { return error_; }

 private:
  bool Fail();
  bool OpenMode(const std::string& path, int mode);

#if defined(_WIN32)
  void* handle_ = reinterpret_cast<void*>(static_cast<intptr_t>(-1));
  void* mapping_ = nullptr;
#else
  int fd_ = -1;
#endif
  uint8_t* view_ = nullptr;
  int64_t viewSize_ = 0;
  uint32_t error_ = 0;
};

}  // namespace qv
