/*
 * Checks the recording of depth to numbered files, from naming them to reading them back. The
 * first tests take the helpers alone: a chosen name becomes a base and a number, a depth becomes a
 * 32-bit word, a start time becomes the header. The others drive the recorder core through
 * SeriesRig, where choosing a name opens a file and a tick may add a record, then compare file
 * sizes, messages, display states and records. The sizes follow from a header of 136 bytes and
 * records of 8. Several tests load the result with TDepthLog, so the written format has to stay
 * readable there.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "common/binary.h"
#include "common/last_error.h"
#include "depth/depth_log.h"
#include "recorder/mervik_file.h"
#include "recorder_rig.h"
#include "support/fixtures.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

// The system's code for writing to a directory.
#ifdef _WIN32
constexpr uint32_t kIsDirectory = 5;  // ERROR_ACCESS_DENIED
#else
constexpr uint32_t kIsDirectory = EISDIR;
#endif
using test::TempDir;
using test::TickRig;

TEST(SeriesName, SplitsIntoBaseAndNumber) {
  // The name is cut at ".log" and what follows is dropped. The last dotted part of the file name
  // then comes off as the number, even if it is not one: run.2.b.log loses b, gets number 0 and
  // keeps the base run.2. Dots in directories do not count, after either kind of slash. Without
  // ".log" the whole name is the base.
  struct Case {
    const char* chosen;
    const char* base;
    int32_t number;
    const char* file;
  } cases[] = {
      {"well.log", "well", 0, "well.0.log"},
      {"well.7.log", "well", 7, "well.7.log"},
      {"D:\\runs\\well.log", "D:\\runs\\well", 0, "D:\\runs\\well.0.log"},
      {"D:\\runs\\well.7.log", "D:\\runs\\well", 7, "D:\\runs\\well.7.log"},
      {"C:\\a.b\\well.log", "C:\\a.b\\well", 0, "C:\\a.b\\well.0.log"},
      {"/data/a.b/well.log", "/data/a.b/well", 0, "/data/a.b/well.0.log"},
      {"well", "well", 0, "well.0.log"},
      {"notes.txt", "notes.txt", 0, "notes.txt.0.log"},
      {"well.abc.log", "well", 0, "well.0.log"},
      {"well.12.log.bak", "well", 12, "well.12.log"},
      {"well.LOG", "well.LOG", 0, "well.LOG.0.log"},  // ".log" in exact case only
      {"run.2.b.log", "run.2", 0, "run.2.0.log"},
  };
  for (const auto& c : cases) {
    const SeriesName s = ParseSeriesName(c.chosen);
    EXPECT_EQ(s.base, c.base) << c.chosen;
    EXPECT_EQ(s.number, c.number) << c.chosen;
    MervikFile f;
    // MervikFile splits the name the same way and puts the number back in, so choosing well.log
    // records into well.0.log.
    f.SetName(c.chosen);
    EXPECT_EQ(f.CurrentName(), c.file) << c.chosen;
  }
}

TEST(SeriesName, NumbersAreWholeIntegersOrZero) {
  // The whole text has to be a number that fits 32 bits; a blank in front or a letter behind
  // spoils it. Too large a value gives 0, not the nearest limit as TruncToI32 does.
  struct Case {
    const char* text;
    int32_t value;
  } cases[] = {{"7", 7}, {"-3", -3}, {"+4", 4}, {"", 0}, {"7x", 0}, {" 7", 0}, {"2147483647", 2147483647},
               {"2147483648", 0}, {"-2147483648", -2147483647 - 1}, {"99999999999999999999", 0}};
  for (const auto& c : cases) EXPECT_EQ(IntegerOrZero(c.text), c.value) << c.text;
}

TEST(DepthWord, RoundsToWholeCentimetresWithSignAndEventBits) {
  // Bit 27 is the sign, bit 31 the event, and the magnitude is capped at 0x03FFFFFF. The half in
  // 1234.5 goes up to 1235. The sign follows the rounded value, so -0.4 gives a plain 0 and not a
  // negative zero.
  struct Case {
    double depth;
    bool event;
    uint32_t word;
  } cases[] = {
      {-5, false, (1u << 27) | 5},
      {1234.6, false, 1235},
      {1234.4, false, 1234},
      {1234.5, true, (1u << 31) | 1235},
      {0, false, 0},
      {-0.4, false, 0},
      {1e12, false, 0x03FFFFFF},
  };
  for (const auto& c : cases) EXPECT_EQ(EncodeDepthWord(c.depth, c.event), c.word) << c.depth;
}

TEST(DepthHeader, CarriesSignatureVersionStartAndFreeText) {
  CivilTime t;
  t.year = 2024;
  t.month = 3;
  t.day = 9;
  t.hour = 14;
  t.minute = 5;
  t.second = 7;
  t.ms = 890;
  const auto h = EncodeRecorderHeader(t);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(h.data()), 42), "Depth RegFile. Copyright (C) Tarsand K.L. ");
  // The text ends at a zero byte, which strlen depends on; the rest of the field up to byte 60 is
  // zero too.
  EXPECT_EQ(std::strlen(reinterpret_cast<const char*>(h.data())), 51u);
  for (size_t i = 51; i < 60; ++i) EXPECT_EQ(h[i], 0) << i;
  EXPECT_EQ(GetI16(&h[60]), 2);
  EXPECT_EQ(GetI16(&h[62]), 4);
  // The fields are not in reading order: day before month, minute before hour, hundredths before
  // seconds. The values set above differ from one another, so two swapped fields would show. 890
  // ms are stored as 89 hundredths.
  EXPECT_EQ(GetU16(&h[64]), 2024);
  EXPECT_EQ(h[66], 9);
  EXPECT_EQ(h[67], 3);
  EXPECT_EQ(h[68], 5);
  EXPECT_EQ(h[69], 14);
  EXPECT_EQ(h[70], 89);
  EXPECT_EQ(h[71], 7);
  for (size_t i = 72; i < 132; ++i) EXPECT_EQ(h[i], 0x40) << i;
  EXPECT_EQ(GetI32(&h[132]), -1);
  // 72 bytes reach just past the seconds at offset 71. The check needs that much and refuses one
  // byte less.
  EXPECT_TRUE(IsRecorderDepthFile(h.data(), 72));
  EXPECT_FALSE(IsRecorderDepthFile(h.data(), 71));
}

// A valid recorder file with n records at `path`.
void WriteDepthFile(const std::string& path, int records) {
  const auto h = EncodeRecorderHeader(FromFileTimeMs(ToFileTimeMs(CivilTime{2024, 1, 1})));
  std::vector<uint8_t> bytes(h.begin(), h.end());
  for (int i = 0; i < records; ++i) {
    uint8_t r[8];
    // The depth word comes first, the time second: record 2 holds 102 and 2000. A small positive
    // depth sets neither the sign nor the event bit, so the plain number is already a valid word.
    PutU32(r, static_cast<uint32_t>(100 + i));
    PutI32(r + 4, i * 1000);
    bytes.insert(bytes.end(), r, r + 8);
  }
  test::WriteFileBytes(path, bytes);
}

using test::SeriesRig;

TEST(DepthSeries, ANewNameStartsAtNumberZeroAndTheNextFileFollows) {
  SeriesRig s;
  s.Choose("well.log");
  ASSERT_TRUE(s.rig.core->Recording());
  EXPECT_TRUE(s.rig.display.recording);
  const auto& req = s.rig.svc.dialogs.requests.at(0);
  EXPECT_EQ(req.title, "Выберите файл для регистрации глубины");
  EXPECT_EQ(req.filter, "Файл глубины (*.log)|*.log|Все файлы (*.*)|*.*");
  EXPECT_EQ(req.defaultExt, "log");
  EXPECT_TRUE(req.options & kPathMustExist);
  for (int i = 0; i < 5; ++i) s.Tick();
  EXPECT_EQ(s.rig.display.LastStatus().text, "Регистрация ведется в файл " + s.Path("well.0.log"));
  EXPECT_EQ(s.rig.display.LastStatus().colour, StatusColour::Green);
  EXPECT_TRUE(s.rig.display.nextEnabled);
  // The size is read while this file is still being recorded, so records have to reach the disk
  // tick by tick and not just at closing: 136 + 5 x 8 = 176.
  EXPECT_EQ(fs::file_size(s.Path("well.0.log")), 136u + 5 * 8);

  s.rig.core->NextFile();
  ASSERT_TRUE(s.rig.core->Recording());
  for (int i = 0; i < 3; ++i) s.Tick();
  EXPECT_EQ(fs::file_size(s.Path("well.0.log")), 136u + 5 * 8) << "the first file is closed";
  // The second file starts with a header of its own: 136 + 3 x 8 = 160.
  EXPECT_EQ(fs::file_size(s.Path("well.1.log")), 136u + 3 * 8);
  EXPECT_TRUE(s.rig.svc.notifier.messages().empty());

  s.rig.core->StopRecording();
  EXPECT_FALSE(s.rig.display.recording);
  EXPECT_FALSE(s.rig.display.nextEnabled);
  EXPECT_EQ(s.rig.display.LastStatus().text, "Регистрация в файл не ведется");
  // The series survives a stop: the next file can still be started.
  s.rig.core->NextFile();
  EXPECT_TRUE(s.rig.core->Recording());
  EXPECT_EQ(s.rig.core->File().CurrentName(), s.Path("well.2.log"));
}

TEST(DepthSeries, AnExistingSeriesIsContinuedAfterItsLastFile) {
  struct Case {
    MsgAnswer answer;
    bool recording;
    const char* current;
  } cases[] = {{MsgAnswer::Yes, true, "well.6.log"}, {MsgAnswer::No, false, nullptr}};
  for (const auto& c : cases) {
    SeriesRig s;
    // This has to be a real depth file for the question to come; the next test shows that other
    // content is overwritten unasked. The remaining names just settle the number: 3, 5 and 0
    // count, 9 is a directory and other.8 belongs to another base, so recording goes on at 5 + 1 =
    // 6.
    WriteDepthFile(s.Path("well.3.log"), 4);
    test::WriteFileBytes(s.Path("well.5.log"), {1, 2, 3});  // any file of the base counts
    test::WriteFileBytes(s.Path("well.x.log"), {1});        // number 0
    fs::create_directory(s.Path("well.9.log"));             // a directory does not
    test::WriteFileBytes(s.Path("other.8.log"), {1});
    const auto before = test::ReadFileBytes(s.Path("well.3.log"));
    s.rig.svc.notifier.Answer(c.answer);
    s.Choose("well.3.log");
    const auto shown = s.rig.svc.notifier.messages();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].request.caption, "Файл существует");
    EXPECT_EQ(shown[0].request.text, "Серия файлов для " + s.Path("well.3.log") +
                                         " уже существует. Продолжить запись cерии файлов ?");
    EXPECT_EQ(shown[0].request.buttons, MsgButtons::YesNo);
    EXPECT_EQ(s.rig.core->Recording(), c.recording);
    if (c.current) {
      EXPECT_EQ(s.rig.core->File().CurrentName(), s.Path(c.current));
      s.Tick();
      EXPECT_EQ(fs::file_size(s.Path(c.current)), 136u + 8);
    } else {
      EXPECT_FALSE(s.rig.core->File().IsOpen());
    }
    EXPECT_EQ(test::ReadFileBytes(s.Path("well.3.log")), before) << "the existing file is left alone";
  }
}

TEST(DepthSeries, FilesThatAreNotDepthFilesAreNotAskedAbout) {
  SeriesRig s;
  test::WriteFileBytes(s.Path("notes.txt"), {'h', 'i'});
  // The name has no ".log", so all of it becomes the base and the recording goes into a new file
  // beside the text file.
  s.Choose("notes.txt");
  ASSERT_TRUE(s.rig.core->Recording());
  s.Tick();
  EXPECT_EQ(test::ReadFileBytes(s.Path("notes.txt")), (std::vector<uint8_t>{'h', 'i'}));
  EXPECT_EQ(fs::file_size(s.Path("notes.txt.0.log")), 136u + 8);
  s.rig.core->StopRecording();

  // A text file under the first number is overwritten without a question.
  std::string text(500, 'x');
  test::WriteFileBytes(s.Path("run.0.log"), std::vector<uint8_t>(text.begin(), text.end()));
  s.Choose("run.log");
  ASSERT_TRUE(s.rig.core->Recording());
  s.Tick();
  EXPECT_TRUE(s.rig.svc.notifier.messages().empty());
  const auto bytes = test::ReadFileBytes(s.Path("run.0.log"));
  // 144 bytes where 500 were: the old content is cut off, not merely written over at its start.
  ASSERT_EQ(bytes.size(), 136u + 8);
  EXPECT_TRUE(IsRecorderDepthFile(bytes.data(), bytes.size()));
}

TEST(DepthSeries, ACancelledDialogOnlyBeeps) {
  SeriesRig s;
  s.rig.svc.dialogs.NextCancel();
  s.rig.core->RecordTo();
  EXPECT_FALSE(s.rig.core->Recording());
  EXPECT_EQ(s.rig.svc.notifier.beeps(), std::vector<BeepKind>{BeepKind::Error});
  EXPECT_TRUE(s.rig.svc.notifier.messages().empty());
}

TEST(DepthSeries, OpenFailuresAreReportedWithTheSystemText) {
  SeriesRig s;
  s.Choose("missing/well.log");
  EXPECT_FALSE(s.rig.core->Recording());
  // A name that could not be opened is not kept as the chosen one.
  EXPECT_TRUE(s.rig.core->ChosenName().empty());
  ASSERT_EQ(s.rig.svc.notifier.messages().size(), 1u);
  EXPECT_EQ(s.rig.svc.notifier.messages()[0].request.caption, "Ошибка");
  EXPECT_EQ(s.rig.svc.notifier.messages()[0].request.text,
            "Не удалось открыть для записи файл '" + s.Path("missing/well.log") + "' !\n" + SystemErrorText(test::kNoSuchDirectory));

  // The next number is a directory: the next file cannot be opened.
  s.rig.svc.notifier.Clear();
  s.Choose("well.log");
  ASSERT_TRUE(s.rig.core->Recording());
  fs::create_directory(s.Path("well.1.log"));
  // A failure here ends the recording altogether; the core does not fall back to well.0.log. The
  // message is also worded differently from the one for a newly chosen name.
  s.rig.core->NextFile();
  EXPECT_FALSE(s.rig.core->Recording());
  ASSERT_EQ(s.rig.svc.notifier.messages().size(), 1u);
  EXPECT_EQ(s.rig.svc.notifier.messages()[0].request.text,
            "Не удалось открыть файл '" + s.Path("well.1.log") + "' для записи из-за ошибки:\n" +
                SystemErrorText(kIsDirectory));
}

TEST(DepthSeries, TheNextFileNeverOverwritesAnEarlierRecording) {
  SeriesRig s;
  s.Choose("well.log");
  // These files appear after Choose, when the series is already open at 0. NextFile therefore has
  // to look at the disk again: 1 and 2 are taken, so it moves on to 3. A directory under the next
  // number is not passed over in this way but makes the opening fail, as the test before shows.
  WriteDepthFile(s.Path("well.1.log"), 3);
  WriteDepthFile(s.Path("well.2.log"), 3);
  const auto kept = test::ReadFileBytes(s.Path("well.1.log"));
  s.rig.core->NextFile();
  ASSERT_TRUE(s.rig.core->Recording());
  EXPECT_EQ(s.rig.core->File().CurrentName(), s.Path("well.3.log"));
  s.Tick();
  EXPECT_EQ(test::ReadFileBytes(s.Path("well.1.log")), kept);
}

TEST(DepthSeries, TheRecordButtonAndClosingTheWindow) {
  SeriesRig s;
  s.rig.svc.dialogs.NextFile(s.Path("button.log"));
  s.rig.core->RecordButton();
  ASSERT_TRUE(s.rig.core->Recording());
  s.rig.core->SetMinimised(true);
  s.Tick();
  // Minimised, the window shows the depth in its title. The count is in centimetres, so 1 after
  // the first tick reads 0.01 m.
  EXPECT_EQ(s.rig.display.title, "Глубина: 0.01 м - региcтрация");

  // Declining the close question keeps the program running and recording.
  s.rig.svc.notifier.Answer(MsgAnswer::No);
  EXPECT_FALSE(s.rig.core->ConfirmClose("Регистратор глубины"));
  ASSERT_EQ(s.rig.svc.notifier.messages().size(), 1u);
  EXPECT_EQ(s.rig.svc.notifier.messages()[0].request.caption, "Внимание!");
  EXPECT_EQ(s.rig.svc.notifier.messages()[0].request.text,
            "Вы действительно хотите выйти из программы 'Регистратор глубины'");
  EXPECT_TRUE(s.rig.core->Recording());
  s.Tick();
  EXPECT_FALSE(s.rig.core->Worker().Ended());

  s.rig.svc.notifier.Answer(MsgAnswer::Yes);
  EXPECT_TRUE(s.rig.core->ConfirmClose("Регистратор глубины"));
  EXPECT_FALSE(s.rig.core->Recording());
  // ConfirmClose leaves the command for the worker, which acts on it in its next Step, taken here
  // by the test.
  EXPECT_FALSE(s.rig.core->Worker().Step(0)) << "the worker ends on the close command";
  TDepthLog log;
  test::ScriptedNotifier n;
  ASSERT_TRUE(log.LoadFromFile(s.Path("button.0.log"), n));
  // One tick ran before the question and one after the No; both records are in the file.
  EXPECT_EQ(log.count(), 2);
}

TEST(DepthRecords, AStillCounterWritesOneRecordEveryTwoSecondsAndOneAtEachEvent) {
  SeriesRig s;
  s.Choose("still.log");
  s.Tick(0);  // the header
  const size_t afterHeader = s.rig.display.records.size();
  // 14 ticks of 150 ms are the first to pass 2000 ms.
  for (int i = 0; i < 13; ++i) s.Tick(0);
  // 13 x 150 = 1950 ms is still short of 2000; the next tick makes it 2100.
  EXPECT_EQ(s.rig.display.records.size(), afterHeader);
  s.Tick(0);
  EXPECT_EQ(s.rig.display.records.size(), afterHeader + 1);
  // 28 ticks are two more rounds of 14, hence two more records.
  for (int i = 0; i < 28; ++i) s.Tick(0);
  EXPECT_EQ(s.rig.display.records.size(), afterHeader + 3);
  // A status event writes a record at once, with bit 31.
  s.Tick(0, 2);
  ASSERT_EQ(s.rig.display.records.size(), afterHeader + 4);
  EXPECT_TRUE(s.rig.display.records.back().depthWord & (1u << 31));
  // Moving: a record on every tick whose count changed.
  for (int i = 0; i < 5; ++i) s.Tick(3);
  // 4 + 5 = 9: while the count moves, the two-second wait does not hold records back.
  EXPECT_EQ(s.rig.display.records.size(), afterHeader + 9);
}

TEST(DepthRecords, TheFileLoadsWithTheWorkstationsDepthLog) {
  SeriesRig s;
  s.Choose("load.log");
  // With a count of -10 the header tick already writes a record, which it does not do at a count
  // of 0. The negative depth also puts the sign bit to use when the file is loaded.
  s.count = -10;
  s.Tick(0);  // header written at counter time 115, count -10
  ASSERT_EQ(s.rig.core->FileStartCounterTime(), 115);
  std::vector<int32_t> depths;
  // Twenty steps of 7 climb from -10 to 130, then twenty of -3 fall to 70. The maximum thus lies
  // inside the file and at neither end.
  for (int i = 0; i < 40; ++i) {
    s.Tick(i < 20 ? 7 : -3);
    depths.push_back(s.count);
  }
  s.rig.core->StopRecording();

  const auto& written = s.rig.display.records;
  ASSERT_EQ(written.size(), 41u);
  EXPECT_EQ(written[0].timeWord, 0) << "the first record: counter time elapsed since the header x 10";
  // One tick is 15 hundredths of counter time: (130 - 115) x 10 = 150.
  EXPECT_EQ(written[1].timeWord, 150);

  TDepthLog log;
  test::ScriptedNotifier n;
  ASSERT_TRUE(log.LoadFromFile(s.Path("load.0.log"), n));
  ASSERT_EQ(log.count(), 41);
  EXPECT_EQ(log.version(), 24);
  EXPECT_EQ(log.records()[0].DepthCm(), -10);
  for (int i = 0; i < 40; ++i) {
    EXPECT_EQ(log.records()[i + 1].DepthCm(), depths[i]) << i;
    EXPECT_EQ(log.records()[i + 1].timeWord, (i + 1) * 150) << i;
  }
  EXPECT_EQ(log.maxDepth(), -10 + 20 * 7);
}

TEST(DepthRecords, APortThatGoesAndComesBackContinuesTheSameFile) {
  SeriesRig s;
  s.Choose("cable.log");
  for (int i = 0; i < 5; ++i) s.Tick(4);
  const size_t before = s.rig.display.records.size();
  ASSERT_GT(before, 0u);
  // The cable is pulled out: the read fails, the line has gone.
  s.rig.link->reads.push_back({{}, true, CE_IOE});
  // Applies to links made from here on, so attempts to reopen the port fail until prepare is
  // cleared.
  s.rig.prepare = [](test::ScriptedLink& l) { l.failOpen = true; };
  // The rig's own Tick passes time without a counter frame, whereas s.Tick brings one along.
  for (int i = 0; i < 20; ++i) s.rig.Tick();  // 3 s without a counter
  EXPECT_TRUE(s.rig.core->Recording());
  EXPECT_EQ(s.rig.display.LastStatus().text, "Последовательный порт COM1 не может использоваться программой");
  EXPECT_EQ(s.rig.display.LastStatus().colour, StatusColour::Red);
  EXPECT_EQ(s.rig.display.records.size(), before) << "nothing is written while the port is gone";
  // It is plugged in again. The first usable tick comes more than 2 s after
  // the last record, before the counter's next frame: the record written
  // there still holds the last depth and time, never depth 0.
  s.rig.prepare = nullptr;
  s.rig.Tick();
  s.rig.Tick();
  ASSERT_TRUE(s.rig.core->Recording());
  for (int i = 0; i < 5; ++i) s.Tick(4);
  s.rig.core->StopRecording();
  // StopRecording added the last status, so the one before it is what the display showed once
  // recording had resumed.
  EXPECT_EQ(s.rig.display.statuses[s.rig.display.statuses.size() - 2].text,
            "Регистрация ведется в файл " + s.Path("cable.0.log"));
  EXPECT_FALSE(std::filesystem::exists(s.Path("cable.1.log")));

  TDepthLog log;
  test::ScriptedNotifier n;
  ASSERT_TRUE(log.LoadFromFile(s.Path("cable.0.log"), n));
  ASSERT_EQ(static_cast<size_t>(log.count()), s.rig.display.records.size());
  // Starting at -1 lets a first time word of 0 pass. Equal times are allowed because the record
  // written after reopening repeats the last time.
  int32_t lastTime = -1;
  for (int i = 0; i < log.count(); ++i) {
    const DepthFileRecord& r = log.records()[i];
    EXPECT_GE(r.timeWord, lastTime) << "record " << i;
    EXPECT_GT(r.DepthCm(), 0) << "record " << i;
    lastTime = r.timeWord;
  }
  EXPECT_EQ(log.records()[log.count() - 1].DepthCm(), s.count);
}

TEST(DepthRecords, TheFirstRecordCarriesTheTimeSinceTheHeader) {
  SeriesRig s;
  s.Choose("first.log");
  s.Tick(0);  // header at counter time 115
  s.Tick(0);
  s.Tick(0);
  s.Tick(5);  // the first record, 0.45 s after the header
  // At a count of 0 the header tick and the two after it write nothing. The change to 5 comes at
  // counter time 115 + 3 x 15 = 160, and (160 - 115) x 10 = 450.
  ASSERT_EQ(s.rig.display.records.size(), 1u);
  EXPECT_EQ(s.rig.display.records[0].timeWord, 450);
}

TEST(DepthRecords, BackwardTimeTwiceEndsTheTickAndTheThirdStopsRecording) {
  SeriesRig s;
  s.Choose("glitch.log");
  // Count 490 at counter time 985, then 500 at 1000: two records, and 1000 becomes the time that
  // later frames are measured against.
  s.rig.Frame(490, 985, 0, false, 450, 500, 550);
  s.rig.Tick();
  s.rig.Frame(500, 1000, 0, false, 450, 500, 550);
  s.rig.Tick();
  EXPECT_EQ(s.rig.display.depth, "5.00 м");
  const size_t written = s.rig.display.records.size();
  ASSERT_EQ(written, 2u);
  for (int i = 0; i < 2; ++i) {
    // 990 lies before 1000. The second frame repeats 990 and still counts as backward, so a
    // refused time does not replace the 1000.
    s.rig.Frame(600 + i, 990, 0, false, 450, 500, 550);
    s.rig.Tick();
    EXPECT_EQ(s.rig.display.depth, "5.00 м") << "the tick ended before the displays";
    EXPECT_EQ(s.rig.core->GlitchCount(), i + 1);
    EXPECT_TRUE(s.rig.core->Recording());
  }
  EXPECT_EQ(s.rig.display.records.size(), written);
  // The third backward time in a row is no longer just skipped: it closes the recording and is
  // reported in yellow.
  s.rig.Frame(700, 990, 0, false, 450, 500, 550);
  s.rig.Tick();
  EXPECT_FALSE(s.rig.core->Recording());
  EXPECT_EQ(s.rig.display.LastStatus().text,
            "Сбой времени в счетчике импульсов глубины. Прекращена регистрация !");
  EXPECT_EQ(s.rig.display.LastStatus().colour, StatusColour::Yellow);
  const auto sounds = s.rig.svc.notifier.sounds();
  EXPECT_NE(std::find(sounds.begin(), sounds.end(), "SystemExclamation"), sounds.end());
  // Not recording, a clock that goes back is simply taken.
  s.rig.Frame(800, 500, 0, false, 450, 500, 550);
  s.rig.Tick();
  // With no recording there is no order of times to keep, so 500 after 1000 becomes the current
  // counter time and the depth display follows the frame.
  EXPECT_EQ(s.rig.core->CounterTime(), 500);
  EXPECT_EQ(s.rig.display.depth, "8.00 м");
  // What was recorded before the failure loads.
  TDepthLog log;
  test::ScriptedNotifier n;
  ASSERT_TRUE(log.LoadFromFile(s.Path("glitch.0.log"), n));
  EXPECT_EQ(log.count(), 2);
  // The refused frames left no trace in the file: its last record is the 500 cm taken at counter
  // time 1000.
  EXPECT_EQ(log.records()[1].DepthCm(), 500);
}

}  // namespace
}  // namespace qv
