/*
 * Moves the program's settings between a CXQVLparams record and the typed values of one
 * RegistryStore key. ReadSettings first fills in defaults from the channel catalogue and the
 * startup context, then lays the stored values over them, so a missing or unreadable value leaves
 * its default in place. WriteSettings opens the key again, sets the values and ends with Flush,
 * without which the file backend would store nothing. Both catch the store's exceptions and show a
 * single message through the Notifier. The value names, the character limits and the bit layouts
 * must stay the same on both sides.
 */
#include "settings/settings.h"

#include "common/codepage.h"
#include "settings/file_names.h"

namespace qv {
namespace {

// The position in the table is the channel number, which also gives a record's place in the stored
// PropChan value, so entries must not be reordered. Entries with empty names still carry a colour.
// The colours repeat after sixteen entries: 16 has the colour of 0, 17 that of 1.
constexpr ChannelDefaults kCatalog[kChannelCount] = {
    {"Манометр", "P", "МПа", WinColor(255, 112, 112)},
    {"Температура манометра", "T ман.", "°C", WinColor(64, 255, 64)},
    {"Малоинерционный термометр", "T", "°C", WinColor(64, 64, 255)},
    {"ГК", "ГК", "", WinColor(0, 255, 255)},
    {"Расходомер", "РАС", "Гц", WinColor(255, 0, 255)},
    {"Локатор муфт", "ЛМ", "", WinColor(0, 0, 255)},
    {"Резистивиметр", "РИСТ", "см/м", WinColor(0, 192, 192)},
    {"Влагомер", "Влаг", "", WinColor(192, 0, 192)},
    {"Напряжение питания", "Uпит.", "V", WinColor(192, 192, 0)},
    {"СТИ", "СТИ", "", WinColor(192, 192, 192)},
    {"", "", "", WinColor(0, 192, 96)},
    {"", "", "", WinColor(0, 96, 192)},
    {"", "", "", WinColor(192, 96, 0)},
    {"Скорость", "V", "м/ч", WinColor(96, 192, 0)},
    {"Глубина", "Глуб.", "м", WinColor(96, 0, 192)},
    {"Магн.Метки", "ММ", "", WinColor(192, 0, 96)},
    {"Шумомер F31.5", "F31.5", "V", WinColor(255, 112, 112)},
    {"Шумомер F63", "F63", "V", WinColor(64, 255, 64)},
    {"Шумомер F125", "F125", "V", WinColor(64, 64, 255)},
    {"Шумомер F250", "F250", "V", WinColor(0, 255, 255)},
    {"Шумомер F1000", "F1000", "V", WinColor(255, 0, 255)},
    {"Шумомер Пик", "Шум Пик", "V", WinColor(0, 0, 255)},
    {"Шумомер СК", "Шум СК", "V", WinColor(0, 192, 192)},
    {"Локатор муфт - Максимум", "maxЛМ", "", WinColor(192, 0, 192)},
    {"Локатор муфт - Минимум", "minЛМ", "", WinColor(192, 192, 0)},
    {"", "", "", WinColor(192, 192, 192)},
    {"", "", "", WinColor(0, 192, 96)},
    {"", "", "", WinColor(0, 96, 192)},
    {"", "", "", WinColor(192, 96, 0)},
    {"", "", "", WinColor(96, 192, 0)},
    {"", "", "", WinColor(96, 0, 192)},
    {"", "", "", WinColor(192, 0, 96)},
};

// At most n characters (code points) of a UTF-8 text.
std::string FirstChars(std::string_view text, size_t n) {
  // pos counts bytes while count counts characters, so the cut never falls inside a multi-byte
  // character: "ГК1" with n = 2 stops at byte 4. A text shorter than n is returned whole.
  size_t pos = 0;
  for (size_t count = 0; count < n && pos < text.size(); ++count) NextUtf8(text, pos);
  return std::string(text.substr(0, pos));
}

// Both limits count characters, not bytes, and are applied when reading as well as when writing.
constexpr size_t kPortNameChars = 64;
constexpr size_t kPortSerialChars = 16;

void ShowFailure(Notifier& notifier, const char* text) {
  MessageRequest r;
  r.caption = "Ошибка";
  r.text = text;
  r.icon = MsgIcon::Information;
  r.taskModal = true;
  notifier.Message(r);
}

// Reads the values of the open key; a value that exists but cannot be read
// leaves its field alone and is remembered as a failure.
class ValueReader {
 public:
  explicit ValueReader(const RegistryStore& store) : store_(store) {}
  bool failed = false;

  template <class Apply>
  void String(const char* name, Apply apply) {
    Guard(name, [&] { apply(store_.ReadString(name)); });
  }
  template <class Apply>
  void Integer(const char* name, Apply apply) {
    Guard(name, [&] { apply(store_.ReadInteger(name)); });
  }
  // A binary value of at most maxSize bytes; a longer one is a failure.
  template <class Apply>
  void Binary(const char* name, size_t maxSize, Apply apply) {
    Guard(name, [&] {
      std::vector<uint8_t> bytes = store_.ReadBinary(name);
      // Checked before apply runs, because the callbacks copy as many bytes as they are given into
      // storage of fixed size. A value that is too long is refused whole, not cut.
      if (bytes.size() > maxSize) throw RegistryError(std::string("Параметр ") + name + " слишком длинный");
      apply(bytes);
    });
  }

 private:
  // Each value is guarded on its own, so one bad value does not stop the reading of those after
  // it. The catch also covers exceptions from apply. failed is only ever set, so after the last
  // read it tells whether any value went wrong.
  template <class Fn>
  void Guard(const char* name, Fn fn) {
    try {
      if (!store_.ValueExists(name)) return;  // missing values are not an error
      fn();
    } catch (const std::exception&) {
      failed = true;
    }
  }
  const RegistryStore& store_;
};

}  // namespace

// The scan is bounded by size because a field that is filled completely has no terminating NUL.
std::string FixedFieldText(const char* field, size_t size) {
  size_t n = 0;
  while (n < size && field[n] != '\0') ++n;
  return Cp1251ToUtf8(std::string_view(field, n));
}

// Converts before measuring, since the limits count Windows-1251 bytes: "ГК" takes four bytes in
// UTF-8 but two in the field. If keep equals size, the field ends without a NUL, which
// FixedFieldText allows for.
void SetFixedFieldText(char* field, size_t size, std::string_view utf8, size_t maxBytes) {
  std::string bytes = Utf8ToCp1251(utf8);
  const size_t keep = std::min({bytes.size(), maxBytes, size});
  // Clears the whole field, so nothing of a longer earlier text remains behind a shorter one.
  std::memset(field, 0, size);
  if (keep > 0) std::memcpy(field, bytes.data(), keep);
  // A NUL in the text ends it, as it would in the record.
}

// A number outside the table gets entry 0, so the reference returned is valid for any n.
const ChannelDefaults& ChannelCatalog::Entry(int n) {
  if (n < 0 || n >= kChannelCount) n = 0;
  return kCatalog[n];
}

// Sets only the three names and the colour; the channel number and the other fields stay as they
// are, which lets ReadSettings use it on a record that was partly read.
void ChannelCatalog::ApplyNames(PropChan& record, int n) {
  const ChannelDefaults& d = Entry(n);
  record.SetFullName(d.fullName);
  record.SetShortName(d.shortName);
  record.SetUnit(d.unit);
  record.color = d.color;
}

PropChan ChannelCatalog::DefaultRecord(int n) {
  PropChan record;
  record.number = n;
  ApplyNames(record, n);
  return record;
}

CXQVLparams::CXQVLparams() {
  // Gives each record its own index as its number, the condition under which WriteSettings stores
  // it.
  for (int n = 0; n < kChannelCount; ++n) PropChan[n] = ChannelCatalog::DefaultRecord(n);
}

// Compares the full names exactly, including letter case. With duplicates the lowest index wins,
// and an empty name finds the first channel that has none.
int CXQVLparams::FindChannelByName(std::string_view fullName) const {
  for (int n = 0; n < kChannelCount; ++n)
    if (PropChan[n].FullName() == fullName) return n;
  return -1;
}

// Takes the path, environment and path style from the running process. ReadSettings and
// TempDataFile use only the context they are given, so either path style can be tried on any
// platform.
StartupContext StartupContext::Current() {
  StartupContext ctx;
  ctx.programPath = RunningProgramPath();
  ctx.env = ProcessEnvironment();
  ctx.style = NativePathStyle();
  return ctx;
}

// Returns the directory without its last separator: "/opt/qv/prog" gives "/opt/qv". An opening
// quote is removed here; a closing one goes away with the program name. A program directly in the
// root gives an empty string, which still works because callers add a separator.
std::string ProgramDirOf(std::string_view programPath) {
  if (!programPath.empty() && programPath.front() == '"') programPath.remove_prefix(1);
  for (size_t i = programPath.size(); i-- > 0;)
    if (IsPathSeparator(programPath[i])) return std::string(programPath.substr(0, i));
  return ".";  // a bare program name stands in the working directory
}

// Only a leading dot followed by a separator means the program's directory: "./Bank" with
// "/opt/qv" becomes "/opt/qv/Bank". "../Bank", a lone "." and absolute paths come back unchanged.
std::string ResolveStoredDir(std::string_view stored, std::string_view programDir, PathStyle style) {
  if (stored.size() >= 2 && stored[0] == '.' && IsPathSeparator(stored[1]))
    return std::string(programDir) + PathSeparator(style) + std::string(stored.substr(2));
  return std::string(stored);
}

// TEMP is tried first under both styles. After that Windows paths fall back to the program's own
// path with the extension tmp, or to the root of drive C if that path has no dot; other systems
// use TMPDIR, then /tmp.
std::string TempDataFile(const StartupContext& ctx) {
  const char sep = PathSeparator(ctx.style);
  auto lookup = [&](const char* name) -> std::optional<std::string> {
    if (!ctx.env) return std::nullopt;
    auto v = ctx.env(name);
    if (v && v->empty()) return std::nullopt;  // set to nothing counts as unset
    return v;
  };
  if (auto temp = lookup("TEMP")) return *temp + sep + "pribdata.tmp";
  if (ctx.style == PathStyle::Windows) {
    std::string_view path = ctx.programPath;
    if (!path.empty() && path.front() == '"') path.remove_prefix(1);
    if (path.find('.') == std::string_view::npos) return "c:\\pribdata.tmp";
    return WithFileExt(path, "tmp");
  }
  std::string dir = lookup("TMPDIR").value_or("/tmp");
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  // The loop above leaves a lone "/" in place; emptying it avoids "//pribdata.tmp". With
  // "/var/tmp//" the loop has already left "/var/tmp".
  if (dir == "/") dir.clear();
  return dir + "/pribdata.tmp";
}

std::unique_ptr<CXQVLparams> ReadSettings(RegistryStore& store, const StartupContext& ctx, Notifier& notifier) {
  auto p = std::make_unique<CXQVLparams>();
  const char sep = PathSeparator(ctx.style);
  // ProgramDir must be set before any value is read, because the dir callback below resolves
  // stored directories against it.
  p->ProgramDir = ProgramDirOf(ctx.programPath);
  p->BankDir = p->ProgramDir + sep + "Bank";
  p->RezDir = p->ProgramDir + sep + "Cdata";
  p->TempFile = TempDataFile(ctx);

  bool failed = false;
  try {
    store.OpenKey(kWorkstationKey);
  } catch (const std::exception&) {
    failed = true;
  }
  if (store.IsOpen()) {
    // Damage does not stop the reading: the values that survived are used, and the user is told at
    // the end.
    if (store.Damaged()) failed = true;
    ValueReader r(store);
    auto dir = [&](std::string& field) {
      return [&](const std::string& v) { field = ResolveStoredDir(v, p->ProgramDir, ctx.style); };
    };
    auto text = [](std::string& field) { return [&](const std::string& v) { field = v; }; };
    auto integer = [](int32_t& field) { return [&](int32_t v) { field = v; }; };

    // General group.
    r.String("Bank", dir(p->BankDir));
    r.String("RezFiles", dir(p->RezDir));
    r.String("E_Company", text(p->Company));
    r.String("E_Well", text(p->Well));
    r.String("E_Field", text(p->Field));
    r.String("E_Loc", text(p->Location));
    r.String("E_Country", text(p->Country));
    r.String("E_SrvCompany", text(p->SrvCompany));
    r.Integer("WinL", integer(p->WinL));
    r.Integer("WinT", integer(p->WinT));
    r.Integer("WinH", integer(p->WinH));
    r.Integer("WinW", integer(p->WinW));
    r.Integer("WinS", integer(p->WinS));
    r.Integer("OFI", integer(p->OpenFilterIndex));

    r.Binary("GraphData", kGraphDataSize,
             [&](const std::vector<uint8_t>& b) { OverlayBytes(p->GraphData, b.data(), b.size()); });

    // Link group.
    r.Integer("PriborBool", [&](int32_t v) { p->AutoReadState = (v & 1) != 0; });
    r.String("PriborLinkPortName", [&](const std::string& v) { p->PortName = FirstChars(v, kPortNameChars); });
    r.String("PriborLinkPortSerial",
             [&](const std::string& v) { p->PortSerial = FirstChars(v, kPortSerialChars); });

    r.Binary("TableProp", kTablePropSize,
             [&](const std::vector<uint8_t>& b) { OverlayBytes(p->TableProp, b.data(), b.size()); });

    // LAS group.
    r.Integer("LasStep", integer(p->LasStep));
    r.Integer("LasBool", [&](int32_t v) {
      // Two independent flags share the number, bit 0 and bit 1: a stored 2 gives LasMarks false
      // and LasRecordPoints true. WriteSettings packs them the same way.
      p->LasMarks = (v & 1) != 0;
      p->LasRecordPoints = (v & 2) != 0;
    });

    // Channel records: a short value reads as zeros beyond its end, and a
    // record without a full name takes the catalogue's names and colour.
    r.Binary("PropChan", kPropChanValueSize, [&](const std::vector<uint8_t>& b) {
      // The full-size zeroed buffer lets the loop take kPropChanSize bytes for every channel,
      // however short the stored value is.
      std::vector<uint8_t> all(kPropChanValueSize, 0);
      if (!b.empty()) std::memcpy(all.data(), b.data(), b.size());
      for (int n = 0; n < kChannelCount; ++n) {
        ::qv::PropChan& rec = p->PropChan[n];
        OverlayBytes(rec, all.data() + kPropChanSize * n, kPropChanSize);
        if (rec.fullName[0] == '\0') ChannelCatalog::ApplyNames(rec, n);
        // The averaging coefficient is 1..100 (0 counts as 1); the computation
        // divides by it plus one, so a damaged value must not reach it.
        if (rec.averaging > kMaxAveraging) rec.averaging = kMaxAveraging;
        // Zero is left as it is. A stored -1 would make the divisor zero, so negative values
        // become 1.
        if (rec.averaging < 0) rec.averaging = 1;
      }
    });
    if (r.failed) failed = true;
  }

  // Every run offers the third model's data files first.
  p->OpenFilterIndex = 3;

  // However many values failed, there is one message, and the caller still gets a complete record,
  // never null.
  if (failed) ShowFailure(notifier, kRegistryReadFailed);
  return p;
}

bool WriteSettings(const CXQVLparams& p, RegistryStore& store, Notifier& notifier) {
  try {
    // Opening the key again loads what is stored now, so values this function does not write are
    // kept. With the file backend an exception before Flush leaves the file untouched; in the
    // Windows registry the values already set remain.
    store.OpenKey(kWorkstationKey);
    store.WriteInteger("OFI", p.OpenFilterIndex);
    // ReadSettings has already expanded a leading dot, so a directory stored relative to the
    // program goes back as a full path.
    store.WriteString("Bank", p.BankDir);
    store.WriteString("RezFiles", p.RezDir);
    store.WriteInteger("WinS", p.WinS);
    store.WriteInteger("WinL", p.WinL);
    store.WriteInteger("WinT", p.WinT);
    store.WriteInteger("WinW", p.WinW);
    store.WriteInteger("WinH", p.WinH);
    store.WriteString("E_Company", p.Company);
    store.WriteString("E_Well", p.Well);
    store.WriteString("E_Field", p.Field);
    store.WriteString("E_Loc", p.Location);
    store.WriteString("E_Country", p.Country);
    store.WriteString("E_SrvCompany", p.SrvCompany);
    store.WriteBinary("GraphData", ToBytes(p.GraphData));
    store.WriteString("PriborLinkPortName", FirstChars(p.PortName, kPortNameChars));
    store.WriteString("PriborLinkPortSerial", FirstChars(p.PortSerial, kPortSerialChars));
    store.WriteInteger("PriborBool", p.AutoReadState ? 1 : 0);
    store.WriteBinary("TableProp", ToBytes(p.TableProp));
    store.WriteInteger("LasBool", (p.LasMarks ? 1 : 0) | (p.LasRecordPoints ? 2 : 0));
    store.WriteInteger("LasStep", p.LasStep);
    // Only a record whose channel number is its own index goes back into the
    // stored value; the others keep what is stored there. (Putting them all
    // into one copy of the stored value and writing it once gives the same
    // value as writing it back after each record.)
    std::vector<uint8_t> all(kPropChanValueSize, 0);
    if (store.KindOf("PropChan") == RegKind::Binary) {
      // A stored value that is too long is cut; one of another kind is
      // replaced by a clean one.
      const std::vector<uint8_t> stored = store.ReadBinary("PropChan");
      if (!stored.empty()) std::memcpy(all.data(), stored.data(), std::min(stored.size(), all.size()));
    }
    bool any = false;
    for (int n = 0; n < kChannelCount; ++n) {
      if (p.PropChan[n].number != n) continue;
      std::memcpy(all.data() + kPropChanSize * n, &p.PropChan[n], kPropChanSize);
      any = true;
    }
    // If no record matched its index, nothing is written and the stored value stays as it is,
    // whatever its kind.
    if (any) store.WriteBinary("PropChan", all);
    // Inside the try, so a failed flush is reported and returns false like any failed write.
    store.Flush();
  } catch (const std::exception&) {
    ShowFailure(notifier, kRegistryWriteFailed);
    return false;
  }
  return true;
}

}  // namespace qv
