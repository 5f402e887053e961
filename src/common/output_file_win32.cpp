#include <windows.h>

#include <string>

#include "common/last_error.h"
#include "common/output_file.h"

namespace qv {

namespace {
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
    DWORD chunk = n > 0x40000000 ? 0x40000000 : static_cast<DWORD>(n);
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

bool OutputFile::Close() {
  if (handle_ == kNone) return true;
  BOOL ok = CloseHandle(reinterpret_cast<HANDLE>(handle_));
  handle_ = kNone;
  return ok != 0;
}

bool CopyFileOver(const std::string& from, const std::string& to) {
  return CopyFileW(Wide(from).c_str(), Wide(to).c_str(), FALSE) != 0;
}

}  // namespace qv
