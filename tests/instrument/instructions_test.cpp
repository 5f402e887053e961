/*
 * Checks how an operator's choice of mode, value, intervals and channels becomes an instruction
 * record, how that record is packed into raw bytes, and how it is put into words. A mode text
 * enters BuildInstruction and yields either a refusal with a message or a record; the record then
 * goes to EncodeInstruction for the instrument or to TInstrTxt for the reader. The instrument's
 * version, memory mode and firmware release steer the result, so tests change one of these on a
 * copy of the same id and compare. With a calibration table, thresholds also make the way back
 * through DecodeInstruction.
 */
#include "instrument/instructions.h"

#include <gtest/gtest.h>

#include "data/calibration_files.h"
#include "calibration/calibration_table.h"
#include "instrument/record_fixtures.h"
#include "support/scripted_services.h"

namespace qv {
namespace {

// The leading space and the double space belong to the mode text. TInstrTxt keeps the double space
// for timed modes but drops the leading one.
const std::string kTimedWait = " Ожидание  в течение заданного времени";
const std::string kTimedMeasure = " Измерение  в течение заданного времени";
constexpr std::array<int, 4> kOnes{1, 1, 1, 1};

// Fixes the noise argument at 0, so tests that need a noise mode call BuildInstruction directly.
// The default set 0x0001 is the gauge alone.
InstructionBuild Build(const std::string& mode, long long value, int interval = 1, std::array<int, 4> ch = kOnes,
                       uint16_t set = 0x0001, InstrumentId id = test::ThirdModelId()) {
  return BuildInstruction(mode, value, interval, ch, 0, set, id);
}

// The wait lasts value * period seconds. Up to 32766 s the period holds the whole wait and the
// value is 1; longer waits take the first multiplier of 2, 8, 32 and so on that makes the value
// fit. 100000 / 2 = 50000 is still too big, so it becomes 8 * 12500. Division rounds down: 32767 s
// turns into 2 * 16383 = 32766 s.
TEST(BuildInstructionTest, TimedWaitsUseAnOddPowerOfTwoMultiplier) {
  struct Case {
    long long seconds;
    uint16_t period;
    int value;
  };
  const Case cases[] = {
      {1, 1, 1}, {32766, 32766, 1}, {32767, 2, 16383}, {40000, 2, 20000}, {100000, 8, 12500},
      {63244800, 2048, 30881},  // 732 days, rounded down to a multiple of 2048 s
  };
  for (const auto& c : cases) {
    const InstructionBuild b = Build(kTimedWait, c.seconds);
    ASSERT_TRUE(b.ok) << c.seconds;
    EXPECT_EQ(b.record.flags, 0x81) << c.seconds;
    EXPECT_EQ(b.record.channelSet, 1);
    EXPECT_EQ(b.record.period, c.period) << c.seconds;
    EXPECT_EQ(b.record.value, c.value) << c.seconds;
  }
  // One second more than the accepted 732 days is refused, which pins the exact limit.
  const InstructionBuild refused = Build(kTimedWait, 63244801);
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.error, "Задан слишком большой период времени");
}

// The gauge interval may reach 32767 s, those of the other four channels 254 s. Entry i of the
// channel array belongs to bit i + 1 of the set: 300 in entry 0 is refused with set 0x0003 but
// ignored with 0x0001.
TEST(BuildInstructionTest, IntervalLimits) {
  struct Case {
    int interval;
    std::array<int, 4> channels;
    uint16_t set;
    const char* error;  // nullptr: accepted
  };
  const Case cases[] = {
      {32768, kOnes, 1, "Интервал измерения по каналу манометра не может превышать 32767 секунд"},
      {32767, kOnes, 1, nullptr},
      {10, {300, 1, 1, 1}, 0x0003, "Интервал измерения по каналу термометра не может превышать 254 секунд"},
      {10, {1, 255, 1, 1}, 0x0005, "Интервал измерения по каналу СТИ не может превышать 254 секунд"},
      {10, {1, 1, 999, 1}, 0x0009, "Интервал измерения по каналу резистивиметра не может превышать 254 секунд"},
      {10, {1, 1, 1, 1000}, 0x0011, "Интервал измерения по каналу влагомера не может превышать 254 секунд"},
      {10, {300, 300, 300, 300}, 0x0001, nullptr},  // intervals of absent channels are not looked at
      {10, {254, 254, 254, 254}, 0x001F, nullptr},
  };
  for (const auto& c : cases) {
    const InstructionBuild b = Build(kTimedMeasure, 10, c.interval, c.channels, c.set);
    if (c.error) {
      EXPECT_FALSE(b.ok);
      EXPECT_EQ(b.error, c.error);
    } else {
      EXPECT_TRUE(b.ok) << b.error;
    }
  }
  // Channel intervals below 1 are raised to 1 instead of being refused, so {0, -5, 7, 0} is stored
  // as 1, 1, 7, 1.
  const InstructionBuild zero = Build(kTimedMeasure, 10, 10, {0, -5, 7, 0}, 0x001F);
  ASSERT_TRUE(zero.ok);
  EXPECT_EQ(zero.record.params[0], 1);
  EXPECT_EQ(zero.record.params[1], 1);
  EXPECT_EQ(zero.record.params[2], 7);
  EXPECT_EQ(zero.record.params[3], 1);
}

// The flags add up from the words: 0x80 for a wait, 0x40 for pressure, 0x20 for temperature, 0x10
// for an upper threshold, 0x01 for an instruction still to be done. An upper temperature wait is
// therefore 0x80 + 0x20 + 0x10 + 0x01 = 0xB1. Threshold measurements add the gauge to the chosen
// set, waits replace the set with the gauge alone, and filling the memory ignores the value 7 in
// favour of 0xFFFF.
TEST(BuildInstructionTest, ModesByTheWordsOfTheirNames) {
  struct Case {
    std::string mode;
    uint8_t flags;
    uint16_t channelSet;
    int value;
  };
  // Chosen channel set: thermometer only (bit 1); version 3.
  const Case cases[] = {
      {" Измерение  до верхнего порога давления", 0x51, 0x0003, 7},
      {" Измерение  до нижнего порога темп-ры", 0x21, 0x0003, 7},
      {" Измерение  до заполнения памяти", 0x03, 0x0002, 0xFFFF},
      {kTimedMeasure, 0x01, 0x0002, 7},
      {" Ожидание  верхнего порога температуры", 0xB1, 0x0001, 7},
      {" Ожидание  нижнего порога давления", 0xC1, 0x0001, 7},
  };
  for (const auto& c : cases) {
    const InstructionBuild b = Build(c.mode, 7, 30, kOnes, 0x0002);
    ASSERT_TRUE(b.ok) << c.mode;
    EXPECT_EQ(b.record.flags, c.flags) << c.mode;
    EXPECT_EQ(b.record.channelSet, c.channelSet) << c.mode;
    EXPECT_EQ(b.record.value, c.value) << c.mode;
    EXPECT_EQ(b.record.startAddress, 0);
    EXPECT_EQ(b.record.count32, 0u);
  }
  // A threshold wait checks at its interval, at least every second.
  EXPECT_EQ(Build(" Ожидание  нижнего порога давления", 5, 30).record.period, 30);
  EXPECT_EQ(Build(" Ожидание  нижнего порога давления", 5, 0).record.period, 1);
  // Values below 1 count as 1.
  EXPECT_EQ(Build(kTimedMeasure, 0).record.value, 1);
  // Format version 5 and above always record the gauge.
  InstrumentId v5 = test::ThirdModelId();
  v5.version = 5;
  // The same timed measurement keeps 0x0002 at version 3 in the cases above; here bit 0 is added.
  EXPECT_EQ(Build(kTimedMeasure, 7, 30, kOnes, 0x0002, v5).record.channelSet, 0x0003);
}

TEST(BuildInstructionTest, FractionalGaugeIntervalsAndNoiseMode) {
  // An interval of 0 or less selects a fraction of a second: the high byte is 0xFF and the low
  // byte the negated interval, so -3 gives 0xFF03. Whole seconds end at 32767 (0x7FFF) and cannot
  // collide with these codes.
  EXPECT_EQ(Build(kTimedMeasure, 5, 0).record.period, 0xFF00);   // 1/2 s
  EXPECT_EQ(Build(kTimedMeasure, 5, -1).record.period, 0xFF01);  // 1/4 s
  EXPECT_EQ(Build(kTimedMeasure, 5, -3).record.period, 0xFF03);
  const InstrumentId id = test::ThirdModelId();
  // The noise mode reaches param13 only when bit 12 is in the channel set; with 0x0001 the byte
  // stays 0xFF although mode 2 was passed.
  EXPECT_EQ(BuildInstruction(kTimedMeasure, 5, 1, kOnes, 2, 0x1001, id).record.param13, 0xFE);
  EXPECT_EQ(BuildInstruction(kTimedMeasure, 5, 1, kOnes, 5, 0x1001, id).record.param13, 0xFD);
  EXPECT_EQ(BuildInstruction(kTimedMeasure, 5, 1, kOnes, 2, 0x0001, id).record.param13, 0xFF);
}

// A ring memory overrides the requested mode: even a timed wait becomes a measurement with flags 0
// and value 0xFFFF. Only the interval of 5 s survives from the request.
TEST(BuildInstructionTest, RingMemoryMeasuresEndlessly) {
  InstrumentId ring = test::ThirdModelId();
  ring.memoryMode = kMemoryRing;
  for (const std::string& mode : {kTimedMeasure, kTimedWait, std::string(" Измерение  до верхнего порога давления")}) {
    const InstructionBuild b = Build(mode, 100, 5, kOnes, 0x0003, ring);
    ASSERT_TRUE(b.ok);
    EXPECT_EQ(b.record.flags, 0) << mode;
    EXPECT_EQ(b.record.value, 0xFFFF) << mode;
    EXPECT_EQ(b.record.period, 5);
    EXPECT_EQ(TInstrTxt(b.record).mode, "Измерение непрерывно по кольцу, интервал 5 c.");
    uint8_t raw[16];
    ASSERT_EQ(EncodeInstruction(b.record, raw, ring), 16u);
    EXPECT_EQ(raw[0], 0);
    EXPECT_EQ(GetU16(raw + 3), 0xFFFF);
  }
}

// Words are stored low byte first, so 1234 (0x04D2) appears as D2 04. Bit 2 of the flags is
// cleared on writing, which turns 0x0F into 0x0B.
TEST(EncodeInstructionTest, RawLayoutByRelease) {
  InstructionRecord r;
  r.flags = 0x0F;  // bits 2 and 3 are the writer's
  r.channelSet = 0x1003;
  r.value = 1234;
  r.period = 0xFF01;
  r.params = {1, 2, 3, 4, 5, 6};
  r.param13 = 0xFD;
  InstrumentId id = test::ThirdModelId();

  uint8_t raw16[16];
  ASSERT_EQ(EncodeInstruction(r, raw16, id), 16u);
  const uint8_t expect16[16] = {0x0B, 0x03, 0x10, 0xD2, 0x04, 0x01, 0xFF, 1, 2, 3, 4, 5, 6, 0xFD, 0xFF, 0xFF};
  EXPECT_TRUE(std::equal(raw16, raw16 + 16, expect16));

  // Firmware release 0 selects the 32-byte form. There bits 2 and 3 are both cleared and param13
  // is not stored: 0xFF fills everything from byte 13 on.
  id.firmwareRelease = 0;
  uint8_t raw32[32];
  ASSERT_EQ(EncodeInstruction(r, raw32, id), 32u);
  EXPECT_EQ(raw32[0], 0x03);
  EXPECT_EQ(GetU16(raw32 + 3), 1234);
  for (int i = 13; i < 32; ++i) EXPECT_EQ(raw32[i], 0xFF) << i;
  EXPECT_EQ(EncodeInstruction(r, std::span<uint8_t>(raw32, 31), id), 0u);  // too small: nothing written
}

// The user gives thresholds in MPa or °C, while the raw record holds a sensor code, so encoding
// and decoding need the same calibration table.
TEST(EncodeInstructionTest, ThresholdsGoBackIntoSensorCodes) {
  test::TempDir dir;
  test::WriteText(CTable::FilePath(dir.path().string(), 1234),
                  test::CalibrationText(true, test::FiveColumnCoefficients()));
  const CTable table(1234, calib::kFile, {}, dir.path().string());
  const InstrumentId id = test::ThirdModelId();
  for (const auto& [mode, value] : {std::pair<std::string, int>{" Измерение  до верхнего порога давления", 15},
                                    {" Ожидание  нижнего порога температуры", 45}}) {
    const InstructionBuild b = Build(mode, value, 10);
    uint8_t raw[16];
    ASSERT_EQ(EncodeInstruction(b.record, raw, id, &table), 16u);
    const uint16_t code = GetU16(raw + 3);
    // Without this check, an encoder and decoder that both ignored the table would still pass the
    // round trip.
    EXPECT_NE(code, value);
    // Read back through the same table: the threshold the user gave.
    EXPECT_EQ(DecodeInstruction(raw, id, &table).value, value) << mode;
  }
}

TEST(InstructionText, ModeAndChannelTexts) {
  struct Case {
    uint8_t flags;
    uint16_t channels;
    int value;
    uint16_t period;
    const char* mode;
    const char* channelsText;
    bool finished;
  };
  // Durations are value * period, so 3 * 1200 s reads as 1 hour; with a fractional period the
  // value itself counts seconds. The interval is printed only when the gauge is in the set, and
  // waits list no channels. A cleared bit 0 means finished, except that flags 0 is the endless
  // ring measurement. Texts are compared byte for byte and mix Latin and Cyrillic letters that
  // look alike, so copy them rather than retype them.
  const Case cases[] = {
      {0xFF, 0x0001, 1, 1, "нет", "", false},
      {0x81, 0x0001, 1, 3600, "Ожидание  в течение 1 ч.", "", false},
      {0x80, 0x0001, 3, 1200, "Ожидание  в течение 1 ч.", "", true},
      {0xB1, 0x0001, 50, 30, "Ожидание верхн. порога по темп.(50 °C)", "", false},
      {0xC1, 0x0001, 5, 30, "Ожидание нижн. порога по давл.(5 МПа)", "", false},
      {0x51, 0x0003, 12, 10, "Измерение до верхн. порога по давл.(12 МПа), интервал 10 c.", "P,Т", false},
      {0x21, 0x000A, 90, 10, "Измерение до нижн. порога по темп.(90 °C)", "Т,РИСТ", false},
      {0x01, 0x000B, 60, 60, "Измерение  в течение 1 ч., интервал 1 мин.", "P,Т,РИСТ", false},
      {0x01, 0x0001, 10, 0xFF01, "Измерение  в течение 10 c., интервал 1/4 с", "P", false},
      {0x01, 0x0001, 8, 0xFF00, "Измерение  в течение 8 c., интервал 1/2 с", "P", false},
      {0x02, 0x0001, 1, 3661, "Регистрация до заполнения памяти., интервал 1 ч. 01 мин. 01 c.", "P", true},
      {0x00, 0x0001, 0xFFFF, 90, "Измерение непрерывно по кольцу, интервал 1 мин. 30 c.", "P", false},
      {0x01, 0x0006, 1, 5, "Измерение  в течение 5 c.", "Т,СТИ", false},
      {0x01, 0xF01F, 1, 5, "Измерение  в течение 5 c., интервал 5 c.", "P,Т,РИСТ,Влаг.,СТИ,ЛМ,Рacх.,ГК,Шум.", false},
  };
  for (const auto& c : cases) {
    InstructionRecord r;
    r.flags = c.flags;
    r.channelSet = c.channels;
    r.value = c.value;
    r.period = c.period;
    const InstructionText t = TInstrTxt(r);
    EXPECT_EQ(t.mode, c.mode) << std::hex << int(c.flags);
    EXPECT_EQ(t.channels, c.channelsText) << std::hex << int(c.flags);
    EXPECT_EQ(t.finished, c.finished) << std::hex << int(c.flags);
  }
}

}  // namespace
}  // namespace qv
