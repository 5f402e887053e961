/*
 * Implements SystemFile on a Win32 file handle. The three opening methods share OpenMode, which
 * turns the mode into access, sharing and disposition flags and leaves the handle in handle_.
 * Failures pass through Fail, which keeps GetLastError in error_. A writable mapping needs two
 * objects, the mapping handle and the view, and Close lets Unmap drop both before it closes the
 * file.
 */
#include <windows.h>

#include <string>
#include <utility>

#include "depth/system_file.h"

namespace qv {

namespace {
enum Mode { kRead, kWrite, kReadWrite };

// Converts in two passes: the first call, without a buffer, returns the length in UTF-16 units,
// the second fills the string. The byte length is passed explicitly, so no terminator is counted;
// a length of 0 is an error to MultiByteToWideChar, hence the early return.
std::wstring Wide(const std::string& utf8) {
  if (utf8.empty()) return std::wstring();
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring w(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), w.data(), n);
  return w;
}
}  // namespace

SystemFile::~SystemFile() { Close(); }

SystemFile::SystemFile(SystemFile&& other) noexcept { *this = std::move(other); }

SystemFile& SystemFile::operator=(SystemFile&& other) noexcept {
  if (this != &other) {
    Close();
    handle_ = std::exchange(other.handle_, INVALID_HANDLE_VALUE);
    mapping_ = std::exchange(other.mapping_, nullptr);
    view_ = std::exchange(other.view_, nullptr);
    viewSize_ = std::exchange(other.viewSize_, 0);
    error_ = other.error_;
  }
  return *this;
}

// Must run before another API call can overwrite the thread's last error.
bool SystemFile::Fail() {
  error_ = GetLastError();
  return false;
}

bool SystemFile::OpenMode(const std::string& path, int mode) {
  Close();
  DWORD access = mode == kRead ? GENERIC_READ : mode == kWrite ? GENERIC_WRITE : GENERIC_READ | GENERIC_WRITE;
  DWORD share = mode == kRead ? FILE_SHARE_READ | FILE_SHARE_WRITE : FILE_SHARE_READ;
  DWORD disposition = mode == kRead ? OPEN_EXISTING : CREATE_ALWAYS;
  handle_ = CreateFileW(Wide(path).c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle_ == INVALID_HANDLE_VALUE) return Fail();
  return true;
}

bool SystemFile::OpenRead(const std::string& path) { return OpenMode(path, kRead); }
bool SystemFile::Create(const std::string& path) { return OpenMode(path, kWrite); }
bool SystemFile::CreateReadWrite(const std::string& path) { return OpenMode(path, kReadWrite); }
bool SystemFile::IsOpen() const { return handle_ != INVALID_HANDLE_VALUE; }

void SystemFile::Close() {
  Unmap();
  if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  handle_ = INVALID_HANDLE_VALUE;
}

int64_t SystemFile::Size() {
  LARGE_INTEGER size;
  if (!GetFileSizeEx(handle_, &size)) {
    Fail();
    return -1;
  }
  return size.QuadPart;
}

bool SystemFile::ReadAt(int64_t offset, void* buffer, size_t n) {
  auto* p = static_cast<uint8_t*>(buffer);
  while (n > 0) {
    OVERLAPPED ov = {};
    // The 64-bit offset travels as two halves: 0x140000000 gives Offset 0x40000000 and OffsetHigh
    // 1.
    ov.Offset = static_cast<DWORD>(offset);
    ov.OffsetHigh = static_cast<DWORD>(offset >> 32);
    // ReadFile takes a 32-bit count, so a large request goes in pieces of at most 1 GiB.
    DWORD chunk = n > (1u << 30) ? (1u << 30) : static_cast<DWORD>(n);
    DWORD got = 0;
    if (!ReadFile(handle_, p, chunk, &got, &ov)) {
      // A positioned read at or past the end fails with ERROR_HANDLE_EOF; it is reported like a
      // read of 0 bytes, as a short read with code 0.
      if (GetLastError() == ERROR_HANDLE_EOF) {
        error_ = 0;
        return false;
      }
      return Fail();
    }
    if (got == 0) {
      error_ = 0;
      return false;
    }
    p += got;
    offset += got;
    n -= got;
  }
  return true;
}

bool SystemFile::Write(const void* data, size_t n) {
  const auto* p = static_cast<const uint8_t*>(data);
  while (n > 0) {
    DWORD chunk = n > (1u << 30) ? (1u << 30) : static_cast<DWORD>(n);
    DWORD put = 0;
    if (!WriteFile(handle_, p, chunk, &put, nullptr)) return Fail();
    if (put == 0) {
      // WriteFile has reported success here, so there is no error code for Fail to pick up until
      // one is set.
      SetLastError(ERROR_WRITE_FAULT);
      return Fail();
    }
    p += put;
    n -= put;
  }
  return true;
}

bool SystemFile::Resize(int64_t size) {
  LARGE_INTEGER pos;
  pos.QuadPart = size;
  // SetEndOfFile cuts or extends the file at the file pointer, so the pointer moves first. It then
  // returns to 0, where the next Write begins.
  if (!SetFilePointerEx(handle_, pos, nullptr, FILE_BEGIN) || !SetEndOfFile(handle_)) return Fail();
  pos.QuadPart = 0;
  SetFilePointerEx(handle_, pos, nullptr, FILE_BEGIN);
  return true;
}

uint8_t* SystemFile::MapWrite(int64_t size) {
  Unmap();
  if (size <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    Fail();
    return nullptr;
  }
  mapping_ = CreateFileMappingW(handle_, nullptr, PAGE_READWRITE, static_cast<DWORD>(size >> 32),
                                static_cast<DWORD>(size), nullptr);
  if (!mapping_) {
    Fail();
    return nullptr;
  }
  void* v = MapViewOfFile(mapping_, FILE_MAP_WRITE, 0, 0, static_cast<SIZE_T>(size));
  if (!v) {
    // Fail comes before CloseHandle, which could replace the error code.
    Fail();
    CloseHandle(mapping_);
    mapping_ = nullptr;
    return nullptr;
  }
  view_ = static_cast<uint8_t*>(v);
  viewSize_ = size;
  return view_;
}

bool SystemFile::Unmap() {
  bool ok = true;
  if (view_ && !UnmapViewOfFile(view_)) ok = Fail();
  if (mapping_) CloseHandle(mapping_);
  // All three members are reset even after a failed unmapping, so a later MapWrite or Close does
  // not touch the old view again.
  view_ = nullptr;
  mapping_ = nullptr;
  viewSize_ = 0;
  return ok;
}

}  // namespace qv
