/*
 * Follows the program's settings from the registry key file into a CXQVLparams and back.
 * ReadSettings starts from defaults, takes over what the key holds and reports trouble through the
 * notifier at most once; WriteSettings stores the values in a fixed order. The fixture gives each
 * test a temporary directory, a recording notifier and an environment of its own, and each read or
 * write opens a new store, so data passes between them only through the file. The fixed-size
 * records are checked byte by byte, since their layout is the stored format. The last tests cover
 * paths, channel lookup and text fields without the registry.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "common/binary.h"
#include "common/codepage.h"
#include "settings/reg_file.h"
#include "settings/settings.h"
#include "support/scripted_services.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

// The order in which a first write lists the values in the file. Adding or moving a setting
// changes this list.
const std::vector<std::string> kWrittenOrder = {
    "OFI",        "Bank",         "RezFiles",  "WinS",      "WinL",
    "WinT",       "WinW",         "WinH",      "E_Company", "E_Well",
    "E_Field",    "E_Loc",        "E_Country", "E_SrvCompany", "GraphData",
    "PriborLinkPortName", "PriborLinkPortSerial", "PriborBool", "TableProp", "LasBool",
    "LasStep",    "PropChan"};

const std::string kKeyLine = "[HKEY_CURRENT_USER\\Software\\Tessaly\\Quorvelw\\3.5]\n";
const std::string kPrefix = "Windows Registry Editor Version 5.00\n\n" + kKeyLine;

// Puts the whole list on one line however long it is; the reader does not need the wrapping that
// the writer applies.
std::string HexList(const std::vector<uint8_t>& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string s = "hex:";
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i) s += ',';
    s += digits[bytes[i] >> 4];
    s += digits[bytes[i] & 15];
  }
  return s;
}

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Tests change files only through PutKeyFile and Write, and look at them either through Read,
// which applies the defaults and repairs, or through Stored, which shows the file as it is.
class Settings : public ::testing::Test {
 protected:
  StartupContext Context(PathStyle style = PathStyle::Posix, std::string program = "/opt/qv/quorvelw") {
    StartupContext ctx;
    ctx.programPath = std::move(program);
    ctx.style = style;
    // Refers to the fixture's env map, so a test may fill the map after making the context, but
    // the context must not outlive the fixture.
    ctx.env = [this](const std::string& n) -> std::optional<std::string> {
      auto it = env.find(n);
      if (it == env.end()) return std::nullopt;
      return it->second;
    };
    return ctx;
  }
  fs::path KeyFile() const { return RegistryKeyFile(dir.path(), kWorkstationKey); }
  std::unique_ptr<CXQVLparams> Read(const StartupContext& ctx) {
    auto store = CreateFileRegistryStore(dir.path());
    return ReadSettings(*store, ctx, notifier);
  }
  std::unique_ptr<CXQVLparams> Read() { return Read(Context()); }
  bool Write(const CXQVLparams& p) {
    auto store = CreateFileRegistryStore(dir.path());
    return WriteSettings(p, *store, notifier);
  }
  void PutKeyFile(const std::string& text) {
    fs::create_directories(KeyFile().parent_path());
    std::ofstream(KeyFile(), std::ios::binary) << text;
  }
  // Parses the file without ReadSettings, so defaults and repairs cannot hide what was really
  // written.
  RegKeyText Stored() const { return ParseRegFile(ReadText(KeyFile()), kWorkstationKey); }
  // The result points into the given key. With a temporary such as Find(Stored(), "OFI") it is
  // valid only until the end of that full expression. Unlike the store, this comparison respects
  // letter case.
  static const RegValue* Find(const RegKeyText& key, std::string_view name) {
    for (const auto& v : key.values)
      if (v.name == name) return &v;
    return nullptr;
  }
  std::vector<uint8_t> StoredPropChan() const {
    // Kept in a local because the found pointer refers to it until the bytes are copied out.
    const RegKeyText key = Stored();
    const RegValue* v = Find(key, "PropChan");
    return v ? v->bytes : std::vector<uint8_t>{};
  }
  // The one read-failure message, if it was shown exactly once.
  void ExpectOneMessage(const char* text, const std::string& where = {}) {
    const auto shown = notifier.messages();
    // A failed assertion here leaves only this helper; the calling test carries on.
    ASSERT_EQ(shown.size(), 1u) << where;
    EXPECT_EQ(shown[0].request.text, text) << where;
    EXPECT_EQ(shown[0].request.caption, "Ошибка");
    EXPECT_EQ(shown[0].request.icon, MsgIcon::Information);
    EXPECT_TRUE(shown[0].request.taskModal);
  }

  test::TempDir dir;
  test::ScriptedNotifier notifier;
  std::map<std::string, std::string> env;
};

// A missing key file is the normal first start and not an error, so no message may appear. The
// values written afterwards are compared with records built by hand.
TEST_F(Settings, FirstRunRunsWithDefaultsAndWritesEveryValue) {
  auto p = Read();
  EXPECT_TRUE(notifier.messages().empty());
  EXPECT_EQ(p->ProgramDir, "/opt/qv");
  EXPECT_EQ(p->BankDir, "/opt/qv/Bank");
  EXPECT_EQ(p->RezDir, "/opt/qv/Cdata");
  EXPECT_EQ(p->Country, "Российская Федерация");
  EXPECT_EQ(p->OpenFilterIndex, 3);
  EXPECT_EQ(p->WinL, -1);
  EXPECT_EQ(p->WinS, 0);
  EXPECT_EQ(p->LasStep, 3);
  EXPECT_TRUE(p->AutoReadState);
  EXPECT_EQ(p->ClockK, 1.0f);
  EXPECT_FALSE(p->RawCodes || p->ExtStatus || p->DepthDump || p->NoTime);

  ASSERT_TRUE(Write(*p));
  EXPECT_TRUE(notifier.messages().empty());
  const RegKeyText key = Stored();
  EXPECT_FALSE(key.damaged);
  std::vector<std::string> names;
  for (const auto& v : key.values) names.push_back(v.name);
  EXPECT_EQ(names, kWrittenOrder);

  EXPECT_EQ(Find(key, "OFI")->number, 3u);
  // The default of -1 is stored as an unsigned dword with all bits set.
  EXPECT_EQ(Find(key, "WinH")->number, 0xFFFFFFFFu);
  EXPECT_EQ(Find(key, "Bank")->text, "/opt/qv/Bank");
  EXPECT_EQ(Find(key, "E_Country")->text, "Российская Федерация");
  EXPECT_EQ(Find(key, "E_Well")->kind, RegKind::String);
  EXPECT_EQ(Find(key, "PriborBool")->number, 1u);
  EXPECT_EQ(Find(key, "LasBool")->number, 0u);
  EXPECT_EQ(Find(key, "LasStep")->number, 3u);

  // Built from fixed offsets and not from the struct, so that a moved or resized field fails the
  // test. Everything not set here, including the bytes before offset 68, must be zero.
  std::vector<uint8_t> graph(92, 0);
  PutI32(&graph[68], WinColor(128, 128, 128));
  PutI32(&graph[72], WinColor(240, 240, 240));
  PutI32(&graph[76], WinColor(64, 64, 64));
  PutI32(&graph[80], 10);
  PutI32(&graph[84], 1);
  EXPECT_EQ(Find(key, "GraphData")->bytes, graph);

  std::vector<uint8_t> table(60, 0);
  for (int i = 0; i < 36; ++i) table[i] = 1;
  table[44] = '|';
  for (int i = 45; i < 49; ++i) table[i] = 1;
  table[51] = 1;
  PutI32(&table[52], 200);
  PutI32(&table[56], 5);
  EXPECT_EQ(Find(key, "TableProp")->bytes, table);

  const std::vector<uint8_t>& chan = Find(key, "PropChan")->bytes;
  // 32 records of 176 bytes each; record n therefore starts at 176 * n.
  ASSERT_EQ(chan.size(), 5632u);
  for (int n = 0; n < 32; ++n) {
    const uint8_t* rec = &chan[176 * n];
    const ChannelDefaults& d = ChannelCatalog::Entry(n);
    SCOPED_TRACE(n);
    EXPECT_EQ(GetI32(rec + 0), n);
    EXPECT_EQ(rec[4], 1);
    EXPECT_EQ(rec[5] | rec[6], 0);
    // Text fields hold Windows-1251 bytes, so the catalogue's UTF-8 names are converted before
    // comparing. The pointer constructor stops at the first zero byte.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(rec + 7)), Utf8ToCp1251(d.fullName));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(rec + 55)), Utf8ToCp1251(d.shortName));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(rec + 71)), Utf8ToCp1251(d.unit));
    EXPECT_EQ(GetI32(rec + 120), 0);
    EXPECT_EQ(GetI32(rec + 124), 1);
    EXPECT_EQ(GetI32(rec + 128), 3);
    EXPECT_EQ(GetI32(rec + 132), d.color);
    EXPECT_EQ(GetF32(rec + 144), 10.0f);
    EXPECT_EQ(GetF64(rec + 152), 1.0);
    EXPECT_EQ(GetI32(rec + 172), -1);
  }
  // A few catalogue entries, as bytes of the record.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&chan[7])), "\xcc\xe0\xed\xee\xec\xe5\xf2\xf0");  // Манометр
  EXPECT_EQ(GetI32(&chan[132]), 0x7070FF);
  // The colour lies at offset 132 of a record, so this reads it from record 14.
  EXPECT_EQ(GetI32(&chan[176 * 14 + 132]), WinColor(96, 0, 192));
  EXPECT_EQ(chan[176 * 11 + 7], 0);  // no name for 11
  EXPECT_EQ(GetI32(&chan[176 * 11 + 132]), WinColor(0, 96, 192));
}

// Changes settings of every kind, with quotes, a backslash and Cyrillic in the texts, then writes,
// reads and writes again. The second file must match the first byte for byte.
TEST_F(Settings, WrittenFileReadsBackToTheSameSettingsAndTheSameBytes) {
  auto p = Read();
  p->Company = "ООО \"Недра\"";
  p->Well = "Скв. 12\\бис";
  p->Field = "Северное";
  p->Location = "куст 5";
  p->SrvCompany = "ГИС-Сервис";
  p->BankDir = "/data/bank";
  p->WinL = 10;
  p->WinT = 20;
  p->WinW = 800;
  p->WinH = 600;
  p->WinS = 2;
  p->OpenFilterIndex = 1;
  p->GraphData.kind = GraphData::kVertical;
  p->GraphData.autoScale = 1;
  p->GraphData.font.height = -13;
  p->GraphData.font.SetFaceName("Arial Cyr");
  p->GraphData.grid = -200;
  p->TableProp.columns[4] = 0;
  p->TableProp.minStep = 5;
  p->TableProp.reserved52 = 77;
  p->PortName = "COM3";
  // At 7 characters this stays within the 16 that the port's serial text can hold, so it is stored
  // whole.
  p->PortSerial = "RS-232C";
  p->AutoReadState = false;
  p->LasStep = -2;
  p->LasMarks = true;
  p->LasRecordPoints = true;
  p->PropChan[3].SetComment("гамма-каротаж");
  p->PropChan[3].scale = 2.5;
  p->PropChan[3].track = 2;
  p->RawCodes = true;  // never stored
  ASSERT_TRUE(Write(*p));
  const std::string first = ReadText(KeyFile());

  auto q = Read();
  EXPECT_TRUE(notifier.messages().empty());
  EXPECT_EQ(q->Company, p->Company);
  EXPECT_EQ(q->Well, p->Well);
  EXPECT_EQ(q->SrvCompany, p->SrvCompany);
  EXPECT_EQ(q->BankDir, "/data/bank");
  EXPECT_EQ(q->WinW, 800);
  EXPECT_EQ(q->WinS, 2);
  EXPECT_EQ(q->OpenFilterIndex, 3);  // every run starts with the third model's files
  EXPECT_EQ(ToBytes(q->GraphData), ToBytes(p->GraphData));
  EXPECT_EQ(q->GraphData.font.FaceName(), "Arial Cyr");
  EXPECT_EQ(ToBytes(q->TableProp), ToBytes(p->TableProp));
  for (int n = 0; n < 32; ++n) EXPECT_EQ(ToBytes(q->PropChan[n]), ToBytes(p->PropChan[n])) << n;
  EXPECT_EQ(q->PropChan[3].Comment(), "гамма-каротаж");
  EXPECT_EQ(q->PortName, "COM3");
  EXPECT_FALSE(q->AutoReadState);
  EXPECT_EQ(q->LasStep, -2);
  EXPECT_TRUE(q->LasMarks && q->LasRecordPoints);
  EXPECT_FALSE(q->RawCodes);
  EXPECT_EQ(Find(Stored(), "OFI")->number, 1u);  // the index picked during the run is kept
  // Bit 0 stands for LasMarks and bit 1 for LasRecordPoints; both are on, hence 1 + 2.
  EXPECT_EQ(Find(Stored(), "LasBool")->number, 3u);

  // Reading has reset the index to 3, so it must be put back to 1 before the files can be equal.
  q->OpenFilterIndex = 1;
  ASSERT_TRUE(Write(*q));
  EXPECT_EQ(ReadText(KeyFile()), first);
}

// Only a dot followed by a slash of either kind is replaced by the program directory, so ".d"
// stays as it is. An empty stored text stays empty, whereas an absent value gets the default
// folder. An opening quote in the program path is dropped.
TEST_F(Settings, StoredDirectoriesRelativeToTheProgram) {
  struct Case {
    PathStyle style;
    const char* program;
    const char* bank;  // nullptr: not stored
    const char* expected;
  } cases[] = {
      {PathStyle::Windows, "C:\\P\\quorvelw.exe", ".\\d", "C:\\P\\d"},
      {PathStyle::Windows, "C:\\P\\quorvelw.exe", "./d", "C:\\P\\d"},
      {PathStyle::Windows, "\"C:\\P\\quorvelw.exe", ".\\d\\e", "C:\\P\\d\\e"},
      {PathStyle::Windows, "C:\\P\\quorvelw.exe", "D:\\Data", "D:\\Data"},
      {PathStyle::Windows, "C:\\P\\quorvelw.exe", "", ""},
      {PathStyle::Windows, "C:\\P\\quorvelw.exe", ".d", ".d"},
      {PathStyle::Windows, "C:\\P\\quorvelw.exe", nullptr, "C:\\P\\Bank"},
      {PathStyle::Posix, "/opt/qv/quorvelw", "./d", "/opt/qv/d"},
      {PathStyle::Posix, "/opt/qv/quorvelw", ".\\d", "/opt/qv/d"},
      {PathStyle::Posix, "/opt/qv/quorvelw", "/srv/data", "/srv/data"},
      {PathStyle::Posix, "/opt/qv/quorvelw", nullptr, "/opt/qv/Bank"},
  };
  for (const auto& c : cases) {
    // A row without a stored value has a null pointer here, which must not be used as text.
    SCOPED_TRACE(c.bank ? c.bank : "(none)");
    std::string body;
    if (c.bank) {
      std::string quoted;
      // Backslashes are doubled as the file format demands: .\d is stored as .\\d.
      for (const char* s = c.bank; *s; ++s) quoted += *s == '\\' ? std::string("\\\\") : std::string(1, *s);
      body = "\"Bank\"=\"" + quoted + "\"\n\"RezFiles\"=\"" + quoted + "\"\n";
    }
    PutKeyFile(kPrefix + body);
    auto p = Read(Context(c.style, c.program));
    EXPECT_EQ(p->BankDir, c.expected);
    const std::string sep = c.style == PathStyle::Windows ? "\\" : "/";
    // Both directories are stored with the same text, but their default folders differ, so the
    // absent case needs its own expectation.
    EXPECT_EQ(p->RezDir, c.bank ? std::string(c.expected) : p->ProgramDir + sep + "Cdata");
  }
  EXPECT_TRUE(notifier.messages().empty());

  // Directories are written back as full paths.
  PutKeyFile(kPrefix + "\"Bank\"=\".\\\\d\"\n");
  auto p = Read(Context(PathStyle::Windows, "C:\\P\\quorvelw.exe"));
  ASSERT_TRUE(Write(*p));
  // The relative form does not survive a write: .\d comes back as C:\P\d.
  EXPECT_EQ(Find(Stored(), "Bank")->text, "C:\\P\\d");
}

TEST_F(Settings, StoredAveragingCoefficientsAreKeptInTheirRange) {
  // The computation divides by N + 1: a stored 0x7FFFFFFF would overflow it.
  const int32_t stored[] = {0x7FFFFFFF, 250, 100, 3, 0, -5, INT32_MIN};
  // Values above 100 are lowered to 100 and negative ones raised to 1.
  const int32_t read[] = {100, 100, 100, 3, 0, 1, 1};  // 0 stays: it counts as 1
  std::vector<uint8_t> bytes;
  for (int n = 0; n < 32; ++n) {
    PropChan r = ChannelCatalog::DefaultRecord(n);
    // Only the first seven records are altered; the others complete the value to its full 32
    // records.
    if (n < 7) r.averaging = stored[n];
    const auto b = ToBytes(r);
    bytes.insert(bytes.end(), b.begin(), b.end());
  }
  PutKeyFile(kPrefix + "\"PropChan\"=" + HexList(bytes) + "\n");
  auto p = Read();
  for (int n = 0; n < 7; ++n) EXPECT_EQ(p->PropChan[n].averaging, read[n]) << stored[n];
}

// A stored value shorter than 32 records is accepted without a message. The absent part counts as
// zero bytes, not as default records, and only names, units and colours are filled in from the
// catalogue.
TEST_F(Settings, ShortPropChanValueReadsAsZerosWithCatalogueNames) {
  // Record 0 complete with its own name, record 1 without a name, then ten
  // bytes of record 2.
  PropChan r0 = ChannelCatalog::DefaultRecord(0);
  r0.SetFullName("Манометр верхний");
  r0.averaging = 4;
  PropChan r1;
  const std::vector<uint8_t> zeros(sizeof r1, 0);
  // Clears the record, so that only the three fields set below differ from zero and the names are
  // empty.
  OverlayBytes(r1, zeros.data(), zeros.size());
  r1.number = 1;
  r1.averaging = 7;
  r1.color = 12345;
  std::vector<uint8_t> stored = ToBytes(r0);
  const auto b1 = ToBytes(r1);
  stored.insert(stored.end(), b1.begin(), b1.end());
  // The value now has 352 + 10 = 362 bytes and ends inside record 2.
  for (int i = 0; i < 10; ++i) stored.push_back(0);
  PutKeyFile(kPrefix + "\"PropChan\"=" + HexList(stored) + "\n");

  auto p = Read();
  EXPECT_TRUE(notifier.messages().empty());
  EXPECT_EQ(p->PropChan[0].FullName(), "Манометр верхний");
  EXPECT_EQ(p->PropChan[0].ShortName(), "P");
  EXPECT_EQ(p->PropChan[0].averaging, 4);
  // Nameless record: the catalogue's names, unit and colour; its own other fields.
  EXPECT_EQ(p->PropChan[1].FullName(), "Температура манометра");
  EXPECT_EQ(p->PropChan[1].Unit(), "°C");
  EXPECT_EQ(p->PropChan[1].color, WinColor(64, 255, 64));
  EXPECT_EQ(p->PropChan[1].averaging, 7);
  for (int n = 2; n < 32; ++n) {
    const PropChan& r = p->PropChan[n];
    SCOPED_TRACE(n);
    EXPECT_EQ(r.FullName(), ChannelCatalog::Entry(n).fullName);
    EXPECT_EQ(r.ShortName(), ChannelCatalog::Entry(n).shortName);
    EXPECT_EQ(r.color, ChannelCatalog::Entry(n).color);
    // These records carry number 0 instead of their own index, which decides below whether they
    // are written back.
    EXPECT_EQ(r.number, 0);
    EXPECT_EQ(r.visible, 0);
    EXPECT_EQ(r.decimals, 0);
    EXPECT_EQ(r.track, 0);
    EXPECT_EQ(r.scale, 0.0);
    // The stored zero is kept in the field, and EffectiveScale turns it into a factor of 1.
    // Averaging is handled the same way.
    EXPECT_EQ(r.EffectiveScale(), 1.0);
    EXPECT_EQ(r.averaging, 0);
    EXPECT_EQ(r.EffectiveAveraging(), 1);
  }

  // At exit only records 0 and 1 carry their own number and go back; the
  // others stay as stored, zeros beyond the old end.
  p->PropChan[2].decimals = 4;
  ASSERT_TRUE(Write(*p));
  const std::vector<uint8_t> after = StoredPropChan();
  ASSERT_EQ(after.size(), 5632u);
  EXPECT_EQ(std::vector<uint8_t>(after.begin(), after.begin() + 176), ToBytes(p->PropChan[0]));
  EXPECT_EQ(std::vector<uint8_t>(after.begin() + 176, after.begin() + 352), ToBytes(p->PropChan[1]));
  // The value has grown to full length, and the 5280 bytes after record 1 are all zero.
  EXPECT_EQ(std::vector<uint8_t>(after.begin() + 352, after.end()), std::vector<uint8_t>(5632 - 352, 0));
}

// A record whose number differs from its index is skipped on writing, and its slot in the file
// keeps the earlier bytes. It is not written to the slot its number names either: slot 6 holds
// record 6.
TEST_F(Settings, OnlyRecordsCarryingTheirOwnNumberAreWrittenBack) {
  auto p = Read();
  ASSERT_TRUE(Write(*p));
  const std::vector<uint8_t> before = StoredPropChan();
  p->PropChan[5].number = 6;
  p->PropChan[5].SetFullName("чужой");
  p->PropChan[6].SetFullName("свой");
  ASSERT_TRUE(Write(*p));
  const std::vector<uint8_t> after = StoredPropChan();
  EXPECT_EQ(std::vector<uint8_t>(after.begin() + 5 * 176, after.begin() + 6 * 176),
            std::vector<uint8_t>(before.begin() + 5 * 176, before.begin() + 6 * 176));
  EXPECT_EQ(std::vector<uint8_t>(after.begin() + 6 * 176, after.begin() + 7 * 176), ToBytes(p->PropChan[6]));
}

// Each row adds a different kind of damage to two good values. Whatever is wrong, and however much
// of it, there is one message, the good values are read and the affected settings keep their
// defaults.
TEST_F(Settings, DamagedValuesKeepTheirDefaultsAndAreReportedOnce) {
  const std::string good = "\"E_Well\"=\"Скв. 7\"\n\"WinT\"=dword:00000021\n";
  // The over-long records exceed their sizes of 92, 60 and 5632 bytes by just one. They are
  // dropped as a whole and not cut to fit.
  struct Case {
    const char* what;
    std::string body;
  } cases[] = {
      {"garbage lines", "###\n\"WinL\"=dword:zz\n\"GraphData\"=hex:zz\n"},
      {"string where an integer belongs", "\"WinL\"=\"5\"\n"},
      {"integer where a string belongs", "\"Bank\"=dword:00000001\n"},
      {"integer where a record belongs", "\"GraphData\"=dword:00000001\n\"PropChan\"=\"x\"\n"},
      {"record too long", "\"GraphData\"=" + HexList(std::vector<uint8_t>(93, 1)) + "\n\"TableProp\"=" +
                              HexList(std::vector<uint8_t>(61, 1)) + "\n"},
      {"channel records too long", "\"PropChan\"=" + HexList(std::vector<uint8_t>(5633, 1)) + "\n"},
      {"cut inside a record", "\"PropChan\"=hex:01,02,\\\n"},
      {"several at once", "\"WinL\"=\"5\"\n\"Bank\"=dword:00000001\n!!\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each row counts messages from zero, since the check demands exactly one.
    notifier.Clear();
    PutKeyFile(kPrefix + good + c.body);
    auto p = Read();
    ExpectOneMessage(kRegistryReadFailed, c.what);
    EXPECT_EQ(p->Well, "Скв. 7");  // what can be read is read
    EXPECT_EQ(p->WinT, 0x21);
    EXPECT_EQ(p->WinL, -1);
    EXPECT_EQ(p->BankDir, "/opt/qv/Bank");
    EXPECT_EQ(ToBytes(p->GraphData), ToBytes(GraphData{}));
    EXPECT_EQ(ToBytes(p->TableProp), ToBytes(TableProp{}));
    for (int n = 0; n < 32; ++n) EXPECT_EQ(ToBytes(p->PropChan[n]), ToBytes(ChannelCatalog::DefaultRecord(n)));

    // The next write is clean, and reading it shows nothing.
    notifier.Clear();
    // Writing the settings that were read repairs the file, so the user sees the message once and
    // not on every start.
    ASSERT_TRUE(Write(*p));
    EXPECT_FALSE(Stored().damaged);
    EXPECT_EQ(StoredPropChan().size(), 5632u);
    auto q = Read();
    EXPECT_TRUE(notifier.messages().empty());
    // The good value has to survive the repair as well.
    EXPECT_EQ(q->Well, "Скв. 7");
  }
}

TEST_F(Settings, TruncatedFileNeverYieldsPartValues) {
  auto p = Read();
  p->Well = "Скв. 3";
  p->WinL = 55;
  p->GraphData.grid = 5;
  p->PropChan[0].SetFullName("Датчик");
  ASSERT_TRUE(Write(*p));
  const std::string full = ReadText(KeyFile());
  const CXQVLparams defaults;
  // Steps of 29 bytes hit different places within the lines without reading the settings for every
  // possible length. The cut at 0 leaves an empty file.
  for (size_t cut = 0; cut < full.size(); cut += 29) {
    SCOPED_TRACE(cut);
    notifier.Clear();
    PutKeyFile(full.substr(0, cut));
    auto q = Read();
    const bool midLine = cut > 0 && full[cut - 1] != '\n';
    // A cut at a line break may pass unnoticed, so only cuts inside a line must give the message.
    if (midLine) ExpectOneMessage(kRegistryReadFailed);
    EXPECT_LE(notifier.messages().size(), 1u);
    // Either the whole text or the default is allowed; a shortened "Скв." would fail. The
    // following checks apply the same rule to numbers and records.
    EXPECT_TRUE(q->Well == "Скв. 3" || q->Well.empty());
    EXPECT_TRUE(q->WinL == 55 || q->WinL == -1);
    EXPECT_TRUE(q->GraphData.grid == 5 || ToBytes(q->GraphData) == ToBytes(defaults.GraphData));
    const auto r0 = ToBytes(q->PropChan[0]);
    EXPECT_TRUE(r0 == ToBytes(p->PropChan[0]) || r0 == ToBytes(defaults.PropChan[0]));
  }
}

// Neither failure stops the program: reading still returns usable defaults, and writing returns
// false after its own message.
TEST_F(Settings, UnopenableKeyGivesDefaultsAndBothMessages) {
  test::WriteFileBytes(dir.file("Tessaly"), {'x'});  // the key's folder cannot be made
  auto p = Read();
  ASSERT_NE(p, nullptr);
  ExpectOneMessage(kRegistryReadFailed);
  EXPECT_EQ(p->BankDir, "/opt/qv/Bank");
  EXPECT_EQ(p->OpenFilterIndex, 3);
  notifier.Clear();
  EXPECT_FALSE(Write(*p));
  ExpectOneMessage(kRegistryWriteFailed);
}

// The flags are single bits of a dword. In fffffffe bit 0 is clear, so AutoReadState is off
// although all other bits are set; 6 is binary 110, which turns on LasRecordPoints alone.
TEST_F(Settings, LinkAndLasValues) {
  PutKeyFile(kPrefix + "\"PriborBool\"=dword:fffffffe\n\"LasBool\"=dword:00000006\n"
             "\"PriborLinkPortName\"=\"" + std::string(70, 'N') + "\"\n"
             "\"PriborLinkPortSerial\"=\"" + Repeat("Ж", 10) + std::string(10, 'S') + "\"\n");
  auto p = Read();
  EXPECT_TRUE(notifier.messages().empty());
  EXPECT_FALSE(p->AutoReadState);
  EXPECT_FALSE(p->LasMarks);
  EXPECT_TRUE(p->LasRecordPoints);
  // Over-long port texts are cut without a message, here from 70 characters to 64.
  EXPECT_EQ(p->PortName, std::string(64, 'N'));
  // The ten Cyrillic letters count as one each although they take two bytes in UTF-8, which leaves
  // room for six more.
  EXPECT_EQ(p->PortSerial, Repeat("Ж", 10) + std::string(6, 'S'));  // 16 characters
  p->AutoReadState = true;
  ASSERT_TRUE(Write(*p));
  EXPECT_EQ(Find(Stored(), "PriborBool")->number, 1u);  // the other bits are written as 0
  // The unknown bit 2 of the stored 6 is lost on writing, leaving only 2.
  EXPECT_EQ(Find(Stored(), "LasBool")->number, 2u);
}

// TEMP comes first in both styles, and an empty TEMP counts as absent. After that the Windows
// style replaces the program's extension with "tmp", or uses a fixed path if there is no
// extension. The POSIX style tries TMPDIR and then /tmp, and does not double a trailing slash.
TEST(SettingsPaths, TemporaryDataFile) {
  struct Case {
    PathStyle style;
    const char* program;
    std::map<std::string, std::string> env;
    const char* expected;
  } cases[] = {
      {PathStyle::Windows, "C:\\P\\quorvelw.exe", {{"TEMP", "C:\\T"}}, "C:\\T\\pribdata.tmp"},
      {PathStyle::Windows, "C:\\P\\quorvelw.exe", {}, "C:\\P\\quorvelw.tmp"},
      {PathStyle::Windows, "\"C:\\P\\quorvelw.exe", {}, "C:\\P\\quorvelw.tmp"},
      {PathStyle::Windows, "C:\\P\\quorvelw", {}, "c:\\pribdata.tmp"},
      {PathStyle::Windows, "C:\\P\\quorvelw", {{"TEMP", ""}}, "c:\\pribdata.tmp"},
      {PathStyle::Posix, "/opt/qv/quorvelw", {{"TEMP", "/var/t"}, {"TMPDIR", "/x"}}, "/var/t/pribdata.tmp"},
      {PathStyle::Posix, "/opt/qv/quorvelw", {{"TMPDIR", "/scratch/"}}, "/scratch/pribdata.tmp"},
      {PathStyle::Posix, "/opt/qv/quorvelw", {}, "/tmp/pribdata.tmp"},
  };
  for (const auto& c : cases) {
    StartupContext ctx;
    ctx.style = c.style;
    ctx.programPath = c.program;
    // Refers to the current row, which is enough because the context is used only within this pass
    // of the loop.
    ctx.env = [&c](const std::string& n) -> std::optional<std::string> {
      auto it = c.env.find(n);
      if (it == c.env.end()) return std::nullopt;
      return it->second;
    };
    EXPECT_EQ(TempDataFile(ctx), c.expected) << c.program;
  }
}

// Quotes around the path are removed and both slash kinds are understood on every platform. A bare
// program name gives ".", the current directory.
TEST(SettingsPaths, ProgramDirectory) {
  EXPECT_EQ(ProgramDirOf("C:\\P\\quorvelw.exe"), "C:\\P");
  EXPECT_EQ(ProgramDirOf("\"C:\\Program Files\\Q\\quorvelw.exe\""), "C:\\Program Files\\Q");
  EXPECT_EQ(ProgramDirOf("/opt/qv/bin/quorvelw"), "/opt/qv/bin");
  EXPECT_EQ(ProgramDirOf("quorvelw"), ".");
  const StartupContext here = StartupContext::Current();
  EXPECT_TRUE(fs::exists(here.programPath)) << here.programPath;
  // Ties the test to the name of its own executable: building it under another name makes this
  // fail.
  EXPECT_EQ(fs::path(here.programPath).stem(), "settings_tests");
}

TEST(SettingsRecords, FindChannelByNameAndTextFields) {
  CXQVLparams p;
  EXPECT_EQ(p.FindChannelByName("Манометр"), 0);
  EXPECT_EQ(p.FindChannelByName("Глубина"), 14);
  EXPECT_EQ(p.FindChannelByName("Локатор муфт - Минимум"), 24);
  EXPECT_EQ(p.FindChannelByName("манометр"), -1);  // exact match only
  EXPECT_EQ(p.FindChannelByName("Манометр "), -1);
  // An empty name is compared like any other, so it finds a nameless record instead of returning
  // -1.
  EXPECT_EQ(p.FindChannelByName(""), 10);  // the first record without a name
  p.PropChan[20].SetFullName("Манометр");
  EXPECT_EQ(p.FindChannelByName("Манометр"), 0);  // the first one wins

  PropChan r;
  // The field has 16 bytes, so this text leaves no room for a closing zero and reading it must
  // stop at the field's size.
  r.SetShortName("Шумомер-датчик12");  // 16 characters fill the field
  EXPECT_EQ(r.ShortName(), "Шумомер-датчик12");
  EXPECT_EQ(r.unit[0], 0);              // the next field is untouched
  r.SetShortName("Шумомер-датчик123");
  EXPECT_EQ(r.ShortName(), "Шумомер-датчик12");
  r.SetFullName(std::string(60, 'x'));
  // The full name has 48 bytes and keeps its last one for the closing zero, so 47 characters
  // remain.
  EXPECT_EQ(r.FullName(), std::string(47, 'x'));
  EXPECT_EQ(r.fullName[47], 0);
  r.SetUnit("°C");
  EXPECT_EQ(std::string(r.unit), "\xb0" "C");  // Windows-1251 bytes in the record
}

}  // namespace
}  // namespace qv
