// Reading the calibration file on Windows.
#include <windows.h>

#include "calibration/calibration_table.h"

namespace qv::calib {

namespace {
// The first call has no buffer and only returns the length in UTF-16 units; the second fills the
// string. An empty input returns early because the API rejects a zero length, and a failed
// conversion gives an empty string.
std::wstring Widen(const std::string& utf8) {
  if (utf8.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring w(static_cast<size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), w.data(), n);
  return w;
}
}  // namespace

FileBytes ReadWholeFile(const std::string& path) {
  FileBytes out;
  // Sharing is for reading only, so the open fails while another process holds the file open for
  // writing.
  HANDLE h = CreateFileW(Widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    out.error = kOpenFailed;
    out.systemCode = GetLastError();
    return out;
  }
  // Only a file on a disk is read (not a pipe or a device).
  if (GetFileType(h) != FILE_TYPE_DISK) {
    out.error = kOpenFailed;
    out.systemCode = ERROR_BAD_FILE_TYPE;
    CloseHandle(h);
    return out;
  }
  LARGE_INTEGER size{};
  // The limit of 2^31-1 bytes keeps the remaining count within the DWORD that ReadFile takes.
  if (!GetFileSizeEx(h, &size) || size.QuadPart < 0 || size.QuadPart > 0x7FFFFFFF) {
    out.error = kSizeFailed;
    out.systemCode = GetLastError();
    CloseHandle(h);
    return out;
  }
  out.bytes.resize(static_cast<size_t>(size.QuadPart));
  size_t done = 0;
  // ReadFile may deliver less than asked, so each pass continues at done. Zero bytes means an
  // early end, and the last resize cuts the buffer to what came.
  while (done < out.bytes.size()) {
    DWORD n = 0;
    if (!ReadFile(h, out.bytes.data() + done, static_cast<DWORD>(out.bytes.size() - done), &n, nullptr)) {
      out.error = kReadFailed;
      out.systemCode = GetLastError();
      out.bytes.clear();
      CloseHandle(h);
      return out;
    }
    if (n == 0) break;
    done += n;
  }
  out.bytes.resize(done);
  CloseHandle(h);
  return out;
}

}  // namespace qv::calib
