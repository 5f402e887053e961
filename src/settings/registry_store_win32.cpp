// RegistryStore on the Windows registry: one key under HKEY_CURRENT_USER,
// opened (and created when missing) with RegCreateKeyExW. Names and texts are
// UTF-8 on our side and UTF-16 in the registry, so a Cyrillic value reads the
// same in every program on every machine, whatever its ANSI code page; on the
// crews' machines (code page 1251) that is exactly what the ANSI calls store.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/last_error.h"
#include "settings/registry_store.h"

namespace qv {
namespace {

// Settings values are small; a larger one is not ours and is not read.
constexpr DWORD kMaxValueSize = 16u << 20;

std::wstring Wide(std::string_view utf8) {
  if (utf8.empty()) return {};
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  if (n <= 0) return {};
  std::wstring w(static_cast<size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), w.data(), n);
  return w;
}

std::string Utf8(const wchar_t* text, size_t length) {
  if (length == 0) return {};
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
  if (n <= 0) return {};
  std::string s(static_cast<size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), s.data(), n, nullptr, nullptr);
  return s;
}

struct RawValue {
  DWORD type = REG_NONE;
  std::vector<uint8_t> data;
};

class Win32RegistryStore : public RegistryStore {
 public:
  Win32RegistryStore() = default;
  Win32RegistryStore(const Win32RegistryStore&) = delete;
  Win32RegistryStore& operator=(const Win32RegistryStore&) = delete;
  ~Win32RegistryStore() override { Close(); }

  void OpenKey(std::string_view keyPath) override {
    Close();
    while (!keyPath.empty() && keyPath.front() == '\\') keyPath.remove_prefix(1);
    const std::wstring path = Wide(keyPath);
    HKEY key = nullptr;
    const LONG rc = ::RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                      KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &key, nullptr);
    if (rc != ERROR_SUCCESS)
      throw LastErrorMsg("Не удалось открыть раздел реестра " + std::string(keyPath), static_cast<uint32_t>(rc));
    key_ = key;
  }

  bool IsOpen() const override { return key_ != nullptr; }

  std::optional<RegKind> KindOf(std::string_view name) const override {
    if (!key_) return std::nullopt;
    const std::wstring n = Wide(name);
    DWORD type = REG_NONE;
    DWORD size = 0;
    const LONG rc = ::RegQueryValueExW(key_, n.c_str(), nullptr, &type, nullptr, &size);
    if (rc != ERROR_SUCCESS && rc != ERROR_MORE_DATA) return std::nullopt;
    switch (type) {
      case REG_SZ:
      case REG_EXPAND_SZ:
        return RegKind::String;
      case REG_DWORD:
        return RegKind::Integer;
      case REG_BINARY:
        return RegKind::Binary;
      default:
        return RegKind::Other;
    }
  }

  std::string ReadString(std::string_view name) const override {
    const RawValue v = Query(name);
    if (v.type != REG_SZ && v.type != REG_EXPAND_SZ) throw WrongKind(name);
    // The stored size may or may not count the terminator, and may be odd
    // when another program wrote it: take whole characters up to the first NUL.
    const size_t chars = v.data.size() / sizeof(wchar_t);
    std::wstring text(chars, L'\0');
    if (chars > 0) std::memcpy(text.data(), v.data.data(), chars * sizeof(wchar_t));
    const size_t end = text.find(L'\0');
    if (end != std::wstring::npos) text.resize(end);
    return Utf8(text.data(), text.size());
  }

  int32_t ReadInteger(std::string_view name) const override {
    const RawValue v = Query(name);
    if (v.type != REG_DWORD || v.data.size() != 4) throw WrongKind(name);
    const uint32_t u = static_cast<uint32_t>(v.data[0]) | (static_cast<uint32_t>(v.data[1]) << 8) |
                       (static_cast<uint32_t>(v.data[2]) << 16) | (static_cast<uint32_t>(v.data[3]) << 24);
    return static_cast<int32_t>(u);
  }

  std::vector<uint8_t> ReadBinary(std::string_view name) const override {
    RawValue v = Query(name);
    if (v.type != REG_BINARY) throw WrongKind(name);
    return std::move(v.data);
  }

  void WriteString(std::string_view name, std::string_view value) override {
    // A registry string ends at its first NUL; the data include the terminator.
    std::wstring text = Wide(value.substr(0, value.find('\0')));
    text.push_back(L'\0');
    Set(name, REG_SZ, reinterpret_cast<const BYTE*>(text.data()), text.size() * sizeof(wchar_t));
  }

  void WriteInteger(std::string_view name, int32_t value) override {
    const uint32_t u = static_cast<uint32_t>(value);
    const BYTE data[4] = {static_cast<BYTE>(u), static_cast<BYTE>(u >> 8), static_cast<BYTE>(u >> 16),
                          static_cast<BYTE>(u >> 24)};
    Set(name, REG_DWORD, data, sizeof data);
  }

  void WriteBinary(std::string_view name, std::span<const uint8_t> value) override {
    Set(name, REG_BINARY, value.data(), value.size());
  }

  void Flush() override {
    if (!key_) throw RegistryError("Раздел реестра не открыт");
    // The registry takes every value as it is set; nothing is pending here.
  }

 private:
  void Close() {
    if (key_) ::RegCloseKey(key_);
    key_ = nullptr;
  }

  static RegistryError WrongKind(std::string_view name) {
    return RegistryError("Параметр " + std::string(name) + " другого типа");
  }

  RawValue Query(std::string_view name) const {
    if (!key_) throw RegistryError("Раздел реестра не открыт");
    const std::wstring n = Wide(name);
    RawValue v;
    // The size can change between the two calls; try a few times.
    for (int attempt = 0; attempt < 4; ++attempt) {
      DWORD size = 0;
      LONG rc = ::RegQueryValueExW(key_, n.c_str(), nullptr, &v.type, nullptr, &size);
      if (rc == ERROR_FILE_NOT_FOUND) throw RegistryError("Нет параметра " + std::string(name));
      if (rc != ERROR_SUCCESS && rc != ERROR_MORE_DATA)
        throw LastErrorMsg("Не удалось прочитать параметр " + std::string(name), static_cast<uint32_t>(rc));
      if (size > kMaxValueSize) throw RegistryError("Параметр " + std::string(name) + " слишком велик");
      v.data.assign(size, 0);
      DWORD got = size;
      rc = ::RegQueryValueExW(key_, n.c_str(), nullptr, &v.type, v.data.empty() ? nullptr : v.data.data(), &got);
      if (rc == ERROR_MORE_DATA) continue;
      if (rc != ERROR_SUCCESS)
        throw LastErrorMsg("Не удалось прочитать параметр " + std::string(name), static_cast<uint32_t>(rc));
      v.data.resize(got < size ? got : size);
      return v;
    }
    throw RegistryError("Не удалось прочитать параметр " + std::string(name));
  }

  void Set(std::string_view name, DWORD type, const BYTE* data, size_t size) {
    if (!key_) throw RegistryError("Раздел реестра не открыт");
    if (size > kMaxValueSize) throw RegistryError("Параметр " + std::string(name) + " слишком велик");
    const std::wstring n = Wide(name);
    const LONG rc = ::RegSetValueExW(key_, n.c_str(), 0, type, data, static_cast<DWORD>(size));
    if (rc != ERROR_SUCCESS)
      throw LastErrorMsg("Не удалось записать параметр " + std::string(name), static_cast<uint32_t>(rc));
  }

  HKEY key_ = nullptr;
};

}  // namespace

std::unique_ptr<RegistryStore> CreateRegistryStore(const EnvLookup& env) {
  (void)env;
  return std::make_unique<Win32RegistryStore>();
}

}  // namespace qv
