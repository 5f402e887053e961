/*
 * Reads the environment and the program path through the wide-character Windows calls and converts
 * at the border, so callers see only UTF-8. Both lookups retry with a larger buffer a limited
 * number of times, because the needed length is not known beforehand.
 */
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <vector>

#include "settings/environment.h"

namespace qv {
namespace {

std::string WideToUtf8(const wchar_t* text, int length) {
  if (length <= 0) return {};
  // The first call only measures; the second fills a string of exactly that size.
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return {};
  std::string out(static_cast<size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), n, nullptr, nullptr);
  return out;
}

std::wstring Utf8ToWide(const std::string& text) {
  if (text.empty()) return {};
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (n <= 0) return {};
  std::wstring out(static_cast<size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

}  // namespace

EnvLookup ProcessEnvironment() {
  return [](const std::string& name) -> std::optional<std::string> {
    const std::wstring wname = Utf8ToWide(name);
    std::vector<wchar_t> buf(256);
    for (int attempt = 0; attempt < 4; ++attempt) {
      ::SetLastError(ERROR_SUCCESS);
      const DWORD n = ::GetEnvironmentVariableW(wname.c_str(), buf.data(), static_cast<DWORD>(buf.size()));
      if (n == 0) {
        // A zero length also comes back for a variable that is set but empty; the error code,
        // cleared before the call, tells the two apart.
        if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
        return std::string();
      }
      if (n < buf.size()) return WideToUtf8(buf.data(), static_cast<int>(n));
      // When the buffer is too small, n is the required size including the terminator.
      buf.resize(n + 1);
    }
    return std::nullopt;
  };
}

std::string RunningProgramPath() {
  std::vector<wchar_t> buf(MAX_PATH);
  for (int attempt = 0; attempt < 6; ++attempt) {
    const DWORD n = ::GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return {};
    // A path that does not fit is cut and n equals the buffer size, so only a smaller n proves it
    // whole.
    if (n < buf.size()) return WideToUtf8(buf.data(), static_cast<int>(n));
    buf.resize(buf.size() * 2);
  }
  return {};
}

}  // namespace qv
