/*
 * Drives the depth file through a Win32 handle whose single file pointer serves reading and
 * writing, so both seek before they transfer. pos_ holds the write position apart from that
 * pointer and moves after a write and the cut behind it have succeeded. The caller reads the
 * reason of a failure from GetLastError, which cleanup steps therefore restore.
 */
#include <windows.h>

#include <string>

#include "recorder/depth_file_handle.h"

namespace qv {

namespace {
std::wstring Widen(const std::string& s) {
  if (s.empty()) return {};
  // The first call measures, the second converts; with the length given, no terminator is counted
  // in n.
  const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}

bool SeekTo(HANDLE h, int64_t pos) {
  LARGE_INTEGER li;
  li.QuadPart = pos;
  return SetFilePointerEx(h, li, nullptr, FILE_BEGIN) != 0;
}
}  // namespace

bool DepthFileHandle::Open(const std::string& path, bool* existed) {
  Close();
  SetLastError(0);
  HANDLE h = CreateFileW(Widen(path).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                         OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  // OPEN_ALWAYS succeeds either way and reports an old file through this code, so it must be read
  // before another system call replaces it.
  const bool was = GetLastError() == ERROR_ALREADY_EXISTS;
  handle_ = h;
  pos_ = 0;
  if (existed) *existed = was;
  return true;
}

void DepthFileHandle::Close() {
  if (handle_) {
    const DWORD saved = GetLastError();
    CloseHandle(static_cast<HANDLE>(handle_));
    SetLastError(saved);
    handle_ = nullptr;
  }
  pos_ = 0;
}

bool DepthFileHandle::IsOpen() const { return handle_ != nullptr; }

bool DepthFileHandle::ReadStart(uint8_t* buf, size_t n, size_t* got) {
  *got = 0;
  HANDLE h = static_cast<HANDLE>(handle_);
  if (!h) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  if (!SeekTo(h, 0)) return false;
  DWORD read = 0;
  if (!ReadFile(h, buf, static_cast<DWORD>(n), &read, nullptr)) return false;
  *got = read;
  return true;
}

int64_t DepthFileHandle::Size() {
  LARGE_INTEGER li;
  if (!handle_ || !GetFileSizeEx(static_cast<HANDLE>(handle_), &li)) return -1;
  return li.QuadPart;
}

bool DepthFileHandle::WriteAndEnd(const uint8_t* buf, size_t n) {
  HANDLE h = static_cast<HANDLE>(handle_);
  if (!h) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  if (!SeekTo(h, pos_)) return false;
  DWORD put = 0;
  if (!WriteFile(h, buf, static_cast<DWORD>(n), &put, nullptr) || put != n) {
    // A short write may come without an error code and is then reported as a full disk. The code
    // is kept because the truncation below may replace it.
    const DWORD err = put != n && GetLastError() == 0 ? ERROR_DISK_FULL : GetLastError();
    // Leave no partial record behind.
    if (SeekTo(h, pos_)) SetEndOfFile(h);
    SetLastError(err);
    return false;
  }
  // The write has left the file pointer at pos_ + n, so this drops older bytes beyond it.
  if (!SetEndOfFile(h)) return false;
  pos_ += static_cast<int64_t>(n);
  return true;
}

bool WritableFolder(const std::string& path) {
  if (path.empty()) return false;
  const DWORD a = GetFileAttributesW(Widen(path).c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) && !(a & FILE_ATTRIBUTE_READONLY);
}

}  // namespace qv
