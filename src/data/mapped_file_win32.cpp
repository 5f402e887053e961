// MappedFile on CreateFileMapping / MapViewOfFile.
#include <windows.h>

#include <string>

#include "common/last_error.h"
#include "data/mapped_file.h"

namespace qv {

std::unique_ptr<MappedFile> MappedFile::Map(const std::string& path, const std::string& openFailureText,
                                         const std::string& mapFailureText) {
  // Paths are UTF-8 inside the program.
  int n = MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, nullptr, 0);
  std::wstring wide(n > 0 ? static_cast<size_t>(n) : 1, L'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, wide.data(), n);
  // Others may keep reading, and writing: a depth file the recorder still
  // holds open is read as far as it goes. Nobody can cut the file short while
  // the view exists (the system refuses to truncate a mapped file).
  HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) throw LastErrorMsg(openFailureText);
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file, &size)) {
    DWORD e = GetLastError();
    CloseHandle(file);
    throw LastErrorMsg(mapFailureText, e);
  }
  std::unique_ptr<MappedFile> m(new MappedFile());
  m->size_ = static_cast<size_t>(size.QuadPart);
  if (m->size_ > 0) {
    HANDLE mapping = CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    if (!mapping) {
      DWORD e = GetLastError();
      CloseHandle(file);
      throw LastErrorMsg(mapFailureText, e);
    }
    void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
    DWORD e = GetLastError();
    // The view keeps the mapping alive; both handles can go.
    CloseHandle(mapping);
    CloseHandle(file);
    if (!view) throw LastErrorMsg(mapFailureText, e);
    m->mapping_ = view;
    m->data_ = static_cast<const uint8_t*>(view);
  } else {
    CloseHandle(file);
  }
  return m;
}

MappedFile::~MappedFile() {
  if (mapping_) UnmapViewOfFile(mapping_);
}

}  // namespace qv
