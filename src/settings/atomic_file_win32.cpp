#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <string>

#include "common/last_error.h"
#include "settings/atomic_file.h"

namespace qv {

namespace {
// The path for a message, in UTF-8 (path::string() would need the ANSI code
// page to hold every character).
std::string Shown(const std::filesystem::path& p) {
  const std::u8string u = p.u8string();
  return std::string(u.begin(), u.end());
}
}  // namespace

void ReplaceFileAtomically(const std::filesystem::path& target, std::string_view bytes) {
  const std::wstring final = target.wstring();
  const std::wstring temp = final + L".tmp";
  HANDLE h = ::CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) throw LastErrorMsg("Не удалось создать временный файл " + Shown(target) + ".tmp");

  bool ok = true;
  DWORD code = 0;
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (ok && left > 0) {
    const DWORD chunk = left > 0x10000000u ? 0x10000000u : static_cast<DWORD>(left);
    DWORD written = 0;
    if (!::WriteFile(h, p, chunk, &written, nullptr) || written == 0) {
      ok = false;
      code = ::GetLastError();
      break;
    }
    p += written;
    left -= written;
  }
  if (ok && !::FlushFileBuffers(h)) {
    ok = false;
    code = ::GetLastError();
  }
  ::CloseHandle(h);
  if (!ok) {
    ::DeleteFileW(temp.c_str());
    throw LastErrorMsg("Не удалось записать временный файл " + Shown(target) + ".tmp", code);
  }
  if (!::MoveFileExW(temp.c_str(), final.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    code = ::GetLastError();
    ::DeleteFileW(temp.c_str());
    throw LastErrorMsg("Не удалось заменить файл " + Shown(target), code);
  }
}

}  // namespace qv
