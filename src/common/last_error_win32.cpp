#include <windows.h>

#include "common/codepage.h"
#include "common/last_error.h"

namespace qv {

uint32_t LastSystemError() { return static_cast<uint32_t>(GetLastError()); }
void SetLastSystemError(uint32_t code) { SetLastError(code); }

std::string SystemErrorText(uint32_t code) {
  char buf[4096];
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                           MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), buf, sizeof buf, nullptr);
  while (n > 0 && (buf[n - 1] == '\r' || buf[n - 1] == '\n')) --n;
  // The system's text is in the ANSI code page (1251 on the crews' machines).
  return Cp1251ToUtf8(std::string_view(buf, n));
}

}  // namespace qv
