/*
 * Fills a file through a writable view with the Win32 API. Create opens the handle, Map makes the
 * mapping object and its view, and Close releases view, mapping and handle in that order and
 * resets the fields, so Create can follow again.
 */
#include <windows.h>

#include <string>

#include "common/last_error.h"
#include "export/mapped_output_file.h"

namespace qv {

namespace {
std::wstring Wide(const std::string& utf8) {
  if (utf8.empty()) return std::wstring();
  // The first call only measures. The length is passed explicitly, so n counts no terminator.
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring w(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), w.data(), n);
  return w;
}
}  // namespace

MappedOutputFile::~MappedOutputFile() { Close(-1); }

bool MappedOutputFile::Create(const std::string& path) {
  Close();
  handle_ = CreateFileW(Wide(path).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
  return handle_ != INVALID_HANDLE_VALUE;
}

bool MappedOutputFile::IsOpen() const { return handle_ != INVALID_HANDLE_VALUE; }

uint8_t* MappedOutputFile::Map(int64_t size) {
  if (handle_ == INVALID_HANDLE_VALUE) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (view_ || size <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // The mapping sizes the file.
  mapping_ = CreateFileMappingW(handle_, nullptr, PAGE_READWRITE, static_cast<DWORD>(size >> 32),
                                static_cast<DWORD>(size), nullptr);
  if (!mapping_) return nullptr;
  void* v = MapViewOfFile(mapping_, FILE_MAP_WRITE, 0, 0, static_cast<SIZE_T>(size));
  if (!v) {
    // CloseHandle may change the last-error code, so the reason is kept across it.
    DWORD e = GetLastError();
    CloseHandle(mapping_);
    mapping_ = nullptr;
    SetLastError(e);
    return nullptr;
  }
  view_ = static_cast<uint8_t*>(v);
  size_ = size;
  return view_;
}

bool MappedOutputFile::Close(int64_t finalSize) {
  bool ok = true;
  if (view_ && !UnmapViewOfFile(view_)) ok = false;
  if (mapping_) CloseHandle(mapping_);
  // Windows refuses to shorten a file that still has a mapped view, so this comes after the
  // release above and is skipped when unmapping failed.
  if (ok && handle_ != INVALID_HANDLE_VALUE && finalSize >= 0) {
    LARGE_INTEGER pos;
    pos.QuadPart = finalSize;
    if (!SetFilePointerEx(handle_, pos, nullptr, FILE_BEGIN) || !SetEndOfFile(handle_)) ok = false;
  }
  // Read before the handle is closed, for the same reason as in Map.
  DWORD e = GetLastError();
  if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  if (!ok) SetLastError(e);
  view_ = nullptr;
  mapping_ = nullptr;
  handle_ = INVALID_HANDLE_VALUE;
  size_ = 0;
  return ok;
}

}  // namespace qv
