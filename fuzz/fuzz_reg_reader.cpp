// Fuzzes the .reg text reader and the settings reader on top of it.
// Properties checked (abort on violation):
//  - whatever the reader keeps is written back as a clean file that reads to
//    the same values and formats to the same text;
//  - settings read from any such key, written and read again, give no error
//    message the second time and the same file on the next write.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "settings/reg_file.h"
#include "settings/settings.h"

namespace {

using namespace qv;

constexpr const char* kKey = "Software\\Tessaly\\Quorvelw\\3.5";

void Check(bool ok) {
  if (!ok) std::abort();
}

bool Same(const std::vector<RegValue>& a, const std::vector<RegValue>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].name != b[i].name || a[i].kind != b[i].kind || a[i].text != b[i].text ||
        a[i].number != b[i].number || a[i].bytes != b[i].bytes)
      return false;
  }
  return true;
}

// A key held in memory in its text form, the way the file backend keeps it.
class TextStore : public RegistryStore {
 public:
  explicit TextStore(std::string text) : text_(std::move(text)) {}
  void OpenKey(std::string_view) override {
    RegKeyText k = ParseRegFile(text_, kKey);
    values_ = std::move(k.values);
    damaged_ = k.damaged;
    open_ = true;
  }
  bool IsOpen() const override { return open_; }
  bool Damaged() const override { return damaged_; }
  std::optional<RegKind> KindOf(std::string_view name) const override {
    const RegValue* v = Find(name);
    return v ? std::optional<RegKind>(v->kind) : std::nullopt;
  }
  std::string ReadString(std::string_view name) const override { return Get(name, RegKind::String).text; }
  int32_t ReadInteger(std::string_view name) const override {
    return static_cast<int32_t>(Get(name, RegKind::Integer).number);
  }
  std::vector<uint8_t> ReadBinary(std::string_view name) const override { return Get(name, RegKind::Binary).bytes; }
  void WriteString(std::string_view name, std::string_view value) override {
    Put(name, RegKind::String).text.assign(value.substr(0, value.find('\0')));
  }
  void WriteInteger(std::string_view name, int32_t value) override {
    Put(name, RegKind::Integer).number = static_cast<uint32_t>(value);
  }
  void WriteBinary(std::string_view name, std::span<const uint8_t> value) override {
    Put(name, RegKind::Binary).bytes.assign(value.begin(), value.end());
  }
  void Flush() override {
    text_ = FormatRegFile(kKey, values_);
    damaged_ = false;
  }
  const std::string& text() const { return text_; }

 private:
  const RegValue* Find(std::string_view name) const {
    for (const auto& v : values_)
      if (RegNameEquals(v.name, name)) return &v;
    return nullptr;
  }
  const RegValue& Get(std::string_view name, RegKind kind) const {
    const RegValue* v = Find(name);
    if (!v || v->kind != kind) throw RegistryError("kind");
    return *v;
  }
  RegValue& Put(std::string_view name, RegKind kind) {
    RegValue* v = const_cast<RegValue*>(Find(name));
    if (!v) {
      values_.emplace_back();
      v = &values_.back();
      v->name.assign(name);
    }
    *v = RegValue{v->name, kind, {}, 0, {}};
    return *v;
  }
  std::string text_;
  std::vector<RegValue> values_;
  bool damaged_ = false;
  bool open_ = false;
};

class CountingNotifier : public Notifier {
 public:
  int shown = 0;
  MsgAnswer Message(const MessageRequest&) override {
    ++shown;
    return MsgAnswer::Ok;
  }
  void Beep(BeepKind) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);

  // The reader keeps what it can; its writer's form is clean and stable.
  const RegKeyText parsed = ParseRegFile(input, kKey);
  const std::string clean = FormatRegFile(kKey, parsed.values);
  const RegKeyText again = ParseRegFile(clean, kKey);
  Check(!again.damaged);
  Check(Same(again.values, parsed.values));
  Check(FormatRegFile(kKey, again.values) == clean);

  // Settings over the fuzzed key: at most one message; after a write the key
  // reads without one and writes the same text again.
  StartupContext ctx;
  ctx.programPath = "C:\\P\\quorvelw.exe";
  ctx.style = PathStyle::Windows;
  ctx.env = [](const std::string&) { return std::optional<std::string>(); };

  TextStore store(input);
  CountingNotifier notifier;
  auto params = ReadSettings(store, ctx, notifier);
  Check(params != nullptr && notifier.shown <= 1);
  Check(params->OpenFilterIndex == 3);
  params->FindChannelByName(params->PropChan[static_cast<size_t>(size) % 32].FullName());
  Check(WriteSettings(*params, store, notifier));
  const std::string written = store.text();

  TextStore reread(written);
  CountingNotifier quiet;
  auto second = ReadSettings(reread, ctx, quiet);
  Check(quiet.shown == 0);
  Check(WriteSettings(*second, reread, quiet));
  Check(reread.text() == written);
  return 0;
}
