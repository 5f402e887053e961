#include <windows.h>

#include "common/last_error.h"

namespace qv {

uint32_t LastSystemError() { return static_cast<uint32_t>(GetLastError()); }
void SetLastSystemError(uint32_t code) { SetLastError(code); }

std::string SystemErrorText(uint32_t code) {
  // The system message table in the default language, at most 4096
  // characters. Taken in UTF-16 so that the text is right whatever the ANSI
  // code page of the machine (1251 on the crews' machines).
  wchar_t buf[4096];
  const DWORD saved = GetLastError();
  DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                           MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), buf, 4096, nullptr);
  if (n > 4095) n = 4095;
  // The table's texts end with a line break; a caller adds its own.
  while (n > 0 && (buf[n - 1] == L'\r' || buf[n - 1] == L'\n' || buf[n - 1] == L' ')) --n;
  std::string text;
  if (n > 0) {
    const int len = WideCharToMultiByte(CP_UTF8, 0, buf, static_cast<int>(n), nullptr, 0, nullptr, nullptr);
    if (len > 0) {
      text.resize(static_cast<size_t>(len));
      WideCharToMultiByte(CP_UTF8, 0, buf, static_cast<int>(n), text.data(), len, nullptr, nullptr);
    }
  }
  SetLastError(saved);
  return text;
}

}  // namespace qv
