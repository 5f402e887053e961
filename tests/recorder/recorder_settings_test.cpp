/*
 * Tests how the recorder's settings travel between typed text, memory and the registry file. Tests
 * that store or load work in a temporary directory through a file-backed registry store, wrapped
 * by a settings store that turns registry values into a settings struct and back. Where writing is
 * tested, the result is read through a second store on the same directory, or from the raw file
 * text, so the check does not rest on what the first store holds in memory. The other tests call
 * the conversions for steps, number fields, port lines and fonts directly.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "recorder/recorder_settings.h"
#include "recorder_rig.h"
#include "settings/registry_store.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Loading has to work with no key present; the font and save directory then stay unset, not empty.
TEST(RecorderSettings, MissingValuesKeepTheirDefaults) {
  test::TempDir dir;
  auto reg = CreateFileRegistryStore(dir.path());
  RecorderSettingsStore store(*reg);
  const RecorderSettings s = store.Load();
  EXPECT_EQ(s.linkKind, LinkKind::Serial);
  EXPECT_EQ(s.port.Name(), "COM1");
  EXPECT_EQ(s.port.Serial(), "");
  EXPECT_FALSE(s.font.has_value());
  EXPECT_DOUBLE_EQ(s.stepCm, 1.0);
  EXPECT_DOUBLE_EQ(s.windowWidthCm, 100);
  EXPECT_TRUE(s.correctionOn);
  EXPECT_DOUBLE_EQ(s.markDistanceCm, 1000);
  EXPECT_EQ(s.x, 365);
  EXPECT_EQ(s.y, 253);
  EXPECT_EQ(s.w, 500);
  EXPECT_EQ(s.h, 290);
  EXPECT_FALSE(s.saveDir.has_value());
}

TEST(RecorderSettings, ValuesAreReadFromTheRecordersKey) {
  test::TempDir dir;
  fs::create_directories(dir.path() / "Tessaly" / "TPX");
  // The temporary stream is destroyed at the end of this statement, which flushes the file before
  // the store below is created.
  std::ofstream(dir.path() / "Tessaly" / "TPX" / "1.4.reg")
      << "Windows Registry Editor Version 5.00\n\n"
         "[HKEY_CURRENT_USER\\Software\\Tessaly\\TPX\\1.4]\n"
         "\"LinkType\"=dword:00000007\n"
         "\"LinkName\"=\"Depth counter adapter with a rather long description that goes on and on\"\n"
         "\"LinkInfo\"=\"DEPC0001234567890123\"\n"
         "\"Qstep\"=dword:000061a8\n"
         "\"WinWidth\"=dword:00000032\n"
         "\"MMCorr\"=dword:00000000\n"
         "\"MMStep\"=dword:000007d0\n"
         "\"X\"=dword:0000000a\n"
         "\"Y\"=dword:00000014\n"
         "\"W\"=\"not a number\"\n"
         "\"SaveDir\"=\"/data/runs\"\n";
  auto reg = CreateFileRegistryStore(dir.path());
  const RecorderSettings s = RecorderSettingsStore(*reg).Load();
  EXPECT_EQ(s.linkKind, LinkKind::Usb) << "any non-zero link type is USB";
  // The 72 characters of LinkName are cut to 65, and the 20 of LinkInfo to 17.
  EXPECT_EQ(s.port.Name().size(), 65u);
  EXPECT_EQ(s.port.Serial(), "DEPC0001234567890");
  // 0x61a8 is 25000, and Qstep counts ten-thousandths of a centimetre: 25000 / 10000 = 2.5.
  EXPECT_DOUBLE_EQ(s.stepCm, 2.5) << "Qstep 25000";
  EXPECT_DOUBLE_EQ(s.windowWidthCm, 50);
  EXPECT_FALSE(s.correctionOn);
  EXPECT_DOUBLE_EQ(s.markDistanceCm, 2000);
  EXPECT_EQ(s.x, 10);
  EXPECT_EQ(s.y, 20);
  EXPECT_EQ(s.w, 500) << "a value of another type keeps the default";
  EXPECT_EQ(s.saveDir.value_or(""), "/data/runs");
}

TEST(RecorderSettings, AStoredStepOfZeroCannotStopTheRecorder) {
  for (int32_t q : {0, -5}) {
    // Zero and negative values both come back as one Qstep unit, so the step stays positive.
    EXPECT_DOUBLE_EQ(StepFromQstep(q), 0.0001) << q;
  }
  EXPECT_EQ(QstepFromStep(0.0001), 1);
  EXPECT_EQ(QstepFromStep(0.3), 3000);
  EXPECT_EQ(QstepFromStep(2.5), 25000);
}

TEST(RecorderSettings, SetParametersStoresTheConstants) {
  // Distance is typed in metres and stored in centimetres, so 12,3 gives 1230; step 2,5 gives
  // 25000 and width 150.7 rounds to 151. The first row tries values that are too small: step 0 is
  // stored as 1, 0.5 m as 100 instead of 50, and width 5 as 20.
  struct Case {
    const char *step, *distance, *width;
    bool correction;
    int32_t qstep, mmStep, winWidth, mmCorr;
  } cases[] = {
      {"0", "0.5", "5", true, 1, 100, 20, 1},
      {"2,5", "12,3", "150.7", false, 25000, 1230, 151, 0},
      {"0.3", "10", "100", true, 3000, 1000, 100, 1},
  };
  for (const auto& c : cases) {
    test::TempDir dir;
    auto reg = CreateFileRegistryStore(dir.path());
    RecorderSettingsStore store(*reg);
    test::TickRig rig(store.Load(), {}, &store);
    rig.core->SetParameters(c.step, c.distance, c.width, c.correction);

    auto again = CreateFileRegistryStore(dir.path());
    // Values are read by name from the open key, so this has to come before the reads.
    again->OpenKey(kRecorderRegistryKey);
    EXPECT_EQ(again->ReadInteger("Qstep"), c.qstep) << c.step;
    EXPECT_EQ(again->ReadInteger("MMStep"), c.mmStep) << c.distance;
    EXPECT_EQ(again->ReadInteger("WinWidth"), c.winWidth) << c.width;
    EXPECT_EQ(again->ReadInteger("MMCorr"), c.mmCorr);
    const RecorderSettings back = RecorderSettingsStore(*again).Load();
    EXPECT_EQ(back.correctionOn, c.correction);
  }
}

TEST(RecorderSettings, NumberFieldsReadCommaAsPoint) {
  // The whole field has to be one number, apart from spaces around it: 5m, 1,2,3 and an empty
  // field give 0, just like a typed 0.
  struct Case {
    const char* text;
    double value;
  } cases[] = {{"12,5", 12.5}, {"12.5", 12.5}, {" 3 ", 3}, {"-0,25", -0.25}, {"", 0},
               {"abc", 0},      {"1,2,3", 0},   {"5m", 0}, {"1e2", 100}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(ParseNumberField(c.text), c.value) << c.text;
  EXPECT_EQ(FixedText(1.0, 4), "1.0000");
  EXPECT_EQ(FixedText(12.345, 1, ','), "12,3");
}

TEST(RecorderSettings, PortLinesParseBackIntoKindAndEntry) {
  // The USB: prefix selects the kind; the serial is the text in braces, and a status after it is
  // dropped. On a COM line the braces hold a status instead, so the serial stays empty. The long
  // USB line shows both name and serial cut to 17 characters.
  struct Case {
    const char* line;
    LinkKind kind;
    const char *name, *serial;
  } cases[] = {
      {"USB: Depth counter {DEPC0042} - сейчас используется для связи", LinkKind::Usb, "Depth counter", "DEPC0042"},
      {"USB: FT232R USB UART {A600XYZ} - не подходит", LinkKind::Usb, "FT232R USB UART", "A600XYZ"},
      {"USB: A description longer than seventeen {DEPC0123456789ABCDEF}", LinkKind::Usb, "A description lon",
       "DEPC0123456789ABC"},
      {"USB: No serial", LinkKind::Usb, "No serial", ""},
      {"COM3 {сейчас используется для связи}", LinkKind::Serial, "COM3", ""},
      {"COM12 {используется другой программой}", LinkKind::Serial, "COM12", ""},
      {"/dev/ttyUSB0", LinkKind::Serial, "/dev/ttyUSB0", ""},
  };
  for (const auto& c : cases) {
    const CounterPortChoice p = ParsePortLine(c.line);
    EXPECT_EQ(p.kind, c.kind) << c.line;
    EXPECT_EQ(p.entry.Name(), c.name) << c.line;
    EXPECT_EQ(p.entry.Serial(), c.serial) << c.line;
  }
}

TEST(RecorderSettings, ChoosingAPortReopensTheLinkAndStoresIt) {
  test::TempDir dir;
  auto reg = CreateFileRegistryStore(dir.path());
  RecorderSettingsStore store(*reg);
  test::TickRig rig(store.Load(), {}, &store);
  rig.Connect();
  ASSERT_EQ(rig.link->Kind(), LinkKind::Serial);
  rig.core->ChoosePort("USB: Depth counter {DEPC0042} ");
  rig.Tick();
  // The rig sets the kind when it makes a link and then points at the new one, so the changed kind
  // shows that a second link was made.
  EXPECT_EQ(rig.link->Kind(), LinkKind::Usb);
  EXPECT_EQ(rig.link->OpenedPort()->Name(), "Depth counter");
  EXPECT_EQ(rig.link->OpenedPort()->Serial(), "DEPC0042");
  const std::string text = ReadText(dir.path() / "Tessaly" / "TPX" / "1.4.reg");
  EXPECT_NE(text.find("\"LinkType\"=dword:00000001"), std::string::npos) << text;
  EXPECT_NE(text.find("\"LinkName\"=\"Depth counter\""), std::string::npos);
  EXPECT_NE(text.find("\"LinkInfo\"=\"DEPC0042\""), std::string::npos);
}

TEST(RecorderSettings, FontRecordRoundTrips) {
  FontRecord f;
  f.charset = 204;
  f.colour = 0x0000FF;
  f.pitch = 2;
  f.size = 33;
  f.style = FontRecord::kBold | FontRecord::kItalic;
  f.face = std::string(70, 'F');  // more than the record holds
  const auto bytes = f.Encode();
  ASSERT_EQ(bytes.size(), 84u);
  EXPECT_EQ(bytes[83], 0) << "the face name is always terminated";
  const auto back = FontRecord::Decode(std::vector<uint8_t>(bytes.begin(), bytes.end()));
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->charset, 204);
  EXPECT_EQ(back->colour, 0xFF);
  EXPECT_EQ(back->size, 33);
  EXPECT_EQ(back->style, 3);
  // Of the 70 characters 63 remain, which leaves the last byte for the terminator.
  EXPECT_EQ(back->face, std::string(63, 'F'));
  // A record of any other length is not a font record.
  EXPECT_FALSE(FontRecord::Decode(std::vector<uint8_t>(83, 0)).has_value());
  // One byte too many is refused just like one too few.
  std::vector<uint8_t> longer(bytes.begin(), bytes.end());
  longer.push_back(0);
  EXPECT_FALSE(FontRecord::Decode(longer).has_value());

  test::TempDir dir;
  auto reg = CreateFileRegistryStore(dir.path());
  RecorderSettingsStore store(*reg);
  f.face = "Comic Sans MS";
  store.StoreFont(f);
  RecorderSettings s;
  s.x = 1;
  s.y = 2;
  s.w = 300;
  s.h = 200;
  // Font and placement are stored by separate calls, and the load below must find both, so the
  // second call may not wipe what the first stored.
  store.StorePlacement(s);
  auto again = CreateFileRegistryStore(dir.path());
  const RecorderSettings loaded = RecorderSettingsStore(*again).Load();
  ASSERT_TRUE(loaded.font.has_value());
  EXPECT_EQ(loaded.font->face, "Comic Sans MS");
  EXPECT_EQ(loaded.w, 300);
  EXPECT_EQ(loaded.h, 200);
}

}  // namespace
}  // namespace qv
