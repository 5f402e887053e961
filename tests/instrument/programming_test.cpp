// The programming sequence against the instrument simulator on its memory
// link in virtual time: the bytes that reach the instrument, the captions,
// each step's failure and Escape.
#include "instrument/programming.h"

#include <gtest/gtest.h>

#include <functional>

#include "common/binary.h"
#include "common/filetime.h"
#include "instrument/command_exchange.h"
#include "instrument/instructions.h"
#include "sim/instrument_sim.h"
#include "sim/instrument_sim_link.h"
#include "support/fixtures.h"
#include "support/scripted_services.h"

namespace qv {
namespace {

using sim::FaultKind;

// A fixed starting time for the virtual clock, so that the encoded switch-on time can be predicted
// exactly.
const int64_t kNow = ToFileTimeMs(test::Civil(2025, 3, 14, 9, 26, 53));

// A window that runs the sequence: a fresh simulator link when asked, Escape
// after a number of tests, and the captions it was shown.
class Bench : public ProgrammingHost {
 public:
  // The id is decoded from the simulator's own characteristics, as a real reading would give it.
  // The services are pointed at the bench's pacer, so the sequence and the simulated link advance
  // one clock; since that pointer leads into this object, a bench must stay where it was built.
  explicit Bench(int version) : pacer(kNow), sim(sim::SampleImage(version, 4)) {
    id = DecodeCharacteristics(sim.Image().chars);
    services = svc.services();
    services.pacer = &pacer;
  }
  // Drops the old link before opening a new one on the same simulator, then identifies the
  // instrument over it. A false return is how the sequence learns that no instrument answers, and
  // the identification is the kCmdReadChars that opens the expected command logs.
  bool Reinitialise() override {
    ++reinitialised;
    context.link.reset();
    auto link = std::make_shared<sim::InstrumentSimLink>(sim, pacer);
    if (!link->Open(PortEntry("SIM1", "")) || !link->Configure(38400, 0, 8, 0, 0) || !link->SetReadTimeout(1000))
      return false;
    context.link = link;
    int version = 0;
    return CommandExchange(context, pacer, svc.notifier).ReadIdentification(version) == kResultOk;
  }
  // Answers false for the first escapeAfter calls and true from then on: with 4, the fifth test is
  // the first to see Escape. While escapeAfter is negative the calls aren't counted.
  bool EscapePressed() override { return escapeAfter >= 0 && escapeTests++ >= escapeAfter; }
  void Caption(const std::string& text) override { captions.push_back(text); }

  // One instruction of each kind: timed measurement, wait, pressure threshold and until memory is
  // full. The last kind has to stay at the end, the order ConfirmMemoryFullOrder accepts without a
  // question.
  std::vector<InstructionRecord> List() const {
    std::vector<InstructionRecord> list;
    const std::string measure = " Измерение  в течение заданного времени";
    const std::array<int, 4> ones{1, 1, 1, 1};
    list.push_back(BuildInstruction(measure, 600, 1, {5, 1, 1, 1}, 0, 0x0003, id).record);
    list.push_back(BuildInstruction(" Ожидание  в течение заданного времени", 100000, 1, ones, 0, 1, id).record);
    list.push_back(BuildInstruction(" Измерение  до верхнего порога давления", 12, 10, ones, 0, 1, id).record);
    list.push_back(BuildInstruction(" Измерение  до заполнения памяти", 1, 60, ones, 0, 1, id).record);
    return list;
  }
  // The final argument is the window's normal caption, which the tests expect back at the end of
  // every run that showed progress.
  ProgrammingResult Program() { return ProgramInstrument(List(), id, nullptr, context, services, *this, "Настройка"); }
  // Copies the first 512 bytes of the status memory, where the instruction area lies; the state
  // that the tests look at starts right after it.
  std::vector<uint8_t> Area() const {
    const auto status = sim.Image().status;
    return std::vector<uint8_t>(status.begin(), status.begin() + 512);
  }
  // Encodes the switch-on time from kNow, the moment the bench was made, although virtual time
  // runs on while the sequence works.
  std::vector<uint8_t> Expected() const {
    const auto a = BuildInstructionArea(List(), id, nullptr, EncodeTime(FromFileTimeMs(kNow), id));
    return std::vector<uint8_t>(a.begin(), a.end());
  }

  test::ScriptedServices svc;
  test::VirtualPacer pacer;
  sim::InstrumentSim sim;
  InstrumentId id;
  InstrumentContext context;
  Services services;
  int reinitialised = 0;
  // -1 means that Escape is never pressed.
  int escapeAfter = -1, escapeTests = 0;
  std::vector<std::string> captions;
};

// The area goes out in 15 chunks of 16 bytes, is read back as a whole, and only then are the clock
// set and the measurement started.
TEST(ProgrammingTest, FormatVersion4WritesChunksReadsThemBackAndRestarts) {
  Bench b(4);
  b.sim.ClearLog();
  const ProgrammingResult r = b.Program();
  ASSERT_EQ(r.kind, ProgrammingResult::Programmed) << r.message;
  // The area as built, with the switch-on time at 224; what lies past the
  // 240-byte chunk area stays as it was.
  const auto area = b.Area(), expectedArea = b.Expected();
  // Only the 240 bytes that the chunks cover are compared. ASSERT stops at the first difference
  // instead of reporting every later byte.
  for (int i = 0; i < 240; ++i) ASSERT_EQ(area[i], expectedArea[i]) << "byte " << i;
  // The time sits at the start of the fifteenth chunk, bytes 224 to 239, so this also shows that
  // the last chunk arrived.
  EXPECT_EQ(GetU32(b.Area().data() + 224), EncodeTime(FromFileTimeMs(kNow), b.id));
  EXPECT_EQ(b.Area()[0] & instr::kNotFinished, instr::kNotFinished);

  // The order matters as much as the content: the instrument is stopped before its instructions
  // change and started only after the read-back and the clock.
  std::vector<uint8_t> expected = {kCmdReadChars, kCmdStop};
  for (int i = 0; i < 15; ++i) expected.push_back(kCmdWriteInstructionChunk);
  for (uint8_t c : {kCmdReadInstructions, kCmdSetClock, kCmdStart}) expected.push_back(c);
  EXPECT_EQ(b.sim.Commands(), expected);
  EXPECT_TRUE(b.sim.Measuring());
  // The new list starts from its first instruction at the start of memory.
  const auto state = b.sim.Image().status;
  EXPECT_EQ(state[512 + 4], 0);
  EXPECT_EQ(GetU16(&state[512 + 6]), 0);
  // The clock was set to the computer's, which ran on during the sequence.
  const int64_t clock = b.sim.ClockMs(b.pacer.NowMs() * 1000);
  EXPECT_GE(clock, kNow);
  EXPECT_LT(clock, kNow + 60000);

  const std::string p = "Запись инструкций в память прибора: выполнено ";
  // Must be an ASSERT, since the checks below index up to captions[19].
  ASSERT_GE(b.captions.size(), 20u);
  EXPECT_EQ(b.captions[0], p + "0 %");
  EXPECT_EQ(b.captions[1], p + "5 %");
  EXPECT_EQ(b.captions[2], p + "10 %");
  // Captions 2 to 16 belong to the 15 chunks and climb by 5 % each: 10 + 14 * 5 = 80.
  EXPECT_EQ(b.captions[16], p + "80 %");
  EXPECT_EQ(b.captions[17], "Синхронизация времени в приборе с временем в компьютере: 90 %");
  EXPECT_EQ(b.captions[18], "Перезапуск прибора для выполнение записанных инструкций: 95 %");
  EXPECT_EQ(b.captions[19], "100 %");
  EXPECT_EQ(b.captions.back(), "Настройка");
  EXPECT_TRUE(b.svc.notifier.texts().size() == 1) << "only the question about the recorded data";
  EXPECT_EQ(b.svc.notifier.beeps(), std::vector<BeepKind>{BeepKind::Default});
}

// This format goes through a page buffer: select a page, send eight parts of 32 bytes, then have
// the buffer written to flash, once for each of the two 256-byte pages.
TEST(ProgrammingTest, FormatVersion2WritesTwoPagesOfEightPartsAndFlashesThem) {
  Bench b(2);
  b.sim.ClearLog();
  const ProgrammingResult r = b.Program();
  ASSERT_EQ(r.kind, ProgrammingResult::Programmed) << r.message;
  // Unlike the chunked format, both pages are rewritten completely, so all 512 bytes must match.
  EXPECT_EQ(b.Area(), b.Expected());
  const uint32_t code = EncodeTime(FromFileTimeMs(kNow), b.id);
  // The switch-on time is stored twice, at 480 and 496, behind the space of fifteen 32-byte
  // records.
  EXPECT_EQ(GetU32(b.Area().data() + 480), code);
  EXPECT_EQ(GetU32(b.Area().data() + 496), code);
  std::vector<uint8_t> expected = {kCmdReadChars, kCmdStop};
  for (int page = 0; page < 2; ++page) {
    expected.push_back(kCmdSelectPage);
    // Each part has a command of its own, two apart: part 1 uses the base value and part 8 the
    // base plus 14.
    for (int k = 0; k < 8; ++k) expected.push_back(static_cast<uint8_t>(kCmdWritePageBuffer + 2 * k));
    expected.push_back(kCmdFlashPageBuffer);
  }
  expected.push_back(kCmdSetClock);
  expected.push_back(kCmdStart);
  EXPECT_EQ(b.sim.Commands(), expected) << "no read-back on a clean run";
  EXPECT_EQ(GetU16(&b.sim.Image().status[512 + 6]), 2) << "data after the two instruction pages";
  const std::string p = "Запись инструкций в память прибора: выполнено ";
  // For each page one caption goes with the page select, eight with the parts and one with the
  // flash write. The first page's parts run from 10 % to 45 % in captions 3 to 10, and the second
  // page starts at 50 % in caption 12.
  EXPECT_EQ(b.captions[2], p + "10 %");
  EXPECT_EQ(b.captions[3], p + "10 %") << "the first part";
  EXPECT_EQ(b.captions[10], p + "45 %");
  EXPECT_EQ(b.captions[11], p + "45 %") << "the flash write";
  EXPECT_EQ(b.captions[12], p + "50 %");
  EXPECT_EQ(b.captions[21], p + "85 %");
}

// A fault doesn't have to mean failure: a row may expect Programmed together with a warning.
struct FaultCase {
  const char* what;
  int version;
  std::vector<sim::Fault> faults;
  ProgrammingResult::Kind kind;
  std::string message;  // the one message after the question (empty: none)
  std::string caption;  // the box's caption
};

// With times at -1 the silence lasts for the whole run. A positive count lets the instrument
// recover after that many unanswered commands.
sim::Fault Silence(int command, int times = -1) {
  sim::Fault f(FaultKind::Silence, command);
  f.times = times;
  return f;
}

TEST(ProgrammingTest, EachFailingStepNamesItselfAndItsCode) {
  // One WriteBlock or chunk write is four commands heard: two attempts, each
  // sending the command twice.
  const std::string notProgrammed =
      "Инструкции не удалось правильно запрограммировать ! Возможен сбой в приборе или в линии связи с прибором !";
  // Eight silences use up two chunk writes, and the second failure in a row ends the sequence.
  // Four use up just one, so the writing goes on and the read-back has to find the gap. In the
  // page format the command tells the part: +2 is part 2, the one named in the warning, while +6
  // and +8 are the neighbouring parts 4 and 5.
  const FaultCase cases[] = {
      {"stop", 4, {Silence(kCmdStop)}, ProgrammingResult::Failed,
       "Прибор не отвечает на команду остановки измерений, ошибка: 1", "Ошибка"},
      {"two chunks in a row", 4, {Silence(kCmdWriteInstructionChunk, 8)}, ProgrammingResult::Failed,
       "При записи данных в память прибора произошла ошибка: 1", "Ошибка"},
      {"one chunk, then good ones: the read-back tells", 4, {Silence(kCmdWriteInstructionChunk, 4)},
       ProgrammingResult::Failed, notProgrammed, "Ошибка"},
      {"the read-back", 4, {Silence(kCmdReadInstructions)}, ProgrammingResult::Programmed,
       "Не удалось проверить правильность программирования инструкций !", "Внимание"},
      {"clock", 4, {Silence(kCmdSetClock)}, ProgrammingResult::Failed,
       "При записи времени в прибор произошла ошибка: 1", "Ошибка"},
      {"start", 4, {Silence(kCmdStart)}, ProgrammingResult::Failed,
       "Прибор не отвечает на команду запуска измерений, ошибка: 1", "Ошибка"},
      {"a wrong acknowledge of the clock", 4,
       {[] {
         // The instrument answers here, but wrongly, so the message carries code 4 where silence
         // gives 1.
         sim::Fault f(FaultKind::WrongChecksum, kCmdSetClock);
         f.times = -1;
         return f;
       }()},
       ProgrammingResult::Failed, "При записи времени в прибор произошла ошибка: 4", "Ошибка"},
      {"page select", 2, {Silence(kCmdSelectPage)}, ProgrammingResult::Failed,
       "При выдаче прибору команды произошла ошибка: 1", "Ошибка"},
      {"flash", 2, {Silence(kCmdFlashPageBuffer)}, ProgrammingResult::Failed,
       "Прибор не отвечает на команду записи инструкций во флэш-память, ошибка: 1", "Ошибка"},
      {"two parts in a row", 2, {Silence(kCmdWritePageBuffer + 6, 4), Silence(kCmdWritePageBuffer + 8, 4)},
       ProgrammingResult::Failed, "При записи данных в память прибора произошла ошибка: 1", "Ошибка"},
      {"one part, then good ones: the pages read back tell", 2, {Silence(kCmdWritePageBuffer + 2, 4)},
       ProgrammingResult::Failed, notProgrammed, "Ошибка"},
      {"one part, and no read-back either: a warning names the part", 2,
       {Silence(kCmdWritePageBuffer + 2, 4), Silence(kCmdReadPage)}, ProgrammingResult::Programmed,
       "Не удалось проверить правильность программирования инструкций !\nВ прибор не записана часть 2 из 8 "
       "страницы 0 области инструкций.",
       "Внимание"},
      {"no instrument at all", 4, {Silence(kCmdWakeUp)}, ProgrammingResult::NotIdentified,
       "Прибор не был правильно проинициализирован !\nРекомендуется выполнить его инициализацию, прочитав "
       "состояние прибора:\n  меню 'Прибор->Считать состояние'.",
       "Внимание !"},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh bench for each row, so leftover faults, messages or captions can't reach the next
    // one.
    Bench b(c.version);
    for (const sim::Fault& f : c.faults) b.sim.AddFault(f);
    const ProgrammingResult r = b.Program();
    EXPECT_EQ(r.kind, c.kind);
    const auto shown = b.svc.notifier.messages();
    // The first message is the question about the recorded data and the second is the row's own.
    // The size must be asserted because shown[1] is read next.
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1].request.text, c.message);
    EXPECT_EQ(shown[1].request.caption, c.caption);
    EXPECT_EQ(b.captions.back(), "Настройка") << "the caption comes back";
    const std::vector<BeepKind> beeps = b.svc.notifier.beeps();
    // The sound marks a programmed instrument, also when a warning came with it; a failed or
    // unidentified one ends without it.
    EXPECT_EQ(!beeps.empty(), c.kind == ProgrammingResult::Programmed);
  }
}

TEST(ProgrammingTest, EscapeEndsSilentlyAndLeavesWhatWasDone) {
  Bench b(4);
  // If the sequence went on as far as the start, this silence would produce an error message and
  // break the count of one below.
  b.sim.AddFault(Silence(kCmdStart));  // not reached
  b.sim.ClearLog();
  // Escape is tested before each step, so four false answers let four commands through and the
  // fifth test ends the run.
  b.escapeAfter = 4;  // the stop, then three chunks
  const ProgrammingResult r = b.Program();
  EXPECT_EQ(r.kind, ProgrammingResult::Escaped);
  EXPECT_EQ(b.svc.notifier.messages().size(), 1u) << "no message after the question";
  EXPECT_EQ(b.captions.back(), "Настройка");
  const std::vector<uint8_t> expected = {kCmdReadChars, kCmdStop, kCmdWriteInstructionChunk,
                                         kCmdWriteInstructionChunk, kCmdWriteInstructionChunk};
  EXPECT_EQ(b.sim.Commands(), expected);
  EXPECT_FALSE(b.sim.Measuring()) << "stopped, as the completed commands left it";
}

TEST(ProgrammingTest, QuestionsBeforeAnythingReachesTheInstrument) {
  Bench b(4);
  b.sim.ClearLog();
  // The No is queued before the run and answers the question about the recorded data.
  b.svc.notifier.Answer(MsgAnswer::No);
  EXPECT_EQ(b.Program().kind, ProgrammingResult::Declined);
  EXPECT_TRUE(b.sim.Commands().empty());
  // Declining comes before the link is even reopened, so neither the instrument nor the window's
  // caption is touched.
  EXPECT_EQ(b.reinitialised, 0);
  EXPECT_TRUE(b.captions.empty());

  test::ScriptedNotifier n;
  // In these lists 0x03 is the memory-full measurement. Nothing may follow it, since it doesn't
  // leave room for later instructions.
  EXPECT_TRUE(ConfirmMemoryFullOrder({0x01, 0x03}, n)) << "the memory-full measurement is last";
  EXPECT_TRUE(n.messages().empty());
  n.Answer(MsgAnswer::No);
  // With the memory-full measurement first the user is asked, and a No comes back as false.
  EXPECT_FALSE(ConfirmMemoryFullOrder({0x03, 0x01}, n));
  ASSERT_EQ(n.messages().size(), 1u);
  EXPECT_EQ(n.messages()[0].request.caption, "Внимание !");
  EXPECT_EQ(n.messages()[0].request.buttons, MsgButtons::YesNo);
}

// Records and switch-on time share one area, so the capacity is limited by where the time lies and
// not only by the slot count.
TEST(ProgrammingTest, TheAreaKeepsTheSwitchOnTimeClearOfTheRecords) {
  Bench b(4);
  // Fifteen 16-byte slots would put the last record under the switch-on time at 224.
  ASSERT_EQ(b.id.instructionSlots, 15);
  // 14 * 16 = 224 ends exactly where the time begins; a fifteenth record would cover bytes 224 to
  // 239.
  EXPECT_EQ(InstructionCapacity(b.id), 14);
  // One record more than fits, to show that the builder leaves it out and doesn't write it over
  // the time.
  std::vector<InstructionRecord> list(15, b.List()[0]);
  const auto area = BuildInstructionArea(list, b.id, nullptr, 0x12345678);
  EXPECT_EQ(GetU32(area.data() + 224), 0x12345678u);
  // The fourteenth record, at byte 208, is the last one kept.
  EXPECT_EQ(area[13 * 16] & instr::kNotFinished, instr::kNotFinished);
  // Behind the four bytes of the time the area keeps 0xFF, so no part of the fifteenth record was
  // written there.
  EXPECT_TRUE(std::all_of(area.begin() + 228, area.end(), [](uint8_t v) { return v == 0xFF; }));

  // Only the version and the firmware release change; the slot count stays 15, so the different
  // capacity comes from the layout alone.
  InstrumentId old = b.id;
  old.version = 2;
  old.firmwareRelease = 0;
  EXPECT_EQ(InstructionCapacity(old), 15) << "fifteen 32-byte records end at 480";
}

}  // namespace
}  // namespace qv
