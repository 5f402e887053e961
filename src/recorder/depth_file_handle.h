#pragma once
// The open file of a depth recording: read and write, others may read,
// sequential access. Every write goes straight to the system (nothing is
// buffered in the program), so a file is complete up to its last record at
// any moment, even when the program is killed.
#include <cstddef>
#include <cstdint>
#include <string>

namespace qv {

class DepthFileHandle {
 public:
  DepthFileHandle() = default;
  ~DepthFileHandle() { Close(); }
  DepthFileHandle(const DepthFileHandle&) = delete;
  DepthFileHandle& operator=(const DepthFileHandle&) = delete;

  // Opens the file, creating it when absent; existed tells whether it was
  // there before. On failure the system's last-error code tells why.
  bool Open(const std::string& path, bool* existed);
  void Close();
  bool IsOpen() const;

  // Reads up to n bytes from offset 0; got receives the count.
  bool ReadStart(uint8_t* buf, size_t n, size_t* got);
  int64_t Size();
  void SetPosition(int64_t pos) { pos_ = pos; }
  int64_t Position() const { return pos_; }
  // Writes n bytes at the position, advances it, and ends the file there.
  // A failed write leaves the file ending at the old position.
  bool WriteAndEnd(const uint8_t* buf, size_t n);

 private:
#ifdef _WIN32
  void* handle_ = nullptr;
#else
  int fd_ = -1;
#endif
  int64_t pos_ = 0;
};

// A folder that exists and that this user may create files in (the record
// file dialog starts there only then).
bool WritableFolder(const std::string& path);

}  // namespace qv
