#pragma once
// A file written from the start, replacing any old one. Failures return false
// and leave the reason in the system's last-error code (LastSystemError), so
// callers can wrap it in a LastErrorMsg with their own text.
#include <cstddef>
#include <cstdint>
#include <string>

namespace qv {

class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Creates or truncates the file for writing; writeThrough asks that every
  // write reach the disk before it returns. noFollow refuses a path that is a
  // symbolic link (for fixed names in shared folders such as /tmp).
  bool Create(const std::string& path, bool writeThrough = false, bool noFollow = false);
  // False on a failed or short write.
  bool Write(const void* data, size_t n);
  bool Close();
  bool IsOpen() const { return handle_ != kNone; }

 private:
  static constexpr intptr_t kNone = -1;
  intptr_t handle_ = kNone;
};

// Copies `from` over `to` (replacing it). False with the system's code on failure.
bool CopyFileOver(const std::string& from, const std::string& to);

}  // namespace qv
