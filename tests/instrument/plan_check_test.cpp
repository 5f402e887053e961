// The plan check: its memory prediction against what the recording
// synthesizer writes for the same list, and its warnings.
#include "instrument/plan_check.h"

#include <gtest/gtest.h>

#include "instrument/instructions.h"
#include "instrument/record_fixtures.h"
#include "sim/synth.h"

namespace qv {
namespace {

// Builds one measuring instruction for the synthesizer. The gauge interval may be zero or
// negative: the fast-gauge case passes -1, and the test's point count then falls back to the plain
// duration.
sim::SynthInstruction Measure(int64_t seconds, uint16_t channels, int gauge, std::array<int, 4> intervals = {1, 1, 1, 1},
                              int noise = 3) {
  sim::SynthInstruction s;
  s.durationS = seconds;
  s.channelSet = channels;
  s.pressureIntervalS = gauge;
  s.channelIntervalsS = intervals;
  s.noiseMode = noise;
  return s;
}

// Sets only the waiting flag and the duration. The test still hands the remaining fields to
// BuildInstruction, so a wait goes there with the struct's default intervals, channels and noise
// mode.
sim::SynthInstruction Wait(int64_t seconds) {
  sim::SynthInstruction s;
  s.waiting = true;
  s.durationS = seconds;
  return s;
}

// One list and the instrument variant it runs on. The text goes to SCOPED_TRACE, so a failed
// expectation in the loop names its case.
struct SynthCase {
  const char* what;
  sim::ThirdModelVariant variant;
  std::vector<sim::SynthInstruction> list;
};

// The first three numbers pick the record layout under test and the fourth the block size in
// bytes; a noise meter is fitted only where a case asks for one.
sim::ThirdModelVariant Variant(int version, int build, int release, int block, bool noise = false) {
  sim::ThirdModelVariant v;
  v.formatVersion = version;
  v.firmwareBuild = build;
  v.firmwareRelease = release;
  v.blockSize = block;
  v.noiseTool = noise;
  return v;
}

// Sends each list down two paths: the synthesizer writes a memory image whose size gives the pages
// used, and BuildInstruction with CheckPlan predicts the same number from the instruction records
// alone.
TEST(PlanCheckTest, PredictedFillIsWhatTheInstrumentWritesWithinOnePage) {
  const SynthCase cases[] = {
      {"stamps on every page, main channels at several intervals", Variant(5, 4, 3, 256),
       {Measure(7200, 0x0003, 1), Wait(600), Measure(3600, 0x001F, 10, {3, 5, 7, 2}),
        Measure(1800, 0xE001, 1)}},
      {"format version 2, 32-byte records from address 512", Variant(2, 1, 0, 256),
       {Measure(10800, 0x0003, 2, {4, 1, 1, 1}), Measure(3600, 0x0001, 60)}},
      {"packed fast gauge at 1/4 s", Variant(5, 3, 3, 256), {Measure(1200, 0x0001, -1)}},
      {"noise meter with the gauge and at 1/2 s, 1024-byte blocks", Variant(6, 4, 3, 1024, true),
       {Measure(1800, 0x1003, 1, {2, 1, 1, 1}, 0), Measure(900, 0x1001, 1, {1, 1, 1, 1}, 2)}},
      {"512-byte blocks, a stamp on the first page only", Variant(4, 1, 3, 512),
       {Measure(36000, 0x0003, 1, {5, 1, 1, 1}), Wait(100000), Measure(7200, 0x0001, 300)}},
      {"slow channels: supply voltage follows the slowest", Variant(5, 4, 3, 256),
       {Measure(86400 * 3, 0x0003, 600, {120, 1, 1, 1})}},
  };
  for (const SynthCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Starts from a complete standard run and replaces just the instrument variant and the list,
    // so the cases differ in nothing else.
    sim::RunDescription run = sim::StandardRun(ModelThird, 7);
    run.third = c.variant;
    run.instructions = c.list;
    run.keepTruth = false;
    run.pauses.clear();  // a supply break is nothing a plan foresees
    const sim::SynthesizedRun r = sim::Synthesize(run);
    InstrumentId id = DecodeCharacteristics(r.charBuf);
    // Pages follow the block size from format version 3 on. Version 2 has fixed pages of 256
    // bytes.
    const int page = id.version >= 3 ? id.blockSize : 256;
    // Integer division drops a partly filled last page, one reason why the comparison below allows
    // a page of difference.
    const int64_t written = static_cast<int64_t>(r.image.size()) / page;
    // The synthesizer sizes its memory to what it wrote; the check plans for a large one.
    id.blockCount = 65000;
    // Both size fields are raised, so the result doesn't depend on which of them the check reads
    // for a given format version.
    id.memoryKiB = 16000;
    // The list as the editor builds it (the synthesized instrument has used
    // its records' value fields for its own page entries).
    std::vector<InstructionRecord> list;
    for (const sim::SynthInstruction& s : c.list) {
      // The mode text is what tells BuildInstruction a wait from a measurement, so its spaces, the
      // leading one and the double one included, have to stay as they are.
      const std::string mode = s.waiting ? " Ожидание  в течение заданного времени" : " Измерение  в течение заданного времени";
      // A measurement is given as a number of gauge intervals: 3600 s at 10 s makes 360 points. A
      // wait of 600 s passes 600, and the fast gauge with interval -1 passes its 1200 s unchanged.
      const int64_t points = s.waiting ? s.durationS : s.pressureIntervalS > 0 ? s.durationS / s.pressureIntervalS : s.durationS;
      const InstructionBuild b =
          BuildInstruction(mode, points, s.pressureIntervalS, s.channelIntervalsS, s.noiseMode, s.channelSet, id);
      // Ends the whole test, because a list with a record left out would make the page comparison
      // meaningless.
      ASSERT_TRUE(b.ok) << b.error;
      list.push_back(b.record);
    }
    const PlanCheck check = CheckPlan(list, id);
    EXPECT_NEAR(static_cast<double>(check.totalPages), static_cast<double>(written), 1.0);
    // Keeps the tolerance honest: if the synthesizer wrote next to nothing, a prediction near zero
    // would also pass within one page.
    EXPECT_GT(written, static_cast<int64_t>(c.list.size()));
    // The streamed front() is evaluated only when the expectation fails, that is, when there is at
    // least one problem to show.
    EXPECT_TRUE(check.problems.empty()) << check.problems.front();
    int64_t planned = 0;
    for (const auto& s : c.list) planned += s.durationS;
    // Waits count towards the planned time as well: the first case gives 7200 + 600 + 3600 + 1800
    // = 13200 s.
    EXPECT_EQ(check.plannedS, planned);
    // -1 means that the memory doesn't fill during the list.
    EXPECT_EQ(check.fillS, -1);
  }
}

// Makes a record directly, without BuildInstruction. Its duration is the interval count times the
// period, so Timed(10, 60) lasts 600 s.
InstructionRecord Timed(int32_t intervals, uint16_t period, uint16_t channels = 0x0001) {
  InstructionRecord r;
  r.flags = instr::kNotFinished;
  r.channelSet = channels;
  r.value = intervals;
  r.period = period;
  r.params = {1, 1, 1, 1, 0, 0};
  return r;
}

TEST(PlanCheckTest, WarnsWhenMemoryFillsBeforeTheEnd) {
  InstrumentId id = test::ThirdModelId();  // 512-byte blocks
  id.blockCount = 100;
  InstructionRecord wait;
  wait.flags = instr::kWaiting | instr::kNotFinished;
  wait.channelSet = 1;
  wait.value = 1;
  wait.period = 3600;
  // The wait shifts the measurement's start, the 60000 s measurement overruns the memory, and the
  // last instruction is there to be cut off by it.
  const std::vector<InstructionRecord> list = {wait, Timed(60000, 1, 0x0003), Timed(10, 60)};
  const PlanCheck c = CheckPlan(list, id);
  EXPECT_EQ(c.memoryPages, 100);
  // The total stops at the memory size and doesn't show how much the list would have needed.
  EXPECT_EQ(c.totalPages, 100);
  ASSERT_EQ(c.items.size(), 3u);
  // Items count from 0 but the messages count from 1, so items[1] is instruction №2 in the text
  // below.
  EXPECT_TRUE(c.items[1].fillsMemory);
  EXPECT_EQ(c.items[1].startS, 3600);
  // 100 pages of 512 bytes hold about 5000 records of 9 bytes: well under two hours at 1 s.
  EXPECT_GT(c.fillS, 3600 + 4000);
  EXPECT_LT(c.fillS, 3600 + 7200);
  // The planned time still covers the whole list, 64200 s, including what comes after the memory
  // is full.
  EXPECT_EQ(c.plannedS, 3600 + 60000 + 600);
  ASSERT_EQ(c.problems.size(), 1u);
  // The expected text formats c.fillS itself, so it checks the wording and the instruction number,
  // while the bounds above check the value.
  EXPECT_EQ(c.problems[0], "Память прибора заполнится через " + PlanDurationText(c.fillS) +
                               " после запуска, во время инструкции №2, раньше окончания списка инструкций");
  // The lines begin with the memory size, go on with the instructions and close with the warnings.
  const std::vector<std::string> lines = c.Lines();
  EXPECT_EQ(lines.front(), "Память прибора: 100 стр. по 512 байт");
  EXPECT_EQ(lines[1], "№1: ожидание 1 ч.");
  EXPECT_EQ(lines.back(), "Внимание: " + c.problems[0]);

  // A list that ends in a memory-full measurement fills memory as it should.
  const PlanCheck full = CheckPlan({Timed(60, 1), [] {
                                      // The interval count is 0 because the until-full flag, not a
                                      // count, ends this measurement.
                                      InstructionRecord r = Timed(0, 1);
                                      r.flags |= instr::kUntilFull;
                                      return r;
                                    }()},
                                   id);
  EXPECT_TRUE(full.problems.empty());
  EXPECT_GT(full.fillS, 60);
  // The list has no fixed length once an instruction runs until the memory is full.
  EXPECT_FALSE(full.plannedKnown);
}

TEST(PlanCheckTest, RingChannelsAndThresholdWarnings) {
  InstrumentId ring = test::ThirdModelId();
  ring.memoryMode = kMemoryRing;
  // A ring record has no flags set, not even the not-finished flag that Timed gives it.
  InstructionRecord endless = Timed(0xFFFF, 5);
  endless.flags = 0;
  // Ring lines asked for; a timed one given through a mission file.
  PlanOptions asked;
  asked.askedRing = {true, false};
  // The two records are identical, so the complaint about №2 can come only from askedRing, which
  // says that the second was meant as something else.
  PlanCheck c = CheckPlan({endless, endless}, ring, asked);
  ASSERT_EQ(c.problems.size(), 2u);
  EXPECT_EQ(c.problems[0],
            "Прибор с памятью по кольцу измеряет непрерывно: инструкции №2 будут выполняться непрерывно по кольцу, "
            "а не так, как заданы");
  EXPECT_EQ(c.problems[1], "Инструкции №2 не будут выполнены: предыдущая инструкция не кончается");
  // A ring measurement has no end of its own and is counted as filling the memory.
  EXPECT_TRUE(c.items[0].fillsMemory);
  EXPECT_EQ(c.items[0].end, PlanItem::Ring);
  // Records of the instrument's own list that are not ring records.
  EXPECT_EQ(CheckPlan({Timed(60, 1)}, ring).problems.size(), 1u);

  InstrumentId id = test::ThirdModelId();
  InstructionRecord threshold = Timed(5, 1);
  threshold.flags |= instr::kPressureThreshold | instr::kUpper;
  PlanOptions uncalibrated;
  uncalibrated.calibrated = false;
  // One list draws two unrelated warnings: the first record has an empty channel set, and the
  // second has a pressure threshold with no calibration to convert it.
  c = CheckPlan({Timed(60, 1, 0), threshold}, id, uncalibrated);
  ASSERT_EQ(c.problems.size(), 2u);
  EXPECT_EQ(c.problems[0], "Инструкции №1 не регистрируют ни одного канала");
  EXPECT_EQ(c.problems[1],
            "Градуировка прибора не загружена: пороги инструкций №2 будут записаны без пересчёта в коды датчика");
  EXPECT_EQ(c.items[1].end, PlanItem::Threshold);
  // A threshold measurement has no known length, so the rate matters. At one record a second, ten
  // 512-byte pages an hour would be under two bytes a record.
  EXPECT_GT(c.items[1].pagesPerHour, 10);
  EXPECT_FALSE(c.plannedKnown);
  // With the default options the same threshold record raises no warning.
  EXPECT_TRUE(CheckPlan({threshold}, id).problems.empty());
}

// Parts that are zero are left out, as in a bare "1 сут.". Minutes and seconds after a larger part
// are padded to two digits, but hours are not.
TEST(PlanCheckTest, DurationsBeyondADay) {
  EXPECT_EQ(PlanDurationText(3661), "1 ч. 01 мин. 01 c.");
  EXPECT_EQ(PlanDurationText(86400), "1 сут.");
  EXPECT_EQ(PlanDurationText(2 * 86400 + 3 * 3600 + 300), "2 сут. 3 ч. 05 мин.");
}

}  // namespace
}  // namespace qv
