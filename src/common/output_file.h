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

// A whole file that replaces `target` only once it is complete: the bytes go
// to a fresh temporary file in the same folder, which Commit flushes to disk
// and renames over the target. Until then, and whatever fails (or when the
// program is killed), the old file stays as it was; the temporary file of a
// replacement that is not committed is removed.
class ReplacingFile {
 public:
  ReplacingFile() = default;
  ~ReplacingFile();
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  // Creates the temporary file beside target (a name of its own, never an
  // existing file). False with the system's code.
  bool Create(const std::string& target);
  // False on a failed or short write.
  bool Write(const void* data, size_t n);
  // Flushes, closes and renames over the target; false (temporary file
  // removed, target untouched) on failure.
  bool Commit();
  const std::string& TempPath() const { return temp_; }

 private:
  void Abandon();
  std::string target_, temp_;
  intptr_t handle_ = -1;
};

// Copies `from` over `to` through a ReplacingFile: `to` is the old file or
// the whole new one, never a part. False with the system's code on failure.
bool CopyFileOver(const std::string& from, const std::string& to);

}  // namespace qv
