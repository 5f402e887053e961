// The settings store on the real registry (wine's under test): typed values,
// what the registry holds for them, values of the wrong type written by
// someone else, and the settings of both programs through it.
#include <gtest/gtest.h>

#include "common/binary.h"
#include "common/last_error.h"
#include "recorder/recorder_settings.h"
#include "settings/registry_store.h"
#include "settings/settings.h"
#include "support/scripted_services.h"
#include "windows/win32_test_util.h"

namespace qv {
namespace {

using test::FindRaw;
using test::PutRawValue;
using test::ReadRawValues;
using test::RegistryKeyGuard;
using test::RegSzBytes;

// Key paths carry no root: the store opens them under HKEY_CURRENT_USER, which is why the cleanup
// further down deletes from that root.
const std::wstring kTestKey = L"Software\\Tessaly\\QuorvelTests\\Store";
const std::wstring kWorkstationKeyW = L"Software\\Tessaly\\Quorvelw\\3.5";
const std::wstring kRecorderKeyW = L"Software\\Tessaly\\TPX\\1.4";

// A lookup that finds no variable, whatever name is asked, so the environment of the machine
// running the tests cannot influence a store or the settings.
EnvLookup NoEnvironment() {
  return [](const std::string&) -> std::optional<std::string> { return std::nullopt; };
}

// Narrows ints to bytes, so a test can list literals such as 0xFF without a cast on each; of a
// larger number the low eight bits remain.
std::vector<uint8_t> Bytes(std::initializer_list<int> v) {
  std::vector<uint8_t> out;
  for (int b : v) out.push_back(static_cast<uint8_t>(b));
  return out;
}

// Values are written through the store and then read by the raw helpers as well. A mistake made
// alike in the store's writing and reading would pass a plain round trip but fails against the raw
// types and bytes.
TEST(Win32Registry, TypedValuesAreStoredAsTheRegistrysOwnTypes) {
  RegistryKeyGuard guard(kTestKey);
  // Holds each byte value once, so a binary value that was cut at a zero byte or converted as text
  // would show up in the comparison.
  std::vector<uint8_t> allBytes(256);
  for (int i = 0; i < 256; ++i) allBytes[i] = static_cast<uint8_t>(i);
  {
    // This store lives in its own block and is destroyed at the end of it; the reads further down
    // come from a second store that shares nothing with it but the registry.
    auto store = CreateRegistryStore(NoEnvironment());
    store->OpenKey("\\Software\\Tessaly\\QuorvelTests\\Store");  // a leading "\" is the same key
    store->WriteString("E_Country", "Российская Федерация");
    store->WriteString("Empty", "");
    // The explicit length carries the string past its NUL: in UTF-8 "до" takes 4 bytes, the NUL
    // one, and the other 8 are four more letters. Without a length the string would already end at
    // the NUL and nothing would be left to cut.
    store->WriteString("Cut", std::string("до\0после", 13));
    store->WriteInteger("WinH", -1);
    store->WriteInteger("Max", 0x7FFFFFFF);
    store->WriteBinary("All", allBytes);
    // An empty binary value must still exist with its type; it is not the same as a missing one.
    store->WriteBinary("None", std::vector<uint8_t>{});
    store->Flush();
    // The registry takes each value at once: another reader sees it before
    // this store is gone.
    const auto raw = ReadRawValues(kTestKey);
    ASSERT_NE(FindRaw(raw, L"E_Country"), nullptr);
  }

  const auto raw = ReadRawValues(kTestKey);
  struct Expect {
    const wchar_t* name;
    DWORD type;
    std::vector<uint8_t> data;
  } expected[] = {
      {L"E_Country", REG_SZ, RegSzBytes(L"Российская Федерация")},
      {L"Empty", REG_SZ, RegSzBytes(L"")},
      {L"Cut", REG_SZ, RegSzBytes(L"до")},  // a registry string ends at its NUL
      {L"WinH", REG_DWORD, Bytes({0xFF, 0xFF, 0xFF, 0xFF})},
      {L"Max", REG_DWORD, Bytes({0xFF, 0xFF, 0xFF, 0x7F})},
      {L"All", REG_BINARY, allBytes},
      {L"None", REG_BINARY, {}},
  };
  // The loop looks up just the expected names, so this count is what catches a value that should
  // not be there.
  ASSERT_EQ(raw.size(), std::size(expected));
  for (const auto& e : expected) {
    // The checks in the loop share their lines, so the trace names the value that failed.
    SCOPED_TRACE(test::Utf8Of(e.name));
    const test::RawRegValue* v = FindRaw(raw, e.name);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->type, e.type);
    EXPECT_EQ(v->data, e.data);
  }

  auto store = CreateRegistryStore(NoEnvironment());
  // Opened without the leading backslash that the writing store used; finding the values proves
  // that both spellings reach one key.
  store->OpenKey("Software\\Tessaly\\QuorvelTests\\Store");
  EXPECT_EQ(store->ReadString("e_country"), "Российская Федерация") << "names ignore letter case";
  EXPECT_EQ(store->ReadString("Cut"), "до");
  EXPECT_EQ(store->ReadString("Empty"), "");
  EXPECT_EQ(store->ReadInteger("WinH"), -1);
  EXPECT_EQ(store->ReadInteger("Max"), 0x7FFFFFFF);
  EXPECT_EQ(store->ReadBinary("All"), allBytes);
  EXPECT_TRUE(store->ReadBinary("None").empty());
  EXPECT_EQ(store->KindOf("All"), RegKind::Binary);
  EXPECT_EQ(store->KindOf("WinH"), RegKind::Integer);
  EXPECT_EQ(store->KindOf("Cut"), RegKind::String);
  EXPECT_FALSE(store->ValueExists("Nothing"));

  // Rewriting with another kind replaces the value.
  store->WriteBinary("WinH", Bytes({1, 2}));
  // The list from ReadRawValues is a temporary, so the pointer FindRaw gives must be used within
  // the same expression and not kept.
  EXPECT_EQ(FindRaw(ReadRawValues(kTestKey), L"WinH")->type, static_cast<DWORD>(REG_BINARY));
  // The value now holds two bytes of binary data; a read as an integer must throw and not build a
  // number from them.
  EXPECT_THROW(store->ReadInteger("WinH"), RegistryError);
}

TEST(Win32Registry, ValuesWrittenByOtherProgramsReadSafely) {
  RegistryKeyGuard guard(kTestKey);
  // No terminator, an odd byte count, REG_EXPAND_SZ, a DWORD of 3 bytes, and
  // types that no reader takes.
  const std::wstring noNul = L"COM3";
  // Four characters of two bytes each make 8 bytes, so the terminator is left out and the reader
  // has to rely on the stored size.
  ASSERT_TRUE(PutRawValue(kTestKey, L"NoNul", REG_SZ, noNul.data(), noNul.size() * 2));
  // Five bytes are A, B and half of the terminator; the reader has to drop the odd byte to get
  // "AB".
  ASSERT_TRUE(PutRawValue(kTestKey, L"Odd", REG_SZ, L"AB", 5));
  // 14 bytes are the six characters of %TEMP% and the terminator.
  ASSERT_TRUE(PutRawValue(kTestKey, L"Expand", REG_EXPAND_SZ, L"%TEMP%", 14));
  ASSERT_TRUE(PutRawValue(kTestKey, L"Short", REG_DWORD, "\x01\x02\x03", 3));
  // 10 bytes are a, NUL, b, NUL and the literal's own NUL, which gives the double NUL that ends a
  // REG_MULTI_SZ list.
  ASSERT_TRUE(PutRawValue(kTestKey, L"Multi", REG_MULTI_SZ, L"a\0b\0", 10));
  const uint64_t q = 5;
  ASSERT_TRUE(PutRawValue(kTestKey, L"Quad", REG_QWORD, &q, sizeof q));

  auto store = CreateRegistryStore(NoEnvironment());
  store->OpenKey("Software\\Tessaly\\QuorvelTests\\Store");
  EXPECT_EQ(store->ReadString("NoNul"), "COM3");
  EXPECT_EQ(store->ReadString("Odd"), "AB");
  EXPECT_EQ(store->ReadString("Expand"), "%TEMP%") << "taken as it stands, not expanded";
  EXPECT_THROW(store->ReadInteger("Short"), RegistryError);
  // Asking for the kind of an unsupported type gives an answer and does not throw, so a caller can
  // check before it reads.
  EXPECT_EQ(store->KindOf("Multi"), RegKind::Other);
  EXPECT_EQ(store->KindOf("Quad"), RegKind::Other);
  for (const char* name : {"Multi", "Quad"}) {
    EXPECT_THROW(store->ReadString(name), RegistryError) << name;
    EXPECT_THROW(store->ReadInteger(name), RegistryError) << name;
    EXPECT_THROW(store->ReadBinary(name), RegistryError) << name;
  }
  EXPECT_THROW(store->ReadBinary("NoNul"), RegistryError);
  EXPECT_THROW(store->ReadString("Missing"), RegistryError);
}

// Before a key is open, asking for a kind gives an empty answer, while reading, writing and
// flushing throw.
TEST(Win32Registry, ClosedStoreAndUnopenableKey) {
  auto store = CreateRegistryStore(NoEnvironment());
  EXPECT_FALSE(store->IsOpen());
  EXPECT_FALSE(store->KindOf("OFI").has_value());
  EXPECT_THROW(store->ReadInteger("OFI"), RegistryError);
  EXPECT_THROW(store->WriteInteger("OFI", 1), RegistryError);
  EXPECT_THROW(store->Flush(), RegistryError);

  // A key name part is at most 255 characters: the registry refuses the key
  // and its code travels with the error.
  const std::string tooLong = "Software\\Tessaly\\" + std::string(300, 'k');
  try {
    store->OpenKey(tooLong);
    // Reached just when the open unexpectedly succeeds: the key is removed first, so that the
    // failing test leaves nothing behind in the user's registry.
    RegDeleteTreeW(HKEY_CURRENT_USER, test::WideOf(tooLong).c_str());
    ADD_FAILURE() << "a key with a 300-character name was created";
  } catch (const LastErrorMsg& e) {
    EXPECT_NE(e.Code(), 0u);
    // rfind with position 0 tests for a prefix: the message must begin with this text, and
    // whatever follows it is free.
    EXPECT_EQ(e.Text().rfind("Не удалось открыть раздел реестра", 0), 0u) << e.Text();
    EXPECT_FALSE(SystemErrorText(e.Code()).empty());
  }
  EXPECT_FALSE(store->IsOpen());
}

TEST(Win32Registry, FileStoreUnderACyrillicFolder) {
  // The .reg file backend (tests, portable use) on Windows paths.
  test::TempDir dir;
  const std::string base = dir.path().string() + "\\Настройки";
  // A path built from char8_t is read as UTF-8. From plain char, Windows would take the bytes in
  // the active code page and the Cyrillic folder name could come out wrong.
  const std::u8string base8(base.begin(), base.end());
  {
    auto store = CreateFileRegistryStore(std::filesystem::path(base8));
    store->OpenKey("Software\\Tessaly\\TPX\\1.4");
    store->WriteString("LinkName", "Адаптер");
    store->Flush();
  }
  // The key path maps to folders without its "Software" part, and the last part becomes the file
  // name: Tessaly\TPX\1.4 gives 1.4.reg in the folder Tessaly\TPX.
  const std::wstring file = test::WideOf(base) + L"\\Tessaly\\TPX\\1.4.reg";
  EXPECT_NE(GetFileAttributesW(file.c_str()), INVALID_FILE_ATTRIBUTES);
  auto store = CreateFileRegistryStore(std::filesystem::path(base8));
  store->OpenKey("Software\\Tessaly\\TPX\\1.4");
  EXPECT_EQ(store->ReadString("LinkName"), "Адаптер");

  // A folder where the temporary file should go: the replacement fails with
  // the path in the message and the old file stays.
  ASSERT_TRUE(CreateDirectoryW((file + L".tmp").c_str(), nullptr));
  store->WriteString("LinkName", "другой");
  try {
    store->Flush();
    ADD_FAILURE() << "flushed";
  } catch (const LastErrorMsg& e) {
    EXPECT_NE(e.Text().find("Настройки"), std::string::npos) << e.Text();
    EXPECT_NE(e.Code(), 0u);
  }
  // A fresh store takes its values from the disk, whereas the first one has been given the new
  // text that it failed to save.
  auto again = CreateFileRegistryStore(std::filesystem::path(base8));
  again->OpenKey("Software\\Tessaly\\TPX\\1.4");
  EXPECT_EQ(again->ReadString("LinkName"), "Адаптер");
}

// The workstation's settings on the registry.
class Win32Settings : public ::testing::Test {
 protected:
  // Fixes the program's path and the Windows path style, so defaults derived from the program's
  // folder, such as the Bank directory, are the same on any machine.
  StartupContext Context() const {
    StartupContext ctx;
    ctx.programPath = "C:\\Программы\\КВЕР\\quorvelw.exe";
    ctx.style = PathStyle::Windows;
    ctx.env = NoEnvironment();
    return ctx;
  }
  // Read and Write each create a store of their own, so settings pass from one to the other
  // through the registry alone.
  std::unique_ptr<CXQVLparams> Read() {
    auto store = CreateRegistryStore(NoEnvironment());
    return ReadSettings(*store, Context(), notifier);
  }
  bool Write(const CXQVLparams& p) {
    auto store = CreateRegistryStore(NoEnvironment());
    return WriteSettings(p, *store, notifier);
  }

  // gtest builds a new fixture for each test, so the key guard and the list of messages start anew
  // each time.
  RegistryKeyGuard guard{kWorkstationKeyW};
  test::ScriptedNotifier notifier;
};

TEST_F(Win32Settings, FirstRunWritesEveryValueWithItsType) {
  auto p = Read();
  EXPECT_TRUE(notifier.messages().empty());
  EXPECT_EQ(p->BankDir, "C:\\Программы\\КВЕР\\Bank");
  EXPECT_EQ(p->OpenFilterIndex, 3);
  ASSERT_TRUE(Write(*p));
  EXPECT_TRUE(notifier.messages().empty());

  const auto raw = ReadRawValues(kWorkstationKeyW);
  const std::vector<std::pair<std::wstring, DWORD>> expected = {
      {L"OFI", REG_DWORD},        {L"Bank", REG_SZ},        {L"RezFiles", REG_SZ},
      {L"WinS", REG_DWORD},       {L"WinL", REG_DWORD},     {L"WinT", REG_DWORD},
      {L"WinW", REG_DWORD},       {L"WinH", REG_DWORD},     {L"E_Company", REG_SZ},
      {L"E_Well", REG_SZ},        {L"E_Field", REG_SZ},     {L"E_Loc", REG_SZ},
      {L"E_Country", REG_SZ},     {L"E_SrvCompany", REG_SZ}, {L"GraphData", REG_BINARY},
      {L"PriborLinkPortName", REG_SZ}, {L"PriborLinkPortSerial", REG_SZ}, {L"PriborBool", REG_DWORD},
      {L"TableProp", REG_BINARY}, {L"LasBool", REG_DWORD},  {L"LasStep", REG_DWORD},
      {L"PropChan", REG_BINARY}};
  // Equal counts together with a successful lookup of each expected name mean that the key holds
  // exactly this set.
  ASSERT_EQ(raw.size(), expected.size());
  for (const auto& [name, type] : expected) {
    const test::RawRegValue* v = FindRaw(raw, name);
    ASSERT_NE(v, nullptr) << test::Utf8Of(name);
    EXPECT_EQ(v->type, type) << test::Utf8Of(name);
  }
  EXPECT_EQ(FindRaw(raw, L"E_Country")->data, RegSzBytes(L"Российская Федерация"));
  EXPECT_EQ(FindRaw(raw, L"Bank")->data, RegSzBytes(L"C:\\Программы\\КВЕР\\Bank"));
  // The default of -1 is stored as a DWORD with all bits set.
  EXPECT_EQ(FindRaw(raw, L"WinL")->data, Bytes({0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(FindRaw(raw, L"GraphData")->data.size(), 92u);
  EXPECT_EQ(FindRaw(raw, L"TableProp")->data.size(), 60u);
  const std::vector<uint8_t>& chan = FindRaw(raw, L"PropChan")->data;
  // 5632 bytes are 32 channel records of 176 bytes. The check has to stop the test, because the
  // next one reads inside the data.
  ASSERT_EQ(chan.size(), 5632u);
  // Inside the binary records names stay Windows-1251 bytes.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&chan[7])), "\xcc\xe0\xed\xee\xec\xe5\xf2\xf0");  // Манометр
}

TEST_F(Win32Settings, WrittenSettingsReadBackAndRewriteTheSameValues) {
  auto p = Read();
  p->Company = "ООО \"Недра\"";
  // The quotes above and the backslash here must come back unchanged, with no escaping left in the
  // stored text.
  p->Well = "Скв. 12\\бис";
  p->BankDir = "D:\\Данные";
  p->WinL = 10;
  p->WinW = 800;
  p->OpenFilterIndex = 1;
  p->GraphData.kind = GraphData::kVertical;
  p->GraphData.font.SetFaceName("Arial Cyr");
  p->TableProp.minStep = 5;
  p->PortName = "COM3";
  p->PortSerial = "RS-232C";
  p->LasStep = -2;
  p->LasMarks = true;
  p->PropChan[3].SetComment("гамма-каротаж");
  p->PropChan[3].scale = 2.5;
  ASSERT_TRUE(Write(*p));
  const auto first = ReadRawValues(kWorkstationKeyW);

  auto q = Read();
  EXPECT_TRUE(notifier.messages().empty());
  EXPECT_EQ(q->Company, p->Company);
  EXPECT_EQ(q->Well, p->Well);
  EXPECT_EQ(q->BankDir, "D:\\Данные");
  EXPECT_EQ(q->WinL, 10);
  EXPECT_EQ(q->WinW, 800);
  // The index was written as 1, yet reading does not restore it.
  EXPECT_EQ(q->OpenFilterIndex, 3) << "every run starts with the third model's files";
  // Comparing the encoded bytes covers the whole record, including fields this test does not set.
  EXPECT_EQ(ToBytes(q->GraphData), ToBytes(p->GraphData));
  EXPECT_EQ(ToBytes(q->TableProp), ToBytes(p->TableProp));
  for (int n = 0; n < 32; ++n) EXPECT_EQ(ToBytes(q->PropChan[n]), ToBytes(p->PropChan[n])) << n;
  EXPECT_EQ(q->PropChan[3].Comment(), "гамма-каротаж");
  EXPECT_EQ(q->PortName, "COM3");
  EXPECT_EQ(q->LasStep, -2);
  EXPECT_TRUE(q->LasMarks);

  // Reading has set the index to 3. Without putting back the 1 that the first write stored, OFI
  // would differ between the two snapshots.
  q->OpenFilterIndex = 1;
  ASSERT_TRUE(Write(*q));
  const auto second = ReadRawValues(kWorkstationKeyW);
  ASSERT_EQ(second.size(), first.size());
  for (size_t i = 0; i < first.size(); ++i) {
    const test::RawRegValue* v = FindRaw(second, first[i].name);
    ASSERT_NE(v, nullptr) << test::Utf8Of(first[i].name);
    EXPECT_EQ(v->type, first[i].type) << test::Utf8Of(first[i].name);
    EXPECT_EQ(v->data, first[i].data) << test::Utf8Of(first[i].name);
  }
}

TEST_F(Win32Settings, ValuesOfAnotherTypeKeepTheirDefaultsAndAreReportedOnce) {
  // A well-formed value among the wrong ones: six characters and the terminator, 14 bytes. It
  // shows that one bad value does not stop the reading of the others.
  ASSERT_TRUE(PutRawValue(kWorkstationKeyW, L"E_Well", REG_SZ, L"Скв. 7", 14));
  ASSERT_TRUE(PutRawValue(kWorkstationKeyW, L"WinL", REG_SZ, L"5", 4));
  // One byte more than the 92 of a GraphData record, so the type is right and just the size is
  // wrong.
  const std::vector<uint8_t> tooLong(93, 1);
  ASSERT_TRUE(PutRawValue(kWorkstationKeyW, L"GraphData", REG_BINARY, tooLong.data(), tooLong.size()));
  const uint32_t one = 1;
  ASSERT_TRUE(PutRawValue(kWorkstationKeyW, L"PropChan", REG_DWORD, &one, 4));

  auto p = Read();
  // Three values are unusable, but the user gets a single message for the whole read.
  ASSERT_EQ(notifier.messages().size(), 1u);
  EXPECT_EQ(notifier.messages()[0].request.text, kRegistryReadFailed);
  EXPECT_EQ(p->Well, "Скв. 7") << "what can be read is read";
  EXPECT_EQ(p->WinL, -1);
  EXPECT_EQ(ToBytes(p->GraphData), ToBytes(GraphData{}));
  for (int n = 0; n < 32; ++n) EXPECT_EQ(ToBytes(p->PropChan[n]), ToBytes(ChannelCatalog::DefaultRecord(n)));

  // The next write puts every value back with its own type.
  notifier.Clear();
  ASSERT_TRUE(Write(*p));
  const auto raw = ReadRawValues(kWorkstationKeyW);
  EXPECT_EQ(FindRaw(raw, L"WinL")->type, static_cast<DWORD>(REG_DWORD));
  EXPECT_EQ(FindRaw(raw, L"GraphData")->data.size(), 92u);
  EXPECT_EQ(FindRaw(raw, L"PropChan")->type, static_cast<DWORD>(REG_BINARY));
  // The settings are not needed here; the read is repeated to see that it no longer reports
  // anything.
  Read();
  EXPECT_TRUE(notifier.messages().empty());
}

TEST(Win32RecorderSettings, StoredValuesComeBackFromTheRecordersKey) {
  RegistryKeyGuard guard(kRecorderKeyW);
  RecorderSettings s;
  s.linkKind = LinkKind::Usb;
  s.port = PortEntry("Адаптер счётчика", "DEPC0002");
  s.stepCm = 2.5;
  s.markDistanceCm = 1230;
  s.windowWidthCm = 150;
  s.correctionOn = false;
  s.x = 10, s.y = 20, s.w = 640, s.h = 480;
  FontRecord font;
  font.face = "Times New Roman Cyr";
  font.size = 28;
  font.style = FontRecord::kBold;
  font.colour = WinColor(0, 0, 255);
  {
    auto reg = CreateRegistryStore(NoEnvironment());
    RecorderSettingsStore store(*reg);
    // Loaded before anything is stored, so this sees the defaults: port COM1 and no font.
    const RecorderSettings defaults = store.Load();  // the first run creates the key
    EXPECT_EQ(defaults.port.Name(), "COM1");
    EXPECT_FALSE(defaults.font.has_value());
    // The settings are saved in separate groups, and the font is passed on its own because it is
    // not set in s; all four calls are needed for the full comparison below.
    store.StoreConstants(s);
    store.StoreLink(s);
    store.StoreFont(font);
    store.StorePlacement(s);
  }
  const auto raw = ReadRawValues(kRecorderKeyW);
  EXPECT_EQ(FindRaw(raw, L"LinkType")->type, static_cast<DWORD>(REG_DWORD));
  EXPECT_EQ(FindRaw(raw, L"LinkName")->data, RegSzBytes(L"Адаптер счётчика"));
  // The step is stored as a whole number of ten-thousandths: 2.5 becomes 25000, which is 0x61A8,
  // lowest byte first.
  EXPECT_EQ(FindRaw(raw, L"Qstep")->data, Bytes({0xA8, 0x61, 0, 0}));  // 25000
  EXPECT_EQ(FindRaw(raw, L"Font")->type, static_cast<DWORD>(REG_BINARY));
  EXPECT_EQ(FindRaw(raw, L"Font")->data.size(), FontRecord::kSize);

  auto reg = CreateRegistryStore(NoEnvironment());
  const RecorderSettings back = RecorderSettingsStore(*reg).Load();
  EXPECT_EQ(back.linkKind, LinkKind::Usb);
  EXPECT_EQ(back.port.Name(), "Адаптер счётчика");
  EXPECT_EQ(back.port.Serial(), "DEPC0002");
  EXPECT_DOUBLE_EQ(back.stepCm, 2.5);
  EXPECT_DOUBLE_EQ(back.markDistanceCm, 1230);
  EXPECT_DOUBLE_EQ(back.windowWidthCm, 150);
  EXPECT_FALSE(back.correctionOn);
  EXPECT_EQ(back.x, 10);
  EXPECT_EQ(back.h, 480);
  // Has to stop the test when no font came back, since the next lines dereference the optional.
  ASSERT_TRUE(back.font.has_value());
  EXPECT_EQ(back.font->face, "Times New Roman Cyr");
  // The encoded form also compares the size, style and colour, which are not checked one by one.
  EXPECT_EQ(back.font->Encode(), font.Encode());
}

}  // namespace
}  // namespace qv
