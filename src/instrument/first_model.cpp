/*
 * Turns the first model's characteristics and status bytes into numbers and display texts, and
 * builds a characteristics block from plain values. The identity decoder is the base of the rest:
 * the status decoder takes the memory size from it for the fill figure, the calibration key takes
 * the instrument number, and the plausibility test takes the memory size. Nothing is kept between
 * calls, so they may come in any order. Unknown codes fall back to defaults and are not reported
 * as errors.
 */
#include "instrument/first_model.h"

#include "calibration/calibration_table.h"
#include "common/binary.h"
#include "common/filetime.h"
#include "instrument/record_bytes.h"

namespace qv {

namespace {

// Two characters of one BCD byte, each digit + '0' (a nibble above 9 gives
// the characters after '9', as the instrument's own display would).
std::string BcdPair(uint8_t b) {
  std::string s;
  s += static_cast<char>(0x30 + (b >> 4));
  s += static_cast<char>(0x30 + (b & 0x0F));
  return s;
}

// Keeps the last two decimal digits: 47 becomes 0x47, and 123 becomes 0x23.
uint8_t ToBcd(int v) { return static_cast<uint8_t>(((v / 10) % 10) << 4 | (v % 10)); }

uint32_t LeadingDigits(const std::string& s) {
  uint32_t v = 0;
  for (char c : s) {
    // A nibble above 9 ends the number here: "12:4" gives 12.
    if (c < '0' || c > '9') break;
    v = v * 10 + static_cast<uint32_t>(c - '0');
  }
  return v;
}

struct RangeLetter {
  uint8_t letter;
  int range;
  int sensorType;
};
constexpr RangeLetter kRanges[] = {
    {0x52, 16, 16}, {0x63, 25, 25}, {0x73, 25, 100}, {0x75, 40, 100}, {0x77, 60, 100}, {0x7C, 100, 100},
};

// The end of the start delay: now plus the delay, carried through minutes,
// hours, days, months and years.
std::string DelayEnd(int64_t nowLocalMs, int delayMinutes) {
  const CivilTime now = FromFileTimeMs(nowLocalMs);
  // 23:50 plus 20 minutes gives minute 70, which becomes hour 24, minute 10, and then hour 0 of
  // the next day.
  int minute = now.minute + delayMinutes;
  int hour = now.hour + minute / 60;
  minute %= 60;
  int day = now.day + hour / 24;
  hour %= 24;
  int month = now.month;
  int year = now.year;
  // The table of lengths is fixed before the month loop, so the leap test looks at this year's
  // February for a start in January or February and at next year's for a start in December.
  const bool leapFeb = (now.year % 4 == 0 && now.month <= 2) || ((now.year + 1) % 4 == 0 && now.month == 12);
  const int lengths[12] = {31, leapFeb ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // At most 65535 minutes (46 days) are added, so a few rounds suffice.
  for (int guard = 0; guard < 64 && month >= 1 && month <= 12 && day > lengths[month - 1]; ++guard) {
    // Subtract the length of the month being left before moving on. 76 January becomes 45
    // February, then 17 March when February has 28 days.
    day -= lengths[month - 1];
    if (++month > 12) {
      month = 1;
      ++year;
    }
  }
  return std::to_string(day) + "/" + std::to_string(month) + "/" + std::to_string(year) + " - " +
         std::to_string(hour) + ":" + std::to_string(minute);
}

}  // namespace

FirstModelId DecodeFirstModelId(std::span<const uint8_t> charBuf) {
  const auto b = PaddedCopy<16>(charBuf);
  FirstModelId id;
  id.memoryField = GetU16(&b[2]);
  // The higher byte holds the leading digits: 0x34 in byte 4 and 0x12 in byte 5 read as "1234".
  id.numberText = BcdPair(b[5]) + BcdPair(b[4]);
  id.number = LeadingDigits(id.numberText);
  id.memory = id.number > 1000 ? static_cast<uint32_t>(id.memoryField) * 4 : id.memoryField;
  id.dateText = BcdPair(b[6]) + "-" + BcdPair(b[7]) + "-" + BcdPair(b[8]);
  id.sensorNumberText = BcdPair(b[11]) + BcdPair(b[10]) + BcdPair(b[9]);
  // The explicit length keeps zero bytes in the string.
  id.twoChars = std::string(reinterpret_cast<const char*>(&b[12]), 2);
  // These values stand when byte 14 matches no letter in the table; the type text is then "Д0".
  id.pressureRange = 16;
  id.sensorTypeNumber = 0;
  for (const auto& r : kRanges) {
    if (r.letter == b[14]) {
      id.pressureRange = r.range;
      id.sensorTypeNumber = r.sensorType;
    }
  }
  id.sensorTypeText = "Д" + std::to_string(id.sensorTypeNumber);
  return id;
}

std::array<uint8_t, 16> EncodeFirstModelId(uint32_t number, uint16_t memoryField, uint8_t rangeLetter,
                                           uint32_t sensorNumber, int day, int month, int year2) {
  // Bytes 0, 1 and 15 stay zero; the decoder does not read them.
  std::array<uint8_t, 16> b{};
  PutU16(&b[2], memoryField);
  b[5] = ToBcd(static_cast<int>(number / 100 % 100));
  b[4] = ToBcd(static_cast<int>(number % 100));
  b[6] = ToBcd(day);
  b[7] = ToBcd(month);
  b[8] = ToBcd(year2);
  // Sensor 123456 is stored as 0x12, 0x34, 0x56 in bytes 11, 10, 9, the order in which the decoder
  // joins them.
  b[11] = ToBcd(static_cast<int>(sensorNumber / 10000 % 100));
  b[10] = ToBcd(static_cast<int>(sensorNumber / 100 % 100));
  b[9] = ToBcd(static_cast<int>(sensorNumber % 100));
  b[12] = ' ';
  b[13] = ' ';
  b[14] = rangeLetter;
  return b;
}

QUORVELSTAT DecodeFirstModelStatus(std::span<const uint8_t> statusBuf, std::span<const uint8_t> charBuf,
                                   int64_t nowLocalMs) {
  const FirstModelId id = DecodeFirstModelId(charBuf);
  const auto s = PaddedCopy<kFirstModelStatusSize>(statusBuf);
  QUORVELSTAT st;
  const uint64_t bank = s[14] >> 6;
  const uint64_t pointer = GetU16(&s[17]) & 0x7FFF;
  // With bank 1, pointer 4096 and 65536 bytes of memory this is (32768 + 8192 + 16) * 10000 /
  // 65536 = 6252, or 62.52 %. A zero memory size would divide by zero, so fill then stays 0.
  if (id.memory != 0) st.fill = static_cast<uint32_t>((bank * 32768 + 2 * pointer + 8 * (bank + 1)) * 10000 / id.memory);
  st.initialised = s[0] == 0x5A;
  st.threshold = s[3];
  const int n = s[4];
  // Unit codes 0 and 3 both mean seconds.
  switch (s[7] & 0x03) {
    case 1:
      st.intervalText = std::to_string(n) + " мин.";
      st.intervalSeconds = n * 60;
      break;
    case 2:
      st.intervalText = std::to_string(n) + " ч.";
      st.intervalSeconds = n * 3600;
      break;
    default:
      st.intervalText = std::to_string(n) + " с.";
      st.intervalSeconds = n;
      break;
  }
  // These bytes are plain binary, unlike the BCD date of the characteristics.
  st.startDateText = std::to_string(s[11]) + "-" + std::to_string(s[12]) + "-" + std::to_string(s[13]);
  st.startTimeText = std::to_string(s[10]) + ":" + std::to_string(s[9]);
  st.delayEndText = DelayEnd(nowLocalMs, GetU16(&s[20]));

  // Interval, start and delay texts are already filled at this point; only the decoding of the
  // state byte is skipped.
  if (!st.initialised) {
    st.stateText = "Прибор не прошел внутреннюю инициализацию !";
    st.kind = 0;
    return st;
  }
  switch (s[1]) {
    case 0x20:
      st.stateText = "Ожидание начала измерения, с запуском по времени.";
      st.kind = 1;
      break;
    case 0x40:
      st.stateText = "Ожидание начала измерения, с запуском по порогу давления.";
      st.kind = 2;
      break;
    case 0xA0:
      st.stateText = "Идет измерение, запущеное по времени.";
      st.kind = 1;
      break;
    case 0xA8:
      st.stateText = "Закончено измерение, запущеное по времени.";
      st.kind = 1;
      // A finished measurement counts as 100 %, replacing the figure computed from the pointer.
      st.fill = 10000;
      break;
    case 0xC0:
    case 0xD0:
      st.stateText = "Идет измерение, запущеное по порогу давления.";
      st.kind = 2;
      break;
    case 0xC8:
    case 0xD8:
      st.stateText = "Закончено измерение, запущеное по порогу давления.";
      st.kind = 2;
      st.fill = 10000;
      break;
    default:
      // Without this bit the state text stays empty.
      if (s[1] & 0x04) st.stateText = "Храниение данных";
      st.kind = 0;
      break;
  }
  return st;
}

CalibrationKey FirstModelCalibrationKey(std::span<const uint8_t> charBuf) {
  const FirstModelId id = DecodeFirstModelId(charBuf);
  CalibrationKey key;
  key.number = id.number;
  // Number 999 still gives kStored, 1000 gives kFirstModelFile.
  key.variant = id.number > 999 ? calib::kFirstModelFile : calib::kStored;
  return key;
}

bool FirstModelCharsPlausible(std::span<const uint8_t> charBuf) {
  // The scaled size is compared, so a number above 1000 passes with a stored field of 2048 (2048 *
  // 4 = 8192).
  return DecodeFirstModelId(charBuf).memory >= kFirstModelMinMemory;
}

}  // namespace qv
