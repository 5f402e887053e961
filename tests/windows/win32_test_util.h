#pragma once
// Small helpers of the Windows-only tests: text conversion, telling wine from
// Windows, and a guard that keeps a user's registry key as it was.
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace qv::test {

inline std::wstring WideOf(const std::string& utf8) {
  if (utf8.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring w(static_cast<size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), w.data(), n);
  return w;
}

inline std::string Utf8Of(const std::wstring& w) {
  if (w.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  std::string s(static_cast<size_t>(n > 0 ? n : 0), '\0');
  if (n > 0) WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr, nullptr);
  return s;
}

// Wine's ntdll exports wine_get_version; Windows' does not. Where wine lacks
// a behaviour of Windows, the tests check Windows' behaviour on Windows and
// say what wine does instead.
inline bool RunningUnderWine() {
  HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// One raw registry value.
struct RawRegValue {
  std::wstring name;
  DWORD type = REG_NONE;
  std::vector<uint8_t> data;
};

// Every value of a key under HKEY_CURRENT_USER, in the registry's order;
// empty when the key does not exist.
inline std::vector<RawRegValue> ReadRawValues(const std::wstring& path, bool* exists = nullptr) {
  std::vector<RawRegValue> out;
  HKEY key = nullptr;
  const bool open = RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_QUERY_VALUE, &key) == ERROR_SUCCESS;
  if (exists) *exists = open;
  if (!open) return out;
  for (DWORD i = 0;; ++i) {
    wchar_t name[16384];
    DWORD nameLen = 16384, type = 0, size = 0;
    if (RegEnumValueW(key, i, name, &nameLen, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) break;
    RawRegValue v;
    v.name.assign(name, nameLen);
    v.type = type;
    v.data.resize(size);
    DWORD got = size;
    RegQueryValueExW(key, v.name.c_str(), nullptr, &type, v.data.empty() ? nullptr : v.data.data(), &got);
    v.data.resize(got);
    out.push_back(std::move(v));
  }
  RegCloseKey(key);
  return out;
}

inline const RawRegValue* FindRaw(const std::vector<RawRegValue>& values, const std::wstring& name) {
  for (const auto& v : values)
    if (_wcsicmp(v.name.c_str(), name.c_str()) == 0) return &v;
  return nullptr;
}

// Sets one raw value, creating the key.
inline bool PutRawValue(const std::wstring& path, const std::wstring& name, DWORD type, const void* data,
                        size_t size) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) !=
      ERROR_SUCCESS)
    return false;
  const LONG rc = RegSetValueExW(key, name.c_str(), 0, type, static_cast<const BYTE*>(data), static_cast<DWORD>(size));
  RegCloseKey(key);
  return rc == ERROR_SUCCESS;
}

// The REG_SZ data of a text: UTF-16 with its terminator.
inline std::vector<uint8_t> RegSzBytes(const std::wstring& text) {
  std::vector<uint8_t> bytes((text.size() + 1) * sizeof(wchar_t), 0);
  std::memcpy(bytes.data(), text.data(), text.size() * sizeof(wchar_t));
  return bytes;
}

// Empties a key (under HKEY_CURRENT_USER) for a test and puts back, at the
// end, the values it held before, so that a run on a crew's machine leaves
// its settings as they were.
class RegistryKeyGuard {
 public:
  explicit RegistryKeyGuard(std::wstring path) : path_(std::move(path)) {
    saved_ = ReadRawValues(path_, &existed_);
    Delete();
  }
  ~RegistryKeyGuard() {
    Delete();
    if (!existed_) return;
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, path_.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
      return;
    for (const auto& v : saved_)
      RegSetValueExW(key, v.name.c_str(), 0, v.type, v.data.data(), static_cast<DWORD>(v.data.size()));
    RegCloseKey(key);
  }
  RegistryKeyGuard(const RegistryKeyGuard&) = delete;
  RegistryKeyGuard& operator=(const RegistryKeyGuard&) = delete;

  void Delete() { RegDeleteTreeW(HKEY_CURRENT_USER, path_.c_str()); }
  const std::wstring& path() const { return path_; }

 private:
  std::wstring path_;
  bool existed_ = false;
  std::vector<RawRegValue> saved_;
};

}  // namespace qv::test
