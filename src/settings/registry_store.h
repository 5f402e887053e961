#pragma once
// RegistryStore: the per-user settings store of both programs, one key with
// typed values (string, integer, binary) under HKEY_CURRENT_USER.
//
// Backends:
//  - Windows: the registry itself (registry_store_win32.cpp); strings are
//    stored in Windows-1251.
//  - Linux: one text file per key in the "Windows Registry Editor Version
//    5.00" format (see reg_file.h), under a base directory, by default
//    $XDG_CONFIG_HOME (or ~/.config). The key path loses a leading "\" and a
//    leading "Software\": `Software\Tessaly\Quorvelw\3.5` is the file
//    <base>/Tessaly/Quorvelw/3.5.reg. Writes are kept in memory until Flush(),
//    which writes a temporary file in the same directory, flushes it to disk
//    and renames it over the old file, so a crash never leaves half a file.
//
// Value names are matched without regard to ASCII letter case, as the
// registry does. Texts are UTF-8 on this interface.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "settings/environment.h"

namespace qv {

// Other: a registry value of a type that none of the readers accept
// (REG_MULTI_SZ, REG_QWORD, ...); the file backend never holds one.
enum class RegKind { String, Integer, Binary, Other };

// A value that exists but cannot be read as asked (another kind, too long for
// the caller's buffer), or a key that is not open.
class RegistryError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class RegistryStore {
 public:
  virtual ~RegistryStore() = default;

  // Opens the key (path relative to HKEY_CURRENT_USER, "\" separated, a
  // leading "\" allowed), creating it when it is missing. Throws on failure
  // (RegistryError or LastErrorMsg). Opening another key closes the first
  // without flushing it.
  virtual void OpenKey(std::string_view keyPath) = 0;
  virtual bool IsOpen() const = 0;

  // True when part of what was stored could not be read at OpenKey (a damaged
  // settings file: garbage lines, a truncated file). What was readable is
  // there; the rest is missing. The next Flush writes a clean key.
  virtual bool Damaged() const { return false; }

  // The kind of a value, or nullopt when it does not exist.
  virtual std::optional<RegKind> KindOf(std::string_view name) const = 0;
  bool ValueExists(std::string_view name) const { return KindOf(name).has_value(); }

  // Readers throw RegistryError when the value is missing or of another kind.
  virtual std::string ReadString(std::string_view name) const = 0;
  virtual int32_t ReadInteger(std::string_view name) const = 0;
  virtual std::vector<uint8_t> ReadBinary(std::string_view name) const = 0;

  // Writers create or replace the value. Throw on failure.
  virtual void WriteString(std::string_view name, std::string_view value) = 0;
  virtual void WriteInteger(std::string_view name, int32_t value) = 0;
  virtual void WriteBinary(std::string_view name, std::span<const uint8_t> value) = 0;

  // Makes every write so far durable. The registry writes through at once;
  // the file backend replaces its file here. Throws on failure, leaving the
  // previous file as it was.
  virtual void Flush() = 0;
};

// The file backend with an explicit base directory (tests, portable use).
std::unique_ptr<RegistryStore> CreateFileRegistryStore(std::filesystem::path baseDir);

// The file of a key under a base directory: a leading "\" and a leading
// "Software\" (any letter case) are dropped, every other "\"-separated part
// is a directory, the last part plus ".reg" the file. Throws RegistryError for
// a path that has an empty, "." or ".." part or a part holding "/" or NUL.
std::filesystem::path RegistryKeyFile(const std::filesystem::path& baseDir, std::string_view keyPath);

// The base directory of the file backend: $XDG_CONFIG_HOME when set and
// absolute, else $HOME/.config, else ".config" in the working directory.
std::filesystem::path DefaultRegistryBaseDir(const EnvLookup& env);

// The platform's store: the registry on Windows, the file backend under
// DefaultRegistryBaseDir(env) elsewhere.
std::unique_ptr<RegistryStore> CreateRegistryStore(const EnvLookup& env);

}  // namespace qv
