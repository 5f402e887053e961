// The file backend of RegistryStore: one .reg text file per key.
#include <cerrno>
#include <fstream>
#include <iterator>
#include <sstream>

#include "common/last_error.h"
#include "settings/atomic_file.h"
#include "settings/reg_file.h"
#include "settings/registry_store.h"

namespace qv {
namespace {

// Going through char8_t marks the bytes as UTF-8; a path built from plain char would be read in
// the platform's narrow encoding, which on Windows is the ANSI code page.
std::filesystem::path PathFromUtf8(std::string_view s) {
  return std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(s.data()), s.size()));
}

// A settings file is a few kilobytes; anything far larger is not ours.
constexpr std::uintmax_t kMaxFileSize = 16u << 20;

// Splits at each backslash after dropping leading ones: "\Software\Tessaly\3.5" gives "Software",
// "Tessaly", "3.5". Empty parts are kept, so an empty path or a doubled or trailing backslash
// yields an empty part for RegistryKeyFile to reject. The views point into the caller's text.
std::vector<std::string_view> KeyParts(std::string_view keyPath) {
  std::vector<std::string_view> parts;
  while (!keyPath.empty() && keyPath.front() == '\\') keyPath.remove_prefix(1);
  while (true) {
    const size_t p = keyPath.find('\\');
    parts.push_back(keyPath.substr(0, p));
    if (p == std::string_view::npos) break;
    keyPath.remove_prefix(p + 1);
  }
  return parts;
}

// OpenKey loads the whole file into values_, the readers and writers work on that list alone, and
// Flush turns the list back into the file. Writes not flushed are lost when another key is opened
// or the object is destroyed.
class FileRegistryStore : public RegistryStore {
 public:
  explicit FileRegistryStore(std::filesystem::path base) : base_(std::move(base)) {}

  void OpenKey(std::string_view keyPath) override {
    // The old key is forgotten before anything can throw, so after a failed OpenKey the store
    // reports itself closed and KindOf finds nothing. open_ becomes true only on the paths that
    // succeed.
    open_ = false;
    damaged_ = false;
    values_.clear();
    file_ = RegistryKeyFile(base_, keyPath);
    keyPath_.assign(keyPath);

    std::error_code ec;
    const auto status = std::filesystem::status(file_, ec);
    // Tested before ec, because status may set ec for a missing file as well, and that case is not
    // an error here.
    if (status.type() == std::filesystem::file_type::not_found) {
      // A missing key is created: its directory now, its file at Flush.
      std::filesystem::create_directories(file_.parent_path(), ec);
      if (ec) throw LastErrorMsg("Не удалось создать папку настроек " + file_.parent_path().string(),
                                 static_cast<uint32_t>(ec.value()));
      open_ = true;
      return;
    }
    if (ec) throw LastErrorMsg("Не удалось открыть файл настроек " + file_.string(), static_cast<uint32_t>(ec.value()));
    if (status.type() != std::filesystem::file_type::regular)
      throw RegistryError("Файл настроек " + file_.string() + " не является файлом");
    const auto size = std::filesystem::file_size(file_, ec);
    if (!ec && size > kMaxFileSize) {
      damaged_ = true;  // not a settings file: every value keeps its default
      open_ = true;
      return;
    }
    // Cleared so that errno after a failed open cannot be left over from an earlier call.
    errno = 0;
    std::ifstream in(file_, std::ios::binary);
    if (!in) throw LastErrorMsg("Не удалось открыть файл настроек " + file_.string());
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw LastErrorMsg("Не удалось прочитать файл настроек " + file_.string());
    RegKeyText parsed = ParseRegFile(text, keyPath_);
    values_ = std::move(parsed.values);
    damaged_ = parsed.damaged;
    open_ = true;
  }

  bool IsOpen() const override { return open_; }
  bool Damaged() const override { return damaged_; }

  std::optional<RegKind> KindOf(std::string_view name) const override {
    const RegValue* v = Find(name);
    if (!v) return std::nullopt;
    return v->kind;
  }

  std::string ReadString(std::string_view name) const override {
    return Get(name, RegKind::String).text;
  }
  int32_t ReadInteger(std::string_view name) const override {
    return static_cast<int32_t>(Get(name, RegKind::Integer).number);
  }
  std::vector<uint8_t> ReadBinary(std::string_view name) const override {
    return Get(name, RegKind::Binary).bytes;
  }

  void WriteString(std::string_view name, std::string_view value) override {
    RegValue& v = Put(name, RegKind::String);
    // A registry string ends at its first NUL.
    v.text.assign(value.substr(0, value.find('\0')));
  }
  void WriteInteger(std::string_view name, int32_t value) override {
    Put(name, RegKind::Integer).number = static_cast<uint32_t>(value);
  }
  void WriteBinary(std::string_view name, std::span<const uint8_t> value) override {
    Put(name, RegKind::Binary).bytes.assign(value.begin(), value.end());
  }

  void Flush() override {
    RequireOpen();
    std::error_code ec;
    // The directory may have been removed since OpenKey, so it is made again; an existing one is
    // not an error.
    std::filesystem::create_directories(file_.parent_path(), ec);
    if (ec) throw LastErrorMsg("Не удалось создать папку настроек " + file_.parent_path().string(),
                               static_cast<uint32_t>(ec.value()));
    ReplaceFileAtomically(file_, FormatRegFile(keyPath_, values_));
    // Reached only when the file was replaced. After an exception the flag and the values in
    // memory stay as they were, so Flush can be called again.
    damaged_ = false;
  }

 private:
  void RequireOpen() const {
    if (!open_) throw RegistryError("Раздел реестра не открыт");
  }
  // The pointer leads into values_ and is good only until the next OpenKey or a Put that adds a
  // value.
  const RegValue* Find(std::string_view name) const {
    for (const auto& v : values_)
      if (RegNameEquals(v.name, name)) return &v;
    return nullptr;
  }
  const RegValue& Get(std::string_view name, RegKind kind) const {
    RequireOpen();
    const RegValue* v = Find(name);
    if (!v) throw RegistryError("Нет параметра " + std::string(name));
    if (v->kind != kind) throw RegistryError("Параметр " + std::string(name) + " другого типа");
    return *v;
  }
  // Finds or appends the value and empties all three payload fields, so a value that changes from
  // String to Integer keeps no old text. The caller fills in the field that matches kind, and must
  // do so before another Put can move the vector's elements.
  RegValue& Put(std::string_view name, RegKind kind) {
    RequireOpen();
    RegValue* v = const_cast<RegValue*>(Find(name));
    if (!v) {
      values_.push_back(RegValue{});
      v = &values_.back();
      v->name.assign(name);
    }
    v->kind = kind;
    v->text.clear();
    v->number = 0;
    v->bytes.clear();
    return *v;
  }

  std::filesystem::path base_;
  std::filesystem::path file_;
  std::string keyPath_;
  bool open_ = false;
  bool damaged_ = false;
  std::vector<RegValue> values_;
};

}  // namespace

std::filesystem::path RegistryKeyFile(const std::filesystem::path& baseDir, std::string_view keyPath) {
  std::vector<std::string_view> parts = KeyParts(keyPath);
  // The size test keeps a path that is just "Software", which becomes Software.reg instead of
  // leaving no part for the file name.
  if (parts.size() > 1 && RegNameEquals(parts.front(), "Software")) parts.erase(parts.begin());
  std::filesystem::path file = baseDir;
  for (size_t i = 0; i < parts.size(); ++i) {
    const std::string_view part = parts[i];
    if (part.empty() || part == "." || part == ".." || part.find('/') != std::string_view::npos ||
        part.find('\0') != std::string_view::npos)
      throw RegistryError("Недопустимый путь раздела реестра: " + std::string(keyPath));
    if (i + 1 < parts.size()) {
      file /= PathFromUtf8(part);
    } else {
      // The suffix is appended as text: "3.5" must become "3.5.reg", whereas replacing the
      // extension would give "3.reg".
      file /= PathFromUtf8(std::string(part) + ".reg");
    }
  }
  return file;
}

// An env without a function in it counts as having no variables. A relative XDG_CONFIG_HOME is
// passed over, as the XDG rules ask, and HOME is tried next.
std::filesystem::path DefaultRegistryBaseDir(const EnvLookup& env) {
  if (auto xdg = env ? env("XDG_CONFIG_HOME") : std::nullopt; xdg && !xdg->empty() && xdg->front() == '/')
    return PathFromUtf8(*xdg);
  if (auto home = env ? env("HOME") : std::nullopt; home && !home->empty())
    return PathFromUtf8(*home) / ".config";
  return ".config";
}

std::unique_ptr<RegistryStore> CreateFileRegistryStore(std::filesystem::path baseDir) {
  return std::make_unique<FileRegistryStore>(std::move(baseDir));
}

}  // namespace qv
