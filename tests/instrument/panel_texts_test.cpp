/*
 * Builds raw characteristics and status buffers for three instrument models and checks the panel
 * shown for each: labels, hints, visibility and the list of instructions. Each test encodes an id,
 * places times, addresses and records at the offsets the model uses, and passes both buffers to
 * the model's Show function, with a calibration table where ranges or battery voltage are wanted.
 * The fixture owns that table and the temporary directory behind it. The last test turns a filled
 * panel into plain text for printing. Expected texts are compared exactly, including dashes and
 * padding.
 */
#include "instrument/panel_texts.h"

#include <gtest/gtest.h>

#include <cstring>

#include "common/text.h"
#include "data/calibration_files.h"
#include "instrument/first_model.h"
#include "instrument/instructions.h"
#include "instrument/record_fixtures.h"
#include "instrument/second_model.h"
#include "support/scripted_services.h"

namespace qv {
namespace {

using test::CharBuf;
using test::StatusBuf;

// Only the first 512 bytes are set to 0xFF, the state of unused instruction slots; the remainder
// is zero. Tests then fill in just the slots and state bytes they need, and the list ends at the
// first slot left at 0xFF.
StatusBuf ThirdStatus() {
  StatusBuf s{};
  std::memset(s.data(), 0xFF, 512);
  return s;
}

// Writes one 16-byte slot, words low byte first. Bytes 7 to 13 are left as they were, so after
// ThirdStatus the channel intervals remain 0xFF.
void PutRecord(StatusBuf& s, int slot, uint8_t flags, uint16_t channels, uint16_t value, uint16_t period) {
  uint8_t* r = &s[slot * 16];
  r[0] = flags;
  PutU16(r + 1, channels);
  PutU16(r + 3, value);
  PutU16(r + 5, period);
  PutU16(r + 14, 0xFFFF);
}

// The directory is declared before the table and so outlives it on destruction.
class PanelTest : public ::testing::Test {
 protected:
  // Writes a calibration file for the number and then loads it from the same directory. The
  // returned reference belongs to the fixture and is valid until the next call, which replaces the
  // table.
  const CTable& Table(uint32_t number, int variant = calib::kFile) {
    test::CalibrationTextOptions o;
    // The battery voltage is the raw code times this k.
    o.ini = "[upower]\nk=0.0392\n";
    test::WriteText(CTable::FilePath(dir.path().string(), number),
                    test::CalibrationText(true, test::FiveColumnCoefficients(), o));
    table = std::make_unique<CTable>(number, variant, std::span<const uint8_t>{}, dir.path().string());
    return *table;
  }
  test::TempDir dir;
  std::unique_ptr<CTable> table;
};

// Fills every part of the status that the panel reads for this model, so that one call checks the
// whole set of labels and hints.
TEST_F(PanelTest, ThirdModelCharacteristicsAndState) {
  InstrumentId id = test::ThirdModelId();
  id.day = 3;
  id.month = 3;
  const CharBuf chars = test::Chars(id);
  StatusBuf s = ThirdStatus();
  // The switch-on time lies at byte 224, which is 14 * 16, directly behind the 14 instruction
  // slots.
  PutU32(&s[224], EncodeTime(CivilTime{2024, 5, 6, 7, 8, 9, 0, 0}, id));
  uint8_t* st = test::State(s);
  PutU32(st, EncodeTime(CivilTime{2024, 5, 7, 17, 0, 5, 0, 0}, id));
  // Together with the zero in st[5] this forms the memory address, low byte first: 4000 * 256 =
  // 1024000, a quarter of the memory.
  PutU16(st + 6, 4000);
  st[5] = 0;
  // The code sits in the high byte of the word. With k = 0.0392 from the fixture's table, 128 *
  // 0.0392 = 5.02, shown as 5.0 V.
  PutU16(st + 24 + 14, 128 << 8);  // battery code 128
  st[60] = 10;
  st[61] = 42;
  // The high nibble counts the hangs, the low one holds flags: bit 0 for a supply loss, bit 1 for
  // a processor reset, as the warnings test shows.
  st[62] = 0x21;  // supply loss, two hangs
  st[63] = 0x04;
  PutRecord(s, 0, 0x08, 0x0003, 60, 60);  // finished
  PutRecord(s, 1, 0x09, 0x0003, 120, 30);  // in progress
  // The current slot is counted from 0, so 1 puts the progress mark on the second item, ">2".
  st[4] = 1;

  const InstrumentPanel p = ShowThirdModel(chars, s, &Table(1234));
  EXPECT_EQ(p.labels.at("nplbl"), "Номер прибора: 1234");
  EXPECT_EQ(p.hints.at("nplbl"), "версия микрокода: 3.3.4");
  EXPECT_EQ(p.labels.at("dilbl"), "Дата изготовления: 3-03-2004");
  EXPECT_EQ(p.labels.at("vilbl"), "Исполнение: комплекс,2 параметра");
  // o = (512 - 10) * 8000 - 4 * 14 = 4015944; s = 2: o / 7 / 1000 * 1000 and o / 5000 * 1000.
  EXPECT_EQ(p.labels.at("oplbl"), "Объем памяти: 573000—803000 точек");
  EXPECT_EQ(p.labels.at("tdlbl"), "Тип датчика: P25");
  EXPECT_EQ(p.labels.at("ndlbl"), "Номер датчика: 654321");
  EXPECT_EQ(p.labels.at("KSAlbl"), "Аппаратура: КВЕР-Б3-42 — 80/40");
  EXPECT_EQ(p.labels.at("dplbl"), "Диапазон P: от 0 до 40 МПа");
  EXPECT_EQ(p.labels.at("dtlbl"), "Диапазон T: от -15.00 до 116.07 °C");
  EXPECT_EQ(p.labels.at("vvlbl"), "Время включения: 6-05-2024 7:08:09");
  EXPECT_EQ(p.labels.at("zplbl"), "Заполнение памяти 25.00%");  // 1024000 of 4095996 bytes
  EXPECT_EQ(p.hints.at("zplbl"), "Указатель стека процессора=0AH");
  EXPECT_EQ(p.labels.at("BatVlbl"), "Напряжение батареи: 5.0 В");
  EXPECT_TRUE(p.visible.at("BatVlbl"));
  EXPECT_EQ(p.labels.at("PribCurTimelbl"), "Время в приборе: 7-05-2024 17:00:05");
  EXPECT_EQ(p.hints.at("PribCurTimelbl"), "42");
  EXPECT_EQ(p.hints.at("Label2"), "Зафиксировано пропадание питания, число зависаний программы: 2");
  EXPECT_EQ(p.labels.at("FlashStatelbl"), "");
  EXPECT_EQ(p.listTitle, "Инструкции.");
  EXPECT_TRUE(p.listEnabled);
  ASSERT_EQ(p.items.size(), 2u);
  EXPECT_EQ(p.items[0].caption, "+1");
  // 60 points at 60 s make the hour, as in TInstrTxt; the panel appends the channel names to the
  // mode text.
  EXPECT_EQ(p.items[0].text, "Измерение  в течение 1 ч., интервал 1 мин. Вкл. каналы: P,Т");
  EXPECT_EQ(p.items[1].caption, ">2");
  EXPECT_FALSE(p.wellheadGauge);
  EXPECT_FALSE(p.turnOffEnabled);
}

// The state byte points at slot 0, whose record has bit 0 cleared and so counts as finished. The
// plus sign takes precedence, and the second record gets no mark because it is not the current
// one.
TEST_F(PanelTest, FinishedMarkWinsOverInProgress) {
  const InstrumentId id = test::ThirdModelId();
  StatusBuf s = ThirdStatus();
  PutRecord(s, 0, 0x08, 0x0001, 60, 60);
  PutRecord(s, 1, 0x09, 0x0001, 60, 60);
  test::State(s)[4] = 0;
  const InstrumentPanel p = ShowThirdModel(test::Chars(id), s, nullptr);
  EXPECT_EQ(p.items[0].caption, "+1");
  EXPECT_EQ(p.items[1].caption, "2");
}

// A lone gauge is named after the memory mode, and only the ring variant sets wellheadGauge.
// Several channels are named by their number of parameters: 0x000B has three, while bit 12 brings
// seven of its own, so 0x1001 gives 8. Version 7 yields the unknown design for channel sets that
// version 3 recognises.
TEST_F(PanelTest, ThirdModelDesignTexts) {
  struct Case {
    uint16_t channels;
    uint8_t memoryMode;
    uint16_t version;
    const char* design;
    bool wellhead;
  };
  const Case cases[] = {
      {0x0001, kMemoryRing, 3, "устьевой манометр", true},
      {0x0001, kMemoryFastGauge, 3, "быстрый манометр", false},
      {0x0001, kMemoryNormal, 3, "манометр", false},
      {0x000B, kMemoryNormal, 3, "комплекс,3 параметра", false},
      {0x001F, kMemoryNormal, 3, "комплекс,4 параметра", false},        // СТИ (bit 2) is not counted
      {0x1001, kMemoryNormal, 3, "комплекс-шумомер,8 параметров", false},
      {0x6000, kMemoryNormal, 3, "модуль привязки,2 параметра", false},
      {0x0181, kMemoryNormal, 3, "манометр", false},                    // bits 7 and 8 are not counted
      {0x0002, kMemoryNormal, 3, "неизвестный", false},
      {0x000B, kMemoryNormal, 7, "неизвестный", false},
      {0x0001, kMemoryRing, 7, "неизвестный", false},
  };
  for (const auto& c : cases) {
    InstrumentId id = test::ThirdModelId();
    id.channels = c.channels;
    id.memoryMode = c.memoryMode;
    id.version = c.version;
    const InstrumentPanel p = ShowThirdModel(test::Chars(id), ThirdStatus(), nullptr);
    EXPECT_EQ(p.labels.at("vilbl"), std::string("Исполнение: ") + c.design) << std::hex << c.channels;
    EXPECT_EQ(p.wellheadGauge, c.wellhead) << std::hex << c.channels;
  }
}

// All divisions are whole-number ones and round down to full thousands: 4015944 / 5000 = 803 gives
// 803000. For firmware build 3 the shorter page header leaves (512 - 6) * 8000 - 56 = 4047944
// bytes, hence 809000. The fast gauge range starts with the larger figure and uses a plain hyphen
// where the other ranges have a long dash.
TEST_F(PanelTest, ThirdModelMemoryCapacity) {
  struct Case {
    uint16_t channels;
    uint8_t memoryMode;
    uint8_t firmwareBuild;
    const char* text;
  };
  // o = (512 - 10) * 8000 - 4 * 14 = 4015944 measurement bytes.
  const Case cases[] = {
      {0x0001, kMemoryNormal, 4, "803000 точек"},                 // o / 5000 * 1000
      {0x0001, kMemoryFastGauge, 4, "1329000-803000 точек"},      // (504 * 8000 / 3033) * 1000 first
      {0x0003, kMemoryNormal, 4, "573000—803000 точек"},          // o / 7 / 1000 * 1000
      {0x6000, kMemoryNormal, 4, "803000—1338000 точек"},         // no gauge: o / 5000 and o / 3000
      {0x0001, kMemoryNormal, 3, "809000 точек"},                 // 6 bytes of page header
      {0x0002, kMemoryNormal, 4, "803000 точек"},                 // one parameter, gauge or not
      {0x0004, kMemoryNormal, 4, ""},                             // СТИ alone counts 0 parameters
  };
  for (const auto& c : cases) {
    InstrumentId id = test::ThirdModelId();
    id.channels = c.channels;
    id.memoryMode = c.memoryMode;
    id.firmwareBuild = c.firmwareBuild;
    const InstrumentPanel p = ShowThirdModel(test::Chars(id), ThirdStatus(), nullptr);
    EXPECT_EQ(p.labels.at("oplbl"), std::string("Объем памяти: ") + c.text) << std::hex << c.channels;
  }
}

// Without a calibration table the labels that depend on it are absent from the map, not empty,
// which is why count is used here instead of at.
TEST_F(PanelTest, ThirdModelFlagsAndWarnings) {
  InstrumentId id = test::ThirdModelId();
  id.version = 5;
  StatusBuf s = ThirdStatus();
  // Zero in this byte disables the list and empties it; the ordinary state in the first test uses
  // 0x04.
  test::State(s)[63] = 0;  // measurements stopped for a low battery
  test::State(s)[62] = 0x02;
  InstrumentPanel p = ShowThirdModel(test::Chars(id), s, nullptr);
  // Version 5 offers turning off, while the version of the default id in the first test does not.
  EXPECT_TRUE(p.turnOffEnabled);
  EXPECT_EQ(p.listTitle, "Инструкции. Низкое напряжение батареи - измерения остановлены !");
  EXPECT_FALSE(p.listEnabled);
  EXPECT_TRUE(p.items.empty());
  EXPECT_EQ(p.hints.at("Label2"), "Зафиксировано сброс процессора");
  EXPECT_EQ(p.labels.count("dtlbl"), 0u);  // no table: the range is left as it stands
  EXPECT_EQ(p.labels.count("BatVlbl"), 0u);
  // With a ring there is no fill percentage, so the same label shows the position within the ring
  // instead.
  id.memoryMode = kMemoryRing;
  p = ShowThirdModel(test::Chars(id), s, nullptr);
  EXPECT_EQ(p.labels.at("zplbl").rfind("Кольцо памяти в точке ", 0), 0u);
}

// Buffers of zeros must give a complete panel for both models. For the third model, flags 0 mean
// the endless ring measurement; an empty slot would be 0xFF.
TEST_F(PanelTest, ZeroedBuffersShowNumberZero) {
  CharBuf chars{};
  StatusBuf s{};
  const InstrumentPanel p = ShowThirdModel(chars, s, nullptr);
  EXPECT_EQ(p.labels.at("nplbl"), "Номер прибора: 0");
  EXPECT_EQ(p.labels.at("vilbl"), "Исполнение: неизвестный");
  EXPECT_EQ(p.labels.at("dilbl"), "Дата изготовления: 0-00-0");
  // Zero records are valid instructions to the instrument's list reader; the list shows them.
  EXPECT_EQ(p.items.size(), 15u);
  const InstrumentPanel second = ShowSecondModel(chars, s, nullptr, false);
  EXPECT_EQ(second.labels.at("nplbl"), "Номер прибора: 0");
  EXPECT_EQ(second.labels.at("zplbl"), "Заполнение памяти: 0.00%");
}

// Only the flags and the value vary between the test's records. The fixed fields come out on the
// panel as an interval of 5 s and the channels P,Tм.
SecondModelInstruction Ins(uint8_t flags, uint16_t value) {
  SecondModelInstruction i;
  i.flags = flags;
  i.channels = 0;
  i.period = 0xC040;
  i.m = 5;
  i.value = value;
  return i;
}

// Runs one set of buffers through the panel three times: with a table, with the extra service
// details, and with an address past the end of the memory.
TEST_F(PanelTest, SecondModelPanel) {
  SecondModelId id;
  id.number = 321;
  id.complex = true;
  id.sensorType = 0x19;
  id.sensorNumber = 4567;
  id.day = 9, id.month = 12, id.year = 1999;
  id.memoryKiB = 256;
  id.pressureRange = 25;
  id.designFigure = 36;
  CharBuf chars{};
  const auto idBytes = EncodeSecondModelId(id);
  std::memcpy(chars.data(), idBytes.data(), 16);
  StatusBuf s{};
  // Sixteen slots of 16 bytes are marked unused first, so the list stops after the four records
  // written below.
  std::memset(s.data(), 0xFF, 256);
  // Flags 0x00 stand for a finished instruction and 0x01 for the one in progress, which gives the
  // marks +1, +2, +3 and >4.
  for (int i = 0; i < 4; ++i) {
    const auto raw = EncodeSecondModelInstruction(Ins(i < 3 ? 0x00 : 0x01, 100));
    std::memcpy(&s[16 * i], raw.data(), 16);
  }
  // The switch-on time is stored as plain bytes in the order second, minute, hour, day, month,
  // followed by a two-byte year.
  s[1008] = 7, s[1009] = 5, s[1010] = 14, s[1011] = 2, s[1012] = 3;
  PutU16(&s[1013], 2000);
  // The running time is a count of seconds: 2 days, 3 hours, 4 minutes and 5 seconds. It appears
  // in the list title only when the last argument is true.
  PutI64(&s[1015], 2 * 86400 + 3 * 3600 + 4 * 60 + 5);
  // Measurements start at 40960, so the fill counts from there: 26214 of 262144 bytes is 10.00%.
  // BankedAddress converts the linear address to the instrument's form, which is then stored in
  // three bytes, low byte first.
  const uint32_t address = BankedAddress(40960 + 26214);  // 10 % of 256 KiB
  s[1024] = address & 0xFF, s[1025] = (address >> 8) & 0xFF, s[1026] = address >> 16;

  InstrumentPanel p = ShowSecondModel(chars, s, &Table(321, calib::kFileFastThermometer), false);
  EXPECT_EQ(p.labels.at("nplbl"), "Номер прибора: 321");
  EXPECT_EQ(p.labels.at("dilbl"), "Дата изготовления: 9-12-1999");
  EXPECT_EQ(p.labels.at("vilbl"), "Исполнение: комплексный");
  EXPECT_EQ(p.labels.at("oplbl"), "Объем памяти: 25395—63488 точек");
  EXPECT_EQ(p.labels.at("tdlbl"), "Тип датчика: D25");
  EXPECT_EQ(p.labels.at("KSAlbl"), "Аппаратура: КВЕР-Б2-36 — 36/25 \"ВЕЛДА\"");
  EXPECT_EQ(p.labels.at("dplbl"), "Диапазон P: от 0 до 25 МПа");
  EXPECT_EQ(p.labels.at("dtlbl"), "Диапазон T: от -15.00 до 116.07 °C");
  EXPECT_EQ(p.labels.at("vvlbl"), "Время включения: 2-03-2000 14:05:07");
  EXPECT_EQ(p.labels.at("zplbl"), "Заполнение памяти: 10.00%");
  EXPECT_FALSE(p.visible.at("BatVlbl"));
  EXPECT_FALSE(p.visible.at("PribCurTimelbl"));
  EXPECT_FALSE(p.turnOffEnabled);
  EXPECT_EQ(p.hints.at("Label2"), "");
  EXPECT_EQ(p.listTitle, "Инструкция прибору.");
  ASSERT_EQ(p.items.size(), 4u);
  EXPECT_EQ(p.items[0].caption, "+1");
  EXPECT_EQ(p.items[2].caption, "+3");
  EXPECT_EQ(p.items[3].caption, ">4");
  EXPECT_EQ(p.items[3].text, "Измерение 100 точек, интервал 5 c. Вкл. каналы: P,Tм");

  // The last argument adds the raw address to the fill label and the running time to the title;
  // the other figures come from the same buffers as before.
  p = ShowSecondModel(chars, s, nullptr, true);
  EXPECT_EQ(p.labels.at("zplbl"), "Заполнение памяти: 10.00%(" + Format("%06X", address) + "H)");
  EXPECT_EQ(p.listTitle, "Инструкция прибору. Наработка прибора: 2д.3ч.4м.5c.");

  // An address beyond the memory shows a full memory.
  const uint32_t beyond = BankedAddress(40960 + 300 * 1024);
  s[1024] = beyond & 0xFF, s[1025] = (beyond >> 8) & 0xFF, s[1026] = beyond >> 16;
  EXPECT_EQ(ShowSecondModel(chars, s, nullptr, false).labels.at("zplbl"), "Заполнение памяти: 100.00%");
}

// The characteristics take 16 bytes and the status begins with 32 bytes of state; the 512 bytes
// behind them stay zero because no calibration is used here.
TEST_F(PanelTest, FirstModelPanel) {
  std::array<uint8_t, 32 + 512> status{};
  status[0] = 0x5A;
  status[1] = 0xA8;  // finished: 100 % whatever the pointer
  status[4] = 10;
  status[7] = 1;
  status[9] = 30, status[10] = 8;
  status[11] = 1, status[12] = 2, status[13] = 3;
  // A delay in minutes. Added to 7:08 it ends at 8:08, which the panel prints without padding as
  // 8:8.
  PutU16(&status[20], 60);
  // The time is passed in as a fixed value, so the end of the delay does not depend on the clock
  // of the machine running the test.
  const int64_t now = ToFileTimeMs(CivilTime{2024, 5, 6, 7, 8, 0, 0, 0});
  struct Case {
    uint32_t number;
    const char* fill;
    const char* memory;
  };
  // The two numbers lie on either side of a boundary. With the same status, 999 gives no fill
  // figure and a different memory size than 1000; it is also padded to four digits.
  const Case cases[] = {{999, "неопределимо", "4094"}, {1000, "100.00%", "4088"}};
  for (const auto& c : cases) {
    const auto chars = EncodeFirstModelId(c.number, 16384, 0x75, 123, 1, 2, 99);
    CharBuf buf{};
    std::memcpy(buf.data(), chars.data(), 16);
    const InstrumentPanel p = ShowFirstModel(buf, status, nullptr, now);
    EXPECT_EQ(p.labels.at("zplbl"), std::string("Заполнение памяти: ") + c.fill);
    EXPECT_EQ(p.labels.at("oplbl"), std::string("Объем памяти: ") + c.memory);
    EXPECT_EQ(p.labels.at("nplbl"), "Номер прибора: " + std::string(c.number == 999 ? "0999" : "1000"));
    EXPECT_EQ(p.labels.at("dilbl"), "Дата изготовления: 01-02-99");
    EXPECT_EQ(p.labels.at("vilbl"), "Исполнение: манометр");
    EXPECT_EQ(p.labels.at("tdlbl"), "Тип датчика: Д100");
    EXPECT_EQ(p.labels.at("ndlbl"), "Номер датчика: 000123");
    EXPECT_EQ(p.labels.at("KSAlbl"), "Аппаратура: КВЕР-Б1-36 — 80/60");
    EXPECT_EQ(p.labels.at("vvlbl"), "Время включения: 1-2-3 8:30");
    EXPECT_EQ(p.listTitle, "Информация о работе прибора");
    EXPECT_TRUE(p.listEnabled);
    ASSERT_EQ(p.items.size(), 3u);
    EXPECT_EQ(p.items[0].text, "Состояние: Закончено измерение, запущеное по времени.");
    EXPECT_EQ(p.items[1].text, "Интервал регистрации: 10 мин.");
    EXPECT_EQ(p.items[2].caption, "3");
    EXPECT_EQ(p.items[2].text, "Задержка по времени: до 6/5/2024 - 8:8");
  }
  status[1] = 0xC0;  // started by the pressure threshold
  // For a start by pressure, the third line takes the threshold in MPa from this byte and replaces
  // the delay.
  status[3] = 7;
  const auto chars = EncodeFirstModelId(1000, 16384, 0x75, 123, 1, 2, 99);
  CharBuf buf{};
  std::memcpy(buf.data(), chars.data(), 16);
  InstrumentPanel p = ShowFirstModel(buf, status, nullptr, now);
  EXPECT_EQ(p.items[2].text, "Порог по давлению: 7 МПа");
  status[0] = 0;  // not initialised: no third line
  p = ShowFirstModel(buf, status, nullptr, now);
  EXPECT_EQ(p.items[0].text, "Состояние: Прибор не прошел внутреннюю инициализацию !");
  EXPECT_EQ(p.items.size(), 2u);
}

// The ranges come from a calibration stored in the instrument itself, so the words are laid out by
// hand in the 512 bytes after the state.
TEST_F(PanelTest, FirstModelRangesFromTheStoredCalibration) {
  std::array<uint8_t, 32 + 512> status{};
  // Every knot: T = code * 0.01, P = code * 0.002 MPa; limits 100, 60, 30 °C; full scale 40.
  auto word = [&](int i, uint16_t w) { PutU16(&status[32 + 2 * i], w); };
  // Two temperature tables of 8 knots with 3 words each fill words 0 to 47. Only the third word of
  // a knot, its slope, is set.
  for (int t = 0; t < 2; ++t)
    for (int k = 0; k < 8; ++k) word(24 * t + 3 * k + 2, 4096);
  // Three pressure tables of 8 knots with 6 words each fill words 48 to 191, ending exactly where
  // the limits begin.
  for (int j = 0; j < 3; ++j)
    for (int k = 0; k < 8; ++k) word(48 + 48 * j + 6 * k + 2, 2048);
  // The temperature limits are stored in 1/400 °C, so 40000 is 100 °C; the full scale is in 1/250,
  // so 10000 is 40.
  word(192, 40000), word(193, 24000), word(194, 12000), word(197, 10000);
  const auto chars = EncodeFirstModelId(500, 16384, 0x52, 1, 1, 1, 1);
  CharBuf buf{};
  std::memcpy(buf.data(), chars.data(), 16);
  const CalibrationKey key = FirstModelCalibrationKey(buf);
  EXPECT_EQ(key.number, 500u);
  EXPECT_EQ(key.variant, calib::kStored);
  // The key from the characteristics selects the stored variant, and the table gets the status
  // without its 32 state bytes, since its word 0 must be the first calibration word.
  const CTable stored(key.number, key.variant, std::span<const uint8_t>(status).subspan(32), "");
  // The upper ends come from the highest code, not from the limits: 4095 * 0.002 = 8.19 MPa and
  // 4095 * 0.01 = 40.95 °C. The lower 0.15 °C corresponds to code 15.
  const InstrumentPanel p = ShowFirstModel(buf, status, &stored, 0);
  EXPECT_EQ(p.labels.at("dplbl"), "Диапазон P: от 0 до 8.19 МПа");  // pressure code 4095 of the scan
  EXPECT_EQ(p.labels.at("dtlbl"), "Диапазон T: от 0.15 до 40.95 °C");
}

// The print order is fixed and does not follow the order in which labels are set. A characteristic
// without a label still gets its heading, while the battery voltage and instrument time, also
// unset here, leave no line in the state text.
TEST(PanelTextsTest, PlainTextForPrinting) {
  InstrumentPanel p;
  p.labels["KSAlbl"] = "Аппаратура: X";
  p.labels["nplbl"] = "Номер прибора: 5";
  p.labels["zplbl"] = "Заполнение памяти 1.00%";
  p.labels["vvlbl"] = "Время включения: 1-01-2020 0:00:00";
  p.items = {{"+1", "Измерение"}, {">2", "Ожидание"}};
  const PanelPrint t = PanelTexts(p);
  EXPECT_EQ(t.characteristics,
            "Аппаратура: X\nНомер прибора: 5\nИсполнение:\nДата изготовления:\nОбъем памяти:\nТип датчика:\n"
            "Номер датчика:\nДиапазон P:\nДиапазон T:\n");
  EXPECT_EQ(t.state,
            "Заполнение памяти 1.00%\nВремя включения: 1-01-2020 0:00:00\nИнструкции:\n+1   Измерение\n>2   Ожидание\n");
  // Counts the list items alone, not the lines of the state text.
  EXPECT_EQ(t.itemCount, 2);
}

}  // namespace
}  // namespace qv
