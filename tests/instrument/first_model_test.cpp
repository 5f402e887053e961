/*
 * Checks the decoding of a first-model instrument's two raw blocks, the 16-byte identification and
 * the 32-byte status, into numbers and display texts. Identifications are mostly built with
 * EncodeFirstModelId and statuses with the local Status helper, whose bytes a test may then
 * overwrite. The two blocks belong together: the status decoder also takes the identification,
 * because the fill is a share of the memory size found there, and the current time, from which the
 * end of a delay is counted. Expected texts are compared exactly, including missing zero padding.
 */
#include "instrument/first_model.h"

#include <gtest/gtest.h>

#include "common/binary.h"
#include "common/filetime.h"

namespace qv {
namespace {

// Seconds and smaller parts are zero, so the expected delay texts follow from whole minutes.
int64_t At(int y, int mo, int d, int h, int mi) { return ToFileTimeMs(CivilTime{y, mo, d, h, mi, 0, 0, 0}); }

TEST(FirstModelId, BcdFieldsAndRangeLetter) {
  const auto b = EncodeFirstModelId(1234, 8192, 0x75, 654321, 7, 9, 98);
  const FirstModelId id = DecodeFirstModelId(b);
  EXPECT_EQ(id.numberText, "1234");
  EXPECT_EQ(id.number, 1234u);
  EXPECT_EQ(id.memoryField, 8192);
  // The number 1234 is above 1000, so the field is multiplied by four: 8192 * 4 = 32768.
  EXPECT_EQ(id.memory, 8192u * 4);
  EXPECT_EQ(id.dateText, "07-09-98");
  EXPECT_EQ(id.sensorNumberText, "654321");
  EXPECT_EQ(id.pressureRange, 40);
  EXPECT_EQ(id.sensorTypeText, "Д100");
  EXPECT_EQ(id.twoChars, "  ");
}

TEST(FirstModelId, MemoryIsMultipliedOnlyAboveNumberThousand) {
  // The limit is strict: 1000 still keeps 16384, and 1001 is the first to give 16384 * 4 = 65536.
  const std::pair<uint32_t, uint32_t> cases[] = {{999, 16384}, {1000, 16384}, {1001, 65536}};
  for (auto [number, memory] : cases)
    EXPECT_EQ(DecodeFirstModelId(EncodeFirstModelId(number, 16384, 0x52, 1, 1, 1, 1)).memory, memory) << number;
}

TEST(FirstModelId, PressureRangeLetters) {
  struct Case {
    uint8_t letter;
    int range;
    const char* type;
  };
  // The range alone does not identify the code: 0x63 and 0x73 both mean 25 but differ in type. The
  // last two rows show the fallback, range 16 with type "Д0", which differs from 0x52 only in the
  // type text.
  const Case cases[] = {{0x52, 16, "Д16"}, {0x63, 25, "Д25"},  {0x73, 25, "Д100"}, {0x75, 40, "Д100"},
                        {0x77, 60, "Д100"}, {0x7C, 100, "Д100"}, {0x00, 16, "Д0"},   {0x41, 16, "Д0"}};
  for (const auto& c : cases) {
    const FirstModelId id = DecodeFirstModelId(EncodeFirstModelId(1, 8192, c.letter, 1, 1, 1, 1));
    EXPECT_EQ(id.pressureRange, c.range) << int(c.letter);
    EXPECT_EQ(id.sensorTypeText, c.type) << int(c.letter);
  }
}

TEST(FirstModelId, NibblesAboveNineGiveTheCharactersAfterNine) {
  std::array<uint8_t, 16> b{};
  // Byte 5 is read before byte 4, high nibble first, giving 1, A, 2, 3. Ten places after '0'
  // stands ':', hence "1:23".
  b[5] = 0x1A;
  b[4] = 0x23;
  const FirstModelId id = DecodeFirstModelId(b);
  EXPECT_EQ(id.numberText, "1:23");
  EXPECT_EQ(id.number, 1u);  // the value of the digits before the first non-digit
}

// Builds a status block in which only the first two bytes vary. The tests count on these values,
// so changing one here changes the expected fill, dates or texts below.
std::array<uint8_t, 32> Status(uint8_t init, uint8_t state) {
  std::array<uint8_t, 32> s{};
  s[0] = init;
  s[1] = state;
  s[3] = 12;   // threshold
  s[4] = 15;   // interval count
  s[7] = 1;    // minutes
  // Minute before hour, then day, month and year: the decoder shows them as 14:5 and 21-6-99.
  s[9] = 5, s[10] = 14;
  s[11] = 21, s[12] = 6, s[13] = 99;
  s[14] = 0x40;  // bank 1
  PutU16(&s[17], 1000);
  // The delay in minutes, which the delay test overwrites.
  PutU16(&s[20], 90);
  return s;
}

TEST(FirstModelStatus, StatesKindsAndFill) {
  const auto chars = EncodeFirstModelId(1500, 16384, 0x52, 1, 1, 1, 1);  // memory 65536
  // Bank 1 adds 32768, the counter 1000 counts double, and 16 is added: 34784 * 10000 / 65536 =
  // 5307, where 10000 means full. The product stays within 32 bits.
  const uint32_t computed = (32768u + 2000u + 16u) * 10000u / 65536u;
  struct Case {
    uint8_t init, state;
    const char* text;
    int kind;
    uint32_t fill;
  };
  // 0x20 selects the start by time and 0x40 the start by pressure; 0x80 marks a started
  // measurement and, together with it, 0x08 a finished one, whose fill is 10000 whatever the
  // counter says. 0x10 changes nothing. The last row shows that a first byte other than 0x5A
  // overrides the state: 0xA8 then gives neither a kind nor a full memory.
  const Case cases[] = {
      {0x5A, 0x20, "Ожидание начала измерения, с запуском по времени.", 1, computed},
      {0x5A, 0x40, "Ожидание начала измерения, с запуском по порогу давления.", 2, computed},
      {0x5A, 0xA0, "Идет измерение, запущеное по времени.", 1, computed},
      {0x5A, 0xA8, "Закончено измерение, запущеное по времени.", 1, 10000},
      {0x5A, 0xC0, "Идет измерение, запущеное по порогу давления.", 2, computed},
      {0x5A, 0xD0, "Идет измерение, запущеное по порогу давления.", 2, computed},
      {0x5A, 0xC8, "Закончено измерение, запущеное по порогу давления.", 2, 10000},
      {0x5A, 0xD8, "Закончено измерение, запущеное по порогу давления.", 2, 10000},
      {0x5A, 0x04, "Храниение данных", 0, computed},
      {0x5A, 0x01, "", 0, computed},
      {0x00, 0xA8, "Прибор не прошел внутреннюю инициализацию !", 0, computed},
  };
  for (const auto& c : cases) {
    const QUORVELSTAT st = DecodeFirstModelStatus(Status(c.init, c.state), chars, At(2024, 1, 1, 0, 0));
    EXPECT_EQ(st.stateText, c.text) << std::hex << int(c.state);
    EXPECT_EQ(st.kind, c.kind) << std::hex << int(c.state);
    EXPECT_EQ(st.fill, c.fill) << std::hex << int(c.state);
    EXPECT_EQ(st.initialised, c.init == 0x5A);
  }
}

TEST(FirstModelStatus, IntervalStartAndThreshold) {
  const auto chars = EncodeFirstModelId(500, 16384, 0x52, 1, 1, 1, 1);
  auto s = Status(0x5A, 0x20);
  // Only the two low bits of the unit byte count: 0xFD ends in binary 01 and means minutes like 1,
  // so 15 * 60 = 900. The value 3 falls back to seconds.
  const std::tuple<uint8_t, const char*, int> units[] = {{0, "15 с.", 15}, {1, "15 мин.", 900}, {2, "15 ч.", 54000},
                                                         {3, "15 с.", 15}, {0xFD, "15 мин.", 900}};
  for (auto [unit, text, seconds] : units) {
    s[7] = unit;
    const QUORVELSTAT st = DecodeFirstModelStatus(s, chars, At(2024, 1, 1, 0, 0));
    EXPECT_EQ(st.intervalText, text);
    EXPECT_EQ(st.intervalSeconds, seconds);
  }
  const QUORVELSTAT st = DecodeFirstModelStatus(s, chars, At(2024, 1, 1, 0, 0));
  EXPECT_EQ(st.startDateText, "21-6-99");
  EXPECT_EQ(st.startTimeText, "14:5");
  EXPECT_EQ(st.threshold, 12);
  // A memory field of 0 gives no fill rather than a division by zero.
  EXPECT_EQ(DecodeFirstModelStatus(s, EncodeFirstModelId(500, 0, 0x52, 1, 1, 1, 1), 0).fill, 0u);
}

TEST(FirstModelStatus, DelayEndCarriesThroughTheCalendar) {
  struct Case {
    int64_t now;
    int minutes;
    const char* text;
  };
  // The last row uses the largest delay two bytes can hold: 65535 minutes are 45 days, 12 hours
  // and 15 minutes, so 30 April 23:59 becomes 15 June 12:14.
  const Case cases[] = {
      {At(2024, 5, 6, 7, 8), 90, "6/5/2024 - 8:38"},
      {At(2023, 12, 31, 23, 50), 20, "1/1/2024 - 0:10"},
      {At(2024, 1, 20, 12, 0), 40 * 1440, "29/2/2024 - 12:0"},   // a leap February
      {At(2023, 1, 20, 12, 0), 40 * 1440, "1/3/2023 - 12:0"},
      {At(2023, 12, 20, 0, 0), 45 * 1440, "3/2/2024 - 0:0"},
      {At(2024, 4, 30, 23, 59), 65535, "15/6/2024 - 12:14"},
  };
  const auto chars = EncodeFirstModelId(1500, 16384, 0x52, 1, 1, 1, 1);
  for (const auto& c : cases) {
    auto s = Status(0x5A, 0x40);
    PutU16(&s[20], static_cast<uint16_t>(c.minutes));
    EXPECT_EQ(DecodeFirstModelStatus(s, chars, c.now).delayEndText, c.text) << c.minutes;
  }
}

}  // namespace
}  // namespace qv
