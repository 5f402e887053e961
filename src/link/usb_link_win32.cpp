// Loading the D2XX library on Windows.
#include <windows.h>

#include "link/usb_link.h"

namespace qv::d2xx {

namespace {

// The name comes as UTF-8 from a setting, or in the ANSI code page from the
// environment (getenv): take it as UTF-8 when it is valid UTF-8.
std::wstring Wide(const std::string& s) {
  int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, s.data(), static_cast<int>(s.size()), nullptr, 0);
  UINT cp = CP_UTF8;
  DWORD flags = MB_ERR_INVALID_CHARS;
  if (n <= 0) {
    cp = CP_ACP;
    flags = 0;
    n = MultiByteToWideChar(cp, flags, s.data(), static_cast<int>(s.size()), nullptr, 0);
  }
  if (n <= 0) return {};
  std::wstring w(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(cp, flags, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}

}  // namespace

void* LoadLibraryFile(const std::string& name) {
  if (name.empty()) return nullptr;
  const std::wstring wide = Wide(name);
  if (wide.empty()) return nullptr;
  HMODULE lib = nullptr;
  if (wide.find_first_of(L"\\/:") == std::wstring::npos) {
    // A bare name ("FTD2XX.DLL") is looked for beside the program and in the
    // system folder, where the adapter's driver puts it; never in the current
    // folder, which a file dialog may have moved to a stick or a share, so a
    // DLL of that name lying beside a data file is not run.
    lib = LoadLibraryExW(wide.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
  } else {
    // A path named by a setting: that file, with the libraries it needs
    // looked for beside it.
    wchar_t full[MAX_PATH * 4];
    const DWORD n = GetFullPathNameW(wide.c_str(), static_cast<DWORD>(std::size(full)), full, nullptr);
    if (n == 0 || n >= std::size(full)) return nullptr;
    lib = LoadLibraryExW(full, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  }
  return reinterpret_cast<void*>(lib);
}

void* FindFunction(void* lib, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(lib), name));
}

void FreeLibraryFile(void* lib) {
  if (lib) FreeLibrary(static_cast<HMODULE>(lib));
}

void CloseRetryPause(int ms) { SleepEx(static_cast<DWORD>(ms), TRUE); }

void SetDeviceFailure() {
  if (GetLastError() == 0) SetLastError(ERROR_GEN_FAILURE);
}
void SetNotAvailable() { SetLastError(ERROR_DEV_NOT_EXIST); }

}  // namespace qv::d2xx
