/*
 * Writes files through Win32 handles, stored as integers in which -1 equals INVALID_HANDLE_VALUE
 * and marks a closed object. UTF-8 paths pass through Wide on their way to the wide-character
 * calls. A replacement collects its data in a temporary file, which Commit flushes, closes and
 * moves over the target. Failure reasons travel in the thread's last-error code, so clean-up steps
 * save and restore it.
 */
#include <windows.h>

#include <atomic>
#include <string>
#include <vector>

#include "common/last_error.h"
#include "common/output_file.h"

namespace qv {

namespace {
// The length -1 makes the count include the terminator, so the result ends in an extra zero
// character. Callers take c_str(), where that does not matter, but text appended to the result
// would land behind the zero. A failed conversion reads as an empty path.
std::wstring Wide(const std::string& utf8) {
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
  std::wstring w(n > 0 ? static_cast<size_t>(n) : 1, L'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, w.data(), n);
  return w;
}
}  // namespace

OutputFile::~OutputFile() { Close(); }

bool OutputFile::Create(const std::string& path, bool writeThrough, bool /*noFollow: no such links in TEMP*/) {
  Close();
  // Others may open the file for reading while it is being written, but not for writing or
  // deleting.
  HANDLE h = CreateFileW(Wide(path).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL | (writeThrough ? FILE_FLAG_WRITE_THROUGH : 0), nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  handle_ = reinterpret_cast<intptr_t>(h);
  return true;
}

bool OutputFile::Write(const void* data, size_t n) {
  if (handle_ == kNone) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  const uint8_t* p = static_cast<const uint8_t*>(data);
  while (n > 0) {
    // WriteFile takes a 32-bit count, so a large buffer goes out in pieces of at most 1 GiB: 2.5
    // GiB needs at least three calls.
    DWORD chunk = n > 0x40000000 ? 0x40000000 : static_cast<DWORD>(n);
    DWORD put = 0;
    if (!WriteFile(reinterpret_cast<HANDLE>(handle_), p, chunk, &put, nullptr)) return false;
    // A success that wrote nothing would repeat forever, so it counts as a full disk.
    if (put == 0) {
      SetLastError(ERROR_DISK_FULL);
      return false;
    }
    p += put;
    n -= put;
  }
  return true;
}

bool OutputFile::Close() {
  if (handle_ == kNone) return true;
  BOOL ok = CloseHandle(reinterpret_cast<HANDLE>(handle_));
  handle_ = kNone;
  return ok != 0;
}

ReplacingFile::~ReplacingFile() { Abandon(); }

void ReplacingFile::Abandon() {
  const DWORD saved = GetLastError();
  // Closed before the deletion, because the file was opened without sharing and cannot be deleted
  // through its name while that handle is open.
  if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
  handle_ = -1;
  if (!temp_.empty()) DeleteFileW(Wide(temp_).c_str());
  temp_.clear();
  SetLastError(saved);
}

bool ReplacingFile::Create(const std::string& target) {
  Abandon();
  static std::atomic<unsigned> counter{0};
  target_ = target;
  // CREATE_NEW on a fresh name: never opens another file.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name =
        target + ".tmp-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(counter++);
    HANDLE h = CreateFileW(Wide(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      handle_ = reinterpret_cast<intptr_t>(h);
      temp_ = name;
      return true;
    }
    if (GetLastError() != ERROR_FILE_EXISTS) return false;
  }
  return false;
}

bool ReplacingFile::Write(const void* data, size_t n) {
  if (handle_ == -1) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  const uint8_t* p = static_cast<const uint8_t*>(data);
  while (n > 0) {
    const DWORD chunk = n > 0x40000000 ? 0x40000000 : static_cast<DWORD>(n);
    DWORD put = 0;
    if (!WriteFile(reinterpret_cast<HANDLE>(handle_), p, chunk, &put, nullptr)) return false;
    if (put == 0) {
      SetLastError(ERROR_DISK_FULL);
      return false;
    }
    p += put;
    n -= put;
  }
  return true;
}

bool ReplacingFile::Commit() {
  if (handle_ == -1) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  HANDLE h = reinterpret_cast<HANDLE>(handle_);
  handle_ = -1;
  const bool flushed = FlushFileBuffers(h) != 0;
  const DWORD flushError = GetLastError();
  // The move needs the handle closed for the same reason: it was opened with share mode 0.
  const bool closed = CloseHandle(h) != 0;
  if (!flushed || !closed ||
      !MoveFileExW(Wide(temp_).c_str(), Wide(target_).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    // CloseHandle may have replaced the code of a failed flush, so the one kept from before it is
    // reported.
    const DWORD e = !flushed ? flushError : GetLastError();
    Abandon();
    SetLastError(e);
    return false;
  }
  temp_.clear();
  return true;
}

bool CopyFileOver(const std::string& from, const std::string& to) {
  HANDLE in = CreateFileW(Wide(from).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (in == INVALID_HANDLE_VALUE) return false;
  ReplacingFile out;
  bool ok = out.Create(to);
  std::vector<uint8_t> buf(1 << 20);
  while (ok) {
    DWORD got = 0;
    if (!ReadFile(in, buf.data(), static_cast<DWORD>(buf.size()), &got, nullptr)) {
      ok = false;
      break;
    }
    // A successful read of zero bytes is the end of the file; ok stays true and the copy is
    // committed.
    if (got == 0) break;
    ok = out.Write(buf.data(), got);
  }
  const DWORD e = GetLastError();
  CloseHandle(in);
  SetLastError(e);
  return ok && out.Commit();
}

}  // namespace qv
