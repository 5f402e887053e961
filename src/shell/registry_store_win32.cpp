// RegistryStore on the Windows registry: one key under HKEY_CURRENT_USER,
// opened with RegCreateKeyExA. Texts cross the ANSI interface in
// Windows-1251 and are UTF-8 on our side.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <string>
#include <vector>

#include "common/codepage.h"
#include "common/last_error.h"
#include "shell/registry_store.h"

namespace qv {
namespace {

// Settings values are small; a larger one is not ours and is not read.
constexpr DWORD kMaxValueSize = 16u << 20;

// One value as the registry returned it: its type code and the unconverted bytes, which the Read
// methods check and decode.
struct RawValue {
  DWORD type = REG_NONE;
  std::vector<uint8_t> data;
};

// Owns a single registry key handle. The Read methods go through Query and the Write methods
// through Set, and both throw while no key is open. Copying is deleted because two objects would
// close the same handle.
class Win32RegistryStore : public RegistryStore {
 public:
  Win32RegistryStore() = default;
  Win32RegistryStore(const Win32RegistryStore&) = delete;
  Win32RegistryStore& operator=(const Win32RegistryStore&) = delete;
  ~Win32RegistryStore() override { Close(); }

  // The old key is closed first, so a failed open leaves the store closed instead of still
  // pointing at the previous key. Leading backslashes are stripped because the registry call takes
  // a path relative to the root key: "\\Software\\X" becomes "Software\\X".
  void OpenKey(std::string_view keyPath) override {
    Close();
    while (!keyPath.empty() && keyPath.front() == '\\') keyPath.remove_prefix(1);
    const std::string path = Utf8ToCp1251(keyPath);
    HKEY key = nullptr;
    // Creates the key when it does not exist. The access asked for covers reading and setting
    // values only; deleting or enumerating subkeys through this handle would need more rights.
    const LONG rc = ::RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                      KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &key, nullptr);
    if (rc != ERROR_SUCCESS)
      throw LastErrorMsg("Не удалось открыть раздел реестра " + std::string(keyPath), static_cast<uint32_t>(rc));
    key_ = key;
  }

  bool IsOpen() const override { return key_ != nullptr; }

  // Does not throw for a closed key, a missing value or a failed query: all three give nullopt.
  std::optional<RegKind> KindOf(std::string_view name) const override {
    if (!key_) return std::nullopt;
    const std::string n = Utf8ToCp1251(name);
    DWORD type = REG_NONE;
    DWORD size = 0;
    // A null data pointer asks for the type without copying the value.
    const LONG rc = ::RegQueryValueExA(key_, n.c_str(), nullptr, &type, nullptr, &size);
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
    std::string bytes(v.data.begin(), v.data.end());
    // The stored bytes may end with one terminator, several or none, so the text is cut at the
    // first zero byte if there is one. REG_EXPAND_SZ text comes back with its %NAME% parts
    // unexpanded.
    bytes.resize(bytes.find('\0') == std::string::npos ? bytes.size() : bytes.find('\0'));
    return Cp1251ToUtf8(bytes);
  }

  int32_t ReadInteger(std::string_view name) const override {
    const RawValue v = Query(name);
    if (v.type != REG_DWORD || v.data.size() != 4) throw WrongKind(name);
    // Each byte is widened to unsigned before the shift, since a promoted int would overflow in
    // the top byte. Bytes FE FF FF FF give 0xFFFFFFFE, which is -2.
    const uint32_t u = static_cast<uint32_t>(v.data[0]) | (static_cast<uint32_t>(v.data[1]) << 8) |
                       (static_cast<uint32_t>(v.data[2]) << 16) | (static_cast<uint32_t>(v.data[3]) << 24);
    return static_cast<int32_t>(u);
  }

  std::vector<uint8_t> ReadBinary(std::string_view name) const override {
    RawValue v = Query(name);
    if (v.type != REG_BINARY) throw WrongKind(name);
    // The explicit move is needed because a member of a local is not moved implicitly on return.
    return std::move(v.data);
  }

  void WriteString(std::string_view name, std::string_view value) override {
    // Cutting at an embedded zero stores just what ReadString would give back.
    std::string bytes = Utf8ToCp1251(value.substr(0, value.find('\0')));
    bytes.push_back('\0');  // REG_SZ data include the terminator
    Set(name, REG_SZ, reinterpret_cast<const BYTE*>(bytes.data()), bytes.size());
  }

  void WriteInteger(std::string_view name, int32_t value) override {
    const uint32_t u = static_cast<uint32_t>(value);
    // Lowest byte first, the order ReadInteger expects: 258 is stored as 02 01 00 00.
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

  // Asks for the size, then reads into a buffer of that size. The second call writes the type
  // again, so the type returned belongs to the data returned.
  RawValue Query(std::string_view name) const {
    if (!key_) throw RegistryError("Раздел реестра не открыт");
    const std::string n = Utf8ToCp1251(name);
    RawValue v;
    // The size can change between the two calls; try a few times.
    for (int attempt = 0; attempt < 4; ++attempt) {
      DWORD size = 0;
      LONG rc = ::RegQueryValueExA(key_, n.c_str(), nullptr, &v.type, nullptr, &size);
      if (rc == ERROR_FILE_NOT_FOUND) throw RegistryError("Нет параметра " + std::string(name));
      if (rc != ERROR_SUCCESS && rc != ERROR_MORE_DATA)
        throw LastErrorMsg("Не удалось прочитать параметр " + std::string(name), static_cast<uint32_t>(rc));
      // Tested before the buffer is allocated, so an oversized value costs no memory.
      if (size > kMaxValueSize) throw RegistryError("Параметр " + std::string(name) + " слишком велик");
      v.data.assign(size, 0);
      DWORD got = size;
      rc = ::RegQueryValueExA(key_, n.c_str(), nullptr, &v.type, v.data.empty() ? nullptr : v.data.data(), &got);
      // The value grew after its size was taken; the next attempt asks for the size anew.
      if (rc == ERROR_MORE_DATA) continue;
      if (rc != ERROR_SUCCESS)
        throw LastErrorMsg("Не удалось прочитать параметр " + std::string(name), static_cast<uint32_t>(rc));
      // A value that shrank between the calls leaves zero padding: with size 10 and got 6, the
      // last four bytes are cut off.
      v.data.resize(got < size ? got : size);
      return v;
    }
    throw RegistryError("Не удалось прочитать параметр " + std::string(name));
  }

  void Set(std::string_view name, DWORD type, const BYTE* data, size_t size) {
    if (!key_) throw RegistryError("Раздел реестра не открыт");
    // The same limit as in Query, so a value accepted here is not refused for its size when read
    // back; it also keeps the DWORD cast below from truncating.
    if (size > kMaxValueSize) throw RegistryError("Параметр " + std::string(name) + " слишком велик");
    const std::string n = Utf8ToCp1251(name);
    const LONG rc = ::RegSetValueExA(key_, n.c_str(), 0, type, data, static_cast<DWORD>(size));
    if (rc != ERROR_SUCCESS)
      throw LastErrorMsg("Не удалось записать параметр " + std::string(name), static_cast<uint32_t>(rc));
  }

  HKEY key_ = nullptr;
};

}  // namespace

// The store is returned without a key: OpenKey has to succeed before values can be read or
// written.
std::unique_ptr<RegistryStore> CreateRegistryStore(const EnvLookup& env) {
  (void)env;
  return std::make_unique<Win32RegistryStore>();
}

}  // namespace qv
