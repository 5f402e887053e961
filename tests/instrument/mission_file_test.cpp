// Mission files: each line built as the editor builds the same entries, the
// first bad line reported with its number, and a saved list read back to the
// same bytes.
#include "instrument/mission_file.h"

#include <gtest/gtest.h>

#include "instrument/record_fixtures.h"
#include "support/scripted_services.h"

namespace qv {
namespace {

using test::ThirdModelTool;

// Joins the raw records as the instrument would receive them, so two lists are compared by what is
// sent, not field by field. The 32-byte buffer holds the longer record form, and only the n bytes
// actually written are appended.
std::vector<uint8_t> Bytes(const std::vector<InstructionRecord>& list, const InstrumentId& id) {
  std::vector<uint8_t> out;
  for (const InstructionRecord& r : list) {
    std::array<uint8_t, 32> raw{};
    const size_t n = EncodeInstruction(r, raw, id);
    out.insert(out.end(), raw.begin(), raw.begin() + static_cast<long>(n));
  }
  return out;
}

// Gives the reference record: the entries pass through ApplyEditor with the layout made for the
// same instrument. The check is an EXPECT because ASSERT cannot be used in a function that returns
// a value; a refused entry therefore fails the test but still returns a record.
InstructionRecord Edited(const EditorEntries& e, const InstrumentId& id) {
  const EditorOutcome o = ApplyEditor(e, id, MakeEditorLayout(id));
  EXPECT_EQ(o.kind, EditorOutcome::Accepted) << o.message.text;
  return o.record;
}

// The text deliberately varies its form: a comment, an empty line, leading spaces, missing spaces
// around semicolons, a CRLF ending and an empty VALUE. None of this may change the resulting
// bytes.
TEST(MissionFileTest, LinesGiveTheBytesOfTheEditorFilledAlike) {
  // Set 0x1003 has bits 0, 1 and 12, which the lines need for P, T and NOISE. The fast gauge mode
  // matters for P=1/2; the instrument of the bad-line test, made without that mode, refuses the
  // same interval.
  const InstrumentId id = ThirdModelTool(5, 0x1003, kMemoryFastGauge, 1);
  const std::string text =
      "quorvel-plan 1\n"
      "# MODE; UNTIL; VALUE; CHANNELS\n"
      "\n"
      "measure; time; 10 min; P=1, T=2\n"
      "  wait ;time;1d 2h 0m 30s\r\n"
      "measure; upper-pressure; 5; P=1\n"
      "wait; lower-temperature; 50; check=30\n"
      "measure; memory-full; ; P=1/2, NOISE=1/4\n";
  const MissionLoad load = ReadMissionText(text, id);
  ASSERT_TRUE(load.ok) << load.error;

  // One set of entries per line, in the order of the text. The entries are reset to their defaults
  // in between, so a channel ticked for one line cannot leak into the next.
  std::vector<InstructionRecord> expected;
  EditorEntries e;
  e.page = EditorPage::Measure;
  e.workMode = "в течение заданного времени";
  e.NumPEd = "10";
  e.TimeUnitCb = editor::kMinutes;
  e.ManICb = "1";
  e.TermCb = true;
  e.TermIEd = "2";
  expected.push_back(Edited(e, id));
  e = EditorEntries{};
  e.page = EditorPage::Wait;
  e.waitMode = "в течение заданного времени";
  e.VODayEd = "1";
  e.VOHourEd = "2";
  e.VOSecondEd = "30";
  expected.push_back(Edited(e, id));
  // No page is set here, so this entry and the last one rely on the measuring page being the
  // default.
  e = EditorEntries{};
  e.workMode = "до верхнего порога давления";
  e.PorogEd = "5";
  e.ManICb = "1";
  expected.push_back(Edited(e, id));
  e = EditorEntries{};
  e.page = EditorPage::Wait;
  e.waitMode = "нижнего порога температуры";
  e.WaitPorogEd = "50";
  e.CheckPEd = "30";
  expected.push_back(Edited(e, id));
  e = EditorEntries{};
  e.workMode = "до заполнения памяти";
  e.ManICb = "1/2";
  e.NoiseCb = true;
  e.NoiseICb = editor::kNoiseQuarter;
  expected.push_back(Edited(e, id));

  EXPECT_EQ(Bytes(load.list, id), Bytes(expected, id));
  // 1d 2h 30s is 93630 s. Half of that is too big for the value, so the multiplier is 8: 93630 / 8
  // rounds down to 11703, and 11703 * 8 = 93624.
  EXPECT_EQ(load.list[1].value * load.list[1].period, 93624) << "1d 2h 30s rounded down to a multiple of 8 s";
  // 0xFD is the stored form of NOISE=1/4.
  EXPECT_EQ(load.list[4].param13, 0xFD);
}

// Both the explicit ring condition and a plain timed line must load on a ring instrument, and both
// end up with flags 0.
TEST(MissionFileTest, RingLinesOnARingInstrument) {
  const InstrumentId ring = ThirdModelTool(6, 0x0003, kMemoryRing);
  const MissionLoad load =
      ReadMissionText("quorvel-plan 1\nmeasure; ring; ; P=5, T=5\nmeasure; time; 1 h; P=5\n", ring);
  ASSERT_TRUE(load.ok) << load.error;
  ASSERT_EQ(load.list.size(), 2u);
  EXPECT_EQ(load.list[0].flags, 0);
  EXPECT_EQ(load.list[0].params[0], 5);
  EXPECT_EQ(load.list[1].flags, 0) << "a ring memory measures endlessly whatever the line asks";
  // The records no longer tell the two lines apart, so askedRing keeps, line by line, whether the
  // text itself named the ring.
  EXPECT_EQ(load.askedRing, (std::vector<bool>{true, false}));
}

// The bad line stands third, after the heading and a good instruction and before another good one.
// The empty list at the end proves that the good line already read is dropped too.
TEST(MissionFileTest, TheFirstBadLineIsReportedAndNothingLoads) {
  const InstrumentId id = ThirdModelTool(5, 0x0003);
  struct Case {
    const char* line;
    std::string error;
  };
  // Some refusals come from the reader itself, others are messages of the builder or editor with
  // the line number put in front, such as the 254 s limit. One day at P=1 needs 86400 points, more
  // than the two-byte value can hold; doubling the interval gives 43200, which fits. A wait of 367
  // days is refused here although BuildInstruction alone accepts up to 732 days.
  const Case cases[] = {
      {"measure; time; 10 min", "Строка 3: не задан интервал манометра (P=...)"},
      {"measure; time; 10 min; P=1, X=3", "Строка 3: неизвестный канал «X»"},
      {"measure; time; 10 min; P=1, GK", "Строка 3: канал GK не поддерживается этим прибором"},
      {"measure; time; 10 min; P=1, T", "Строка 3: для канала T нужен интервал (T=...)"},
      {"measure; time; 10 weeks; P=1", "Строка 3: неизвестная единица времени «weeks» (s, min, h, d)"},
      {"measure; time; 10 min; P=1, T=300",
       "Строка 3: Интервал измерения по каналу термометра не может превышать 254 секунд"},
      {"measure; time; 1 d; P=1",
       "Строка 3: Чтобы прибор мог измерять в течение заданного времени, надо увеличить интервал регистрации "
       "канала манометра в 2 раза"},
      {"measure; upper-pressure; five; P=1", "Строка 3: Неправильно задано значение порога!"},
      {"wait; time; 367d", "Строка 3: Период ожидания не должен превышать 1 года"},
      {"wait; time; 1 week", "Строка 3: неверно задано время ожидания «1 week» (например 1d 2h 0m 30s)"},
      {"wait; memory-full; ", "Строка 3: условие memory-full допустимо только для измерения"},
      {"wait; upper-pressure; 5; P=1", "Строка 3: для ожидания порога задаётся только check=секунды"},
      {"measure; ring; ; P=5", "Строка 3: прибор не работает с памятью по кольцу"},
      {"measure; sometime; 5; P=1", "Строка 3: неизвестное условие «sometime»"},
      {"sleep; time; 1h", "Строка 3: неизвестный режим «sleep» (measure или wait)"},
      {"measure; memory-full; 5; P=1", "Строка 3: для условия memory-full значение не задаётся"},
      {"measure; time", "Строка 3: ожидается MODE; UNTIL; VALUE; CHANNELS"},
      {"measure; time; 1 h; P=1, P=2", "Строка 3: канал P указан дважды"},
      {"measure; memory-full; ; P=1/2", "Строка 3: Измерения с таким интервалом не могут выполняться в этом приборе"},
  };
  for (const Case& c : cases) {
    // Names the offending text in a failure, since the loop makes all cases fail at the same
    // place.
    SCOPED_TRACE(c.line);
    const MissionLoad load =
        ReadMissionText(std::string("quorvel-plan 1\nmeasure; time; 1 h; P=1\n") + c.line + "\nwait; time; 1h\n", id);
    EXPECT_FALSE(load.ok);
    EXPECT_EQ(load.line, 3);
    EXPECT_EQ(load.error, c.error);
    EXPECT_TRUE(load.list.empty());
  }

  // The file itself.
  EXPECT_EQ(ReadMissionText("measure; time; 1 h; P=1\n", id).error,
            "Строка 1: файл не является списком инструкций (первая строка: quorvel-plan 1)");
  // Comment lines may precede the heading, so a file with nothing else lacks a heading as a whole
  // and the message carries no line number.
  EXPECT_EQ(ReadMissionText("# nothing\n", id).error, "В файле нет списка инструкций (нет строки quorvel-plan 1)");
  EXPECT_EQ(ReadMissionText("quorvel-plan 2\n", id).error, "Строка 1: версия «2» формата списка не поддерживается");
  std::string full = "quorvel-plan 1\n";
  for (int i = 0; i <= id.instructionSlots; ++i) full += "wait; time; 1h\n";
  EXPECT_EQ(ReadMissionText(full, id).error, "Строка 16: прибор принимает не более 14 инструкций");

  // Without a gauge the waiting thresholds are not offered, and no P is needed.
  const InstrumentId noGauge = ThirdModelTool(5, 0x0002);
  EXPECT_EQ(ReadMissionText("quorvel-plan 1\nwait; upper-pressure; 5\n", noGauge).error,
            "Строка 2: ожидание upper-pressure не поддерживается этим прибором");
  // Without a gauge in the set, the interval of another channel is enough for a timed measurement.
  EXPECT_TRUE(ReadMissionText("quorvel-plan 1\nmeasure; time; 2 h; T=10\n", noGauge).ok);
}

// Set 0x601F covers the seven channels named in the text. The lines are already in the writer's
// own form, and the wait of 172824 s is exactly 8 * 21603, so no rounding can alter it when it is
// written back.
TEST(MissionFileTest, ASavedListReadsBackToTheSameBytes) {
  const InstrumentId id = ThirdModelTool(5, 0x601F, kMemoryFastGauge, 2);
  const std::string text =
      "quorvel-plan 1\n"
      "measure; time; 3 h; P=5, T=10, RIST=20, LM\n"
      "wait; time; 2d 0h 0m 24s\n"
      "measure; lower-temperature; 90; P=1/4, STI=3, GK\n"
      "wait; upper-pressure; 12; check=15\n"
      "measure; memory-full; ; P=2, VLAG=7\n";
  const MissionLoad first = ReadMissionText(text, id);
  ASSERT_TRUE(first.ok) << first.error;
  const std::string saved = WriteMissionText(first.list, id);
  // The heading with its line break is 15 characters long. The writer puts a column comment after
  // it, and the remainder must match the source text exactly.
  EXPECT_EQ(saved, std::string("quorvel-plan 1\n# MODE; UNTIL; VALUE; CHANNELS\n") + text.substr(15));

  test::TempDir dir;
  // The Cyrillic name also checks that writing and reading treat a non-ASCII path alike.
  const std::string path = dir.file("список.plan");
  std::string error;
  ASSERT_TRUE(WriteMissionFile(path, saved, &error)) << error;
  const MissionLoad again = ReadMissionFile(path, id);
  ASSERT_TRUE(again.ok) << again.error;
  EXPECT_EQ(Bytes(again.list, id), Bytes(first.list, id));

  const MissionLoad missing = ReadMissionFile(dir.file("нет.plan"), id);
  EXPECT_FALSE(missing.ok);
  // rfind with position 0 tests for a prefix; what follows the line break is left unchecked.
  EXPECT_EQ(missing.error.rfind("Не удалось прочитать файл " + dir.file("нет.plan") + "\n", 0), 0u) << missing.error;
  // The subdirectory does not exist, so the file cannot be created and the error text must be
  // filled in.
  EXPECT_FALSE(WriteMissionFile(dir.file("нет/x.plan"), saved, &error));
  EXPECT_EQ(error.rfind("Не удалось записать файл ", 0), 0u);
}

}  // namespace
}  // namespace qv
