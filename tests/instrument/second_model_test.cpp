/*
 * Checks the second model's address arithmetic, the decoding of its identity and status bytes, the
 * instruction texts and the building of instructions from a chosen mode. Most cases go through the
 * encoders: Ins fills an instruction, WithSlots lays encoded slots into a status buffer, and the
 * decoder has to give the values back. Fields outside the slots are written at fixed byte offsets,
 * so they pin the layout itself and not just the agreement of encoder and decoder. The same flag
 * bits run through decoding, texts and building, so a change to one of them shows up in several
 * tests.
 */
#include "instrument/second_model.h"

#include <gtest/gtest.h>

#include <cstring>

#include "common/text.h"
#include "data/calibration_files.h"
#include "calibration/calibration_table.h"
#include "instrument/record_fixtures.h"
#include "support/scripted_services.h"

namespace qv {
namespace {

using test::StatusBuf;

// The banked form has the bank number above bit 15 and an offset of 0x8000 to 0xFFFF below it;
// each bank adds 0x8000 to the linear address. So 0x1A123 is bank 1, offset 0xA123, and 0x8000 +
// 0xA123 = 0x12123.
TEST(SecondModelAddress, BankedAndLinearFormsAreInverse) {
  EXPECT_EQ(LinearAddress(0x1A123), 0x12123u);
  EXPECT_EQ(BankedAddress(0x12123), 0x1A123u);
  // In bank 0 both forms are the same number, the two ends of the bank included.
  for (uint32_t a : {0x8000u, 0x9ABCu, 0xFFFFu}) {
    EXPECT_EQ(LinearAddress(a), a);
    EXPECT_EQ(BankedAddress(a), a);
  }
  // The step is smaller than a 32 KiB bank and odd, so each bank is sampled several times at
  // shifting offsets.
  for (uint32_t l = 0x8000; l < 0x200000; l += 0x1235) EXPECT_EQ(LinearAddress(BankedAddress(l)), l) << l;
}

// The decoded sensor type keeps bit 7 (0x85 stays 0x85) while sensorLetterP is 1. The third model
// differs here: its decoder takes that bit out of the type.
TEST(SecondModelId, Decode) {
  SecondModelId in;
  in.number = 0x1234;
  in.complex = true;
  in.sensorType = 0x85;
  in.sensorNumber = 0xABCDEF;
  in.day = 3, in.month = 11, in.year = 2001;
  in.memoryKiB = 256;
  in.pressureRange = 25;
  in.designFigure = 36;
  const auto bytes = EncodeSecondModelId(in);
  const SecondModelId id = DecodeSecondModelId(bytes);
  EXPECT_EQ(id.number, 0x1234u);
  EXPECT_TRUE(id.complex);
  EXPECT_EQ(id.sensorType, 0x85);
  EXPECT_EQ(id.sensorLetterP, 1);
  EXPECT_EQ(id.sensorNumber, 0xABCDEFu);
  EXPECT_EQ(id.year, 2001);
  EXPECT_EQ(id.memoryKiB, 256);
  // A number word of 0xFFFF means no tool. The other bytes are deliberately nonzero, so a decoder
  // that went on reading them would return a nonzero memory size.
  std::array<uint8_t, 16> none;
  none.fill(0x33);
  PutU16(none.data(), 0xFFFF);
  const SecondModelId empty = DecodeSecondModelId(none);
  EXPECT_EQ(empty.number, 0u);
  EXPECT_FALSE(empty.complex);
  EXPECT_EQ(empty.memoryKiB, 0);
}

// The end address and cycle count are the same in each instruction, so tests can recognise them
// after decoding. The period's low 14 bits count 1/64 s: 0xC040 is one second, which m then
// multiplies.
SecondModelInstruction Ins(uint8_t flags, uint8_t channels, uint16_t period, uint8_t m, uint16_t value) {
  SecondModelInstruction i;
  i.flags = flags;
  i.channels = channels;
  i.period = period;
  i.m = m;
  i.value = value;
  i.endAddress = 0x1A123;
  i.cycleCount = 77;
  return i;
}

// The first 256 bytes hold 16 slots of 16 bytes. Filling them with 0xFF before copying makes the
// first unused slot end the list; with zeros there it would not be all ones and would not stop the
// decoder.
StatusBuf WithSlots(const std::vector<SecondModelInstruction>& slots) {
  StatusBuf s{};
  std::memset(s.data(), 0xFF, 256);
  for (size_t i = 0; i < slots.size(); ++i) {
    const auto raw = EncodeSecondModelInstruction(slots[i]);
    std::memcpy(&s[16 * i], raw.data(), 16);
  }
  return s;
}

TEST(SecondModelStatus, SlotListAndRunningInstruction) {
  // Bit 0 of the flags is set while an instruction is not finished. Three slots with 0x00 followed
  // by one with 0x01 therefore make index 3 the running one.
  std::vector<SecondModelInstruction> slots = {Ins(0x00, 1, 0xC040, 1, 10), Ins(0x00, 1, 0xC040, 1, 10),
                                               Ins(0x00, 1, 0xC040, 1, 10), Ins(0x01, 1, 0xC040, 1, 10)};
  StatusBuf s = WithSlots(slots);
  s[1008] = 5, s[1009] = 6, s[1010] = 7, s[1011] = 8, s[1012] = 9;
  PutU16(&s[1013], 2003);
  PutI64(&s[1015], 90061);
  // Three-byte fields are little-endian: 23 A1 01 is the banked address 0x1A123, and 10 27 00
  // below is 0x2710 = 10000 cycles.
  s[1024] = 0x23, s[1025] = 0xA1, s[1026] = 0x01;
  s[1029] = 0x10, s[1030] = 0x27, s[1031] = 0;
  const SecondModelStatus st = DecodeSecondModelStatus(s);
  EXPECT_EQ(st.count, 4);
  EXPECT_EQ(st.runningIndex, 3);
  EXPECT_EQ(st.instructions[0].channels, 1);
  EXPECT_EQ(st.instructions[0].endAddress, 0x1A123u);
  EXPECT_EQ(st.instructions[0].cycleCount, 77u);
  EXPECT_EQ(st.instructions[4].flags, 0xFF);
  EXPECT_EQ(st.second, 5);
  EXPECT_EQ(st.month, 9);
  EXPECT_EQ(st.year, 2003);
  EXPECT_EQ(st.operatingTime, 90061);
  EXPECT_EQ(st.currentAddress, 0x1A123u);
  EXPECT_EQ(st.currentCycles, 10000u);
  // A negative operating time is read as 0, not passed on.
  PutI64(&s[1015], -5);
  EXPECT_EQ(DecodeSecondModelStatus(s).operatingTime, 0);
}

// The count leaves out the empty slot, but the array keeps slot positions: slots 0 and 2 are
// valid, count is 2, and the second valid instruction is still at index 2. The count is therefore
// no bound for indexing when there are gaps.
TEST(SecondModelStatus, EmptySlotIsSkippedAndAllOnesEndTheList) {
  StatusBuf s = WithSlots({Ins(0x01, 0, 0xC040, 1, 5), Ins(0x01, 0, 0xC040, 1, 5), Ins(0x01, 0, 0xC040, 1, 5)});
  s[16] = 0xFF;  // slot 1: flags 0xFF, the rest not all ones: empty but not the end
  std::memset(&s[48], 0xFF, 8);  // slot 3: first eight bytes all ones
  s[56] = 0x01;                  // whatever follows in that slot
  std::memcpy(&s[64], EncodeSecondModelInstruction(Ins(0x01, 0, 0xC040, 1, 5)).data(), 16);  // never reached
  const SecondModelStatus st = DecodeSecondModelStatus(s);
  EXPECT_EQ(st.count, 2);
  EXPECT_EQ(st.instructions[1].flags, 0xFF);
  EXPECT_EQ(st.instructions[2].flags, 0x01);
  EXPECT_EQ(st.instructions[4].flags, 0xFF);
}

// The comparison is made on linear addresses. With 256 KiB, linear 262145 is too far and is
// replaced by 262144 + 40960 = 303104, while 100000 lies inside and stays as it is.
TEST(SecondModelStatus, CurrentAddressBeyondTheMemoryIsLimited) {
  SecondModelId id;
  id.memoryKiB = 256;
  SecondModelStatus st;
  st.currentAddress = BankedAddress(256 * 1024 + 1);
  LimitCurrentAddress(st, id);
  EXPECT_EQ(st.currentAddress, BankedAddress(256 * 1024 + 40960));
  st.currentAddress = BankedAddress(100000);
  LimitCurrentAddress(st, id);
  EXPECT_EQ(st.currentAddress, BankedAddress(100000));
}

TEST(SecondModelStatus, ThresholdsAreConvertedWithTheTable) {
  test::TempDir dir;
  // The table is looked up by tool number and directory, so the 300 and the path here must match
  // those given to CTable.
  test::WriteText(CTable::FilePath(dir.path().string(), 300),
                  test::CalibrationText(true, test::FiveColumnCoefficients()));
  const CTable table(300, calib::kFile, {}, dir.path().string());
  // The slots store sensor codes, not MPa or °C. Decoding with the same table must turn them back
  // into the round 8 and 70.
  StatusBuf s = WithSlots({Ins(0x41, 0, 0xC040, 1, table.CodeForPressureThreshold(8)),
                           Ins(0xB1, 0, 0xC040, 1, table.CodeForTemperatureThreshold(70))});
  const SecondModelStatus st = DecodeSecondModelStatus(s, &table);
  EXPECT_EQ(st.instructions[0].value, 8);
  EXPECT_EQ(st.instructions[1].value, 70);
}

// Flag bits as the cases show them: bit 7 waits instead of measuring, bit 6 is a pressure
// threshold, bit 5 a temperature threshold, bit 4 makes it the upper one, bit 1 runs until the
// memory is full, and a clear bit 0 means finished. The interval is period * m / 64 s, so 9600 * 2
// / 64 = 300 s, or 5 min.
TEST(SecondModelText, ModesChannelsAndIntervals) {
  struct Case {
    SecondModelInstruction ins;
    const char* mode;
    const char* channels;
    bool finished;
  };
  const Case cases[] = {
      {Ins(0xFF, 0, 0, 0, 0), "нет", "", false},
      {Ins(0x01, 0x0F, 0xC000 | 9600, 2, 100), "Измерение 100 точек, интервал 5 мин.", "P,Tм,ЛМ,Т,Р-мер,ГК", false},
      {Ins(0x00, 0x00, 0xC040, 10, 65535), "Измерение 65535 точек, интервал 10 c.", "P,Tм", true},
      {Ins(0x03, 0x04, 0xC000 | 64, 1, 1), "Регистрация до заполнения памяти, интервал 1 c.", "P,Tм,ЛМ", false},
      {Ins(0x81, 0x00, 0xC000 | 6400, 1, 1000), "Ожидание  в течение 27 ч. 46 мин. 40 c.", "", false},
      {Ins(0xD1, 0x00, 0xC040, 1, 10), "Ожидание верхнего порога по давл.(10 МПа)", "", false},
      {Ins(0xA1, 0x00, 0xC040, 1, 60), "Ожидание нижнего порога по темп.(60 °C)", "", false},
      {Ins(0x51, 0x02, 0xC040, 3, 12), "Измерение до верхнего порога по давл.(12 МПа), интервал 3 c.", "P,Tм,ГК", false},
      {Ins(0x21, 0x08, 0xC040, 1, 40), "Измерение до нижнего порога по темп.(40 °C), интервал 1 c.", "P,Tм,Т", false},
  };
  for (const auto& c : cases) {
    const InstructionText t = TInstrTxt(c.ins);
    EXPECT_EQ(t.mode, c.mode);
    EXPECT_EQ(t.channels, c.channels);
    EXPECT_EQ(t.finished, c.finished) << c.mode;
  }
}

// Without extra channels m is the smallest multiplier that brings the period within 14 bits: 3600
// s is 230400 ticks, 230400 / 16383 is just over 14, so m = 15 and the period is 15360. With a
// channel from the list the period is fixed by x and only m grows: 2.5 s gives 160 ticks and 10 s
// needs m = 4. As m ends at 255, 300 s at x = 1 is too long.
TEST(SecondModelBuildTest, PeriodAndDivider) {
  const std::string timed = " Измерение  в течение заданного времени";
  struct Case {
    const char* name;
    long long seconds;
    uint8_t channels;
    double x;
    uint16_t period;
    int m;
    bool question;
  };
  const Case cases[] = {
      {"manometer 300 s", 300, 0, 1, 9600, 2, false},
      {"manometer 200 s", 200, 0, 1, 12800, 1, false},
      {"manometer 3600 s", 3600, 0, 1, 15360, 15, false},
      {"manometer 1 s", 1, 0, 1, 64, 1, false},
      {"manometer too long", 20000000, 0, 1, 16383, 255, true},
      {"flowmeter 10 s", 10, second::kFlowmeter, 1, 64, 10, false},
      {"flowmeter 300 s", 300, second::kFlowmeter, 1, 64, 255, true},
      {"ГК 255 s", 255, second::kGk, 1, 64, 255, false},
      {"thermometer 2.5 s, 10 s", 10, second::kThermometer, 2.5, 160, 4, false},
      {"locator 0.5 s counts as 1 s", 7, second::kLocator, 0.5, 64, 7, false},
      {"thermometer 1 s, 300 s", 300, second::kThermometer, 1, 64, 255, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const SecondModelBuild b = BuildSecondModelInstruction(timed, 50, c.seconds, c.channels, c.x, false);
    EXPECT_EQ(b.instruction.period, 0xC000 | c.period);
    EXPECT_EQ(b.instruction.m, c.m);
    EXPECT_EQ(!b.ok(), c.question);
    // The instruction is already filled with the longest interval when the question is returned,
    // so a caller can use it as it stands if the answer is yes.
    if (c.question) {
      EXPECT_EQ(b.error,
                "Значение интервала регистрации больше максимально возможного!\nУстановить интервал масимальным ?");
    }
    EXPECT_EQ(b.instruction.flags, 0x01);
    EXPECT_EQ(b.instruction.value, 50);
    EXPECT_EQ(b.instruction.endAddress, 0xFFFFFFu);
  }
  // A complex tool measures at least every 2 s.
  EXPECT_EQ(BuildSecondModelInstruction(timed, 5, 1, 0, 1, true).instruction.period, 0xC000 | 128);
}

TEST(SecondModelBuildTest, WaitsAndThresholds) {
  const SecondModelBuild wait =
      BuildSecondModelInstruction(" Ожидание  в течение заданного времени", 1, 100000, 0x0F, 1, true);
  ASSERT_TRUE(wait.ok());
  EXPECT_EQ(wait.instruction.flags, 0x81);
  EXPECT_EQ(wait.instruction.channels, 0);  // a wait keeps only bits 4-7
  EXPECT_EQ(wait.instruction.value, 1000);
  EXPECT_EQ(wait.instruction.period, 0xC000 | 6400);
  EXPECT_EQ(wait.instruction.m, 1);
  EXPECT_EQ(TInstrTxt(wait.instruction).mode, "Ожидание  в течение " + DurationText(100000, true));

  // One interval can last up to 16383 * 255 / 64, about 65276 s. A wait of 65000 s stays below
  // that and needs no split, unlike the 100000 s above, which becomes 1000 intervals of 100 s.
  const SecondModelBuild shortWait =
      BuildSecondModelInstruction(" Ожидание  в течение заданного времени", 1, 65000, 0, 1, false);
  EXPECT_EQ(shortWait.instruction.value, 1);
  // A prime waiting time has no exact split: the nearest one, 512 intervals of 128 s.
  const SecondModelBuild prime =
      BuildSecondModelInstruction(" Ожидание  в течение заданного времени", 1, 65537, 0, 1, false);
  EXPECT_EQ(prime.instruction.value, 512);
  EXPECT_EQ(SecondModelInterval(prime.instruction) * prime.instruction.value, 65536);

  struct Case {
    const char* mode;
    uint8_t flags;
  };
  const Case cases[] = {
      {" Ожидание  верхнего порога давления", 0xD1},
      {" Ожидание  нижнего порога температуры", 0xA1},
      {" Измерение  до верхнего порога темп-ры", 0x31},
      {" Измерение  до нижнего порога давления", 0x41},
      {" Измерение  до заполнения памяти", 0x03},
  };
  for (const auto& c : cases) {
    // Only the mode text differs between the cases, so the flags come from it alone. The 9 is kept
    // as a threshold, but measuring until the memory is full replaces it with 0xFFFF.
    const SecondModelBuild b = BuildSecondModelInstruction(c.mode, 9, 30, 0, 1, false);
    EXPECT_EQ(b.instruction.flags, c.flags) << c.mode;
    EXPECT_EQ(b.instruction.value, c.flags == 0x03 ? 0xFFFF : 9) << c.mode;
  }
}

TEST(SecondModelBuildTest, SlotRoundTrip) {
  const SecondModelInstruction in = Ins(0x51, 0x0B, 0xC123, 7, 4321);
  const SecondModelInstruction out = DecodeSecondModelInstruction(EncodeSecondModelInstruction(in));
  EXPECT_EQ(out.flags, in.flags);
  EXPECT_EQ(out.channels, in.channels);
  EXPECT_EQ(out.period, in.period);
  EXPECT_EQ(out.m, in.m);
  EXPECT_EQ(out.value, in.value);
  EXPECT_EQ(out.endAddress, in.endAddress);
  EXPECT_EQ(out.cycleCount, in.cycleCount);
  // The round trip would also pass with the mask stored unchanged, so the raw byte is compared
  // too: 0x0B is stored as 0xF4.
  EXPECT_EQ(EncodeSecondModelInstruction(in)[1], static_cast<uint8_t>(~0x0B));  // stored complemented
}

}  // namespace
}  // namespace qv
