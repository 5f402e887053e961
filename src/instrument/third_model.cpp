/*
 * Turns the raw characteristics, instruction area and state block of the third instrument model
 * into structs, and writes characteristics, time codes and ring-memory page numbers back.
 * DecodeCharacteristics has to run first: the InstrumentId it returns decides the record size,
 * address layout, switch-on offset and time format used by the later calls. DecodeStatus reads the
 * state block, walks the slots through DecodeInstruction and, for some firmware, completes the
 * addresses in a second pass. The functions share no state, and the buffer decoders work on
 * zero-padded copies.
 */
#include "instrument/third_model.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "common/binary.h"
#include "common/codepage.h"
#include "calibration/calibration_table.h"
#include "instrument/record_bytes.h"

namespace qv {

namespace {

constexpr int kNameOffset = 240;

// An unknown code gives 0, so callers must not divide by the block size without a guard, such as
// the step in DecodeStatus.
int BlockSizeOfCode(uint8_t code) {
  switch (code) {
    case 0: return 256;
    case 1: return 512;
    case 2: return 1024;
    default: return 0;
  }
}

// An unknown size is written as 3, which BlockSizeOfCode turns back into 0, so "unknown" survives
// a round trip.
uint8_t CodeOfBlockSize(int size) {
  switch (size) {
    case 256: return 0;
    case 512: return 1;
    case 1024: return 2;
    default: return 3;
  }
}

bool ValidDate(int year, int month, int day) {
  CivilTime t{year, month, day, 0, 0, 0, 0, 0};
  return IsValidCivil(t);
}

// Fills the day of the week of a valid date; leaves 0 otherwise.
CivilTime WithDayOfWeek(CivilTime t) {
  t.dayOfWeek = 0;
  // The trip through milliseconds and back is what computes the weekday.
  if (IsValidCivil(t)) t.dayOfWeek = FromFileTimeMs(ToFileTimeMs(t)).dayOfWeek;
  return t;
}

}  // namespace

// The day of the week is not compared, so a zero time counts as "no time" whatever weekday it
// carries.
bool IsNoTime(const CivilTime& t) {
  return t.year == 0 && t.month == 0 && t.day == 0 && t.hour == 0 && t.minute == 0 && t.second == 0 &&
         t.ms == 0;
}

InstrumentId DecodeCharacteristics(std::span<const uint8_t> charBuf) {
  const auto b = PaddedCopy<kCharBufSizeBytes>(charBuf);
  // Must be taken from the original span: after padding, a missing extended part looks the same as
  // one full of zeros.
  const bool extGiven = charBuf.size() > static_cast<size_t>(kCharBasicSize);
  InstrumentId id;
  const uint16_t w0 = GetU16(&b[0]);
  if (w0 == 0xFFFF) return id;  // no instrument: number 0, nothing else
  id.present = true;
  id.number = w0 & 0x0FFF;
  id.version = (w0 >> 12) & 0x7;
  id.channels = GetU16(&b[2]);
  id.sensorType = b[4] & 0x7F;
  id.sensorLetterP = (b[4] >> 7) & 1;
  id.calibrationKind = (id.channels & 0x0002) ? 11 : 10;
  id.sensorNumber = b[5] | (b[6] << 8) | (static_cast<uint32_t>(b[7]) << 16);
  id.day = b[8];
  id.month = b[9];
  id.year = GetU16(&b[10]);
  id.memoryKiB = GetU16(&b[12]);
  id.pressureRange = b[14];
  id.designFigure = b[15];

  // Format version 0 has no extended part, whatever the buffer holds.
  if (id.version == 0 || !extGiven) return id;
  id.extVersion = b[16];
  id.extended = b[16] != 0;
  if (id.extended) {
    // Word 0 has room for only 12 bits of the number, so 5000 (0x1388) reads there as 904 (0x388).
    // The full number replaces it unless that field is zero.
    if (id.version >= 2) {
      const uint32_t full = GetU32(&b[32]);
      if (full != 0) id.number = full;
    }
    // The length limit ends the name even when the field has no terminating zero.
    size_t len = 0;
    while (len < kDefaultModelNameMax && b[kNameOffset + len] != 0) ++len;
    id.modelName = Cp1251ToUtf8(std::string_view(reinterpret_cast<const char*>(&b[kNameOffset]), len));
    id.firmwareBuild = b[17];
    id.firmwareRelease = b[18];
    id.instructionSlots = b[19];
  }
  // Depends on the format version alone, so the block layout is read even when byte 16 is zero and
  // the other extended fields keep their defaults.
  if (id.version >= 3) {
    id.blockSize = BlockSizeOfCode(b[36]);
    id.blockCount = GetU16(&b[37]);
  }
  if (id.extVersion >= 2) {
    id.ext39 = b[39];
    id.ext40 = b[40];
    id.ext41 = GetU16(&b[41]);
  }
  if (id.extVersion >= 3) {
    id.ext43 = b[43];
    id.memoryMode = b[44];
  }
  return id;
}

std::array<uint8_t, 272> EncodeCharacteristics(const InstrumentId& id) {
  std::array<uint8_t, 272> b{};
  if (!id.present) {
    PutU16(&b[0], 0xFFFF);
    return b;
  }
  // Bit 15 stays clear, so no number and version can produce the 0xFFFF that marks an absent
  // instrument.
  PutU16(&b[0], static_cast<uint16_t>((id.number & 0x0FFF) | ((id.version & 0x7) << 12)));
  PutU16(&b[2], id.channels);
  b[4] = static_cast<uint8_t>((id.sensorType & 0x7F) | (id.sensorLetterP ? 0x80 : 0));
  b[5] = static_cast<uint8_t>(id.sensorNumber);
  b[6] = static_cast<uint8_t>(id.sensorNumber >> 8);
  b[7] = static_cast<uint8_t>(id.sensorNumber >> 16);
  b[8] = static_cast<uint8_t>(id.day);
  b[9] = static_cast<uint8_t>(id.month);
  PutU16(&b[10], id.year);
  PutU16(&b[12], id.memoryKiB);
  b[14] = static_cast<uint8_t>(id.pressureRange);
  b[15] = static_cast<uint8_t>(id.designFigure);
  if (id.version == 0) return b;
  b[16] = id.extVersion;
  b[17] = id.firmwareBuild;
  b[18] = id.firmwareRelease;
  b[19] = static_cast<uint8_t>(id.instructionSlots);
  if (id.version >= 2) PutU32(&b[32], id.number);
  b[36] = CodeOfBlockSize(id.blockSize);
  PutU16(&b[37], static_cast<uint16_t>(id.blockCount));
  b[39] = id.ext39;
  b[40] = id.ext40;
  PutU16(&b[41], id.ext41);
  b[43] = id.ext43;
  b[44] = id.memoryMode;
  std::string name = Utf8ToCp1251(id.modelName);
  // Cut after the conversion, when one character is one byte, so no character is split. At 31
  // bytes the name ends at offset 270 and the last byte stays zero as its terminator.
  if (name.size() > static_cast<size_t>(kDefaultModelNameMax)) name.resize(kDefaultModelNameMax);
  std::memcpy(&b[kNameOffset], name.data(), name.size());
  return b;
}

int InstructionRecordSize(const InstrumentId& id) { return id.firmwareRelease == 0 ? 32 : 16; }

int SwitchOnTimeOffset(const InstrumentId& id) { return id.version >= 3 ? 224 : 480; }

InstructionRecord DecodeInstruction(std::span<const uint8_t> raw, const InstrumentId& id, const CTable* table) {
  const auto r = PaddedCopy<32>(raw);
  InstructionRecord rec;
  rec.flags = r[0];
  rec.channelSet = GetU16(&r[1]);
  rec.value = GetU16(&r[3]);
  rec.period = GetU16(&r[5]);
  std::copy(r.begin() + 7, r.begin() + 13, rec.params.begin());
  rec.param13 = r[13];
  const int bs = id.blockSize;
  if (id.firmwareRelease == 0) {
    // The start page word; an unset one (0 or 0xFFFF) means page 2, the first
    // page after the instruction area.
    uint16_t startPage = GetU16(&r[16]);
    if (startPage == 0 || startPage == 0xFFFF) startPage = 2;
    rec.startAddress = startPage * 256;
    const uint16_t endPage = GetU16(&r[22]);
    // An unset end page falls back to the start, so the instruction covers one block: with start
    // page 2 and 256-byte blocks it runs from 512 to 767.
    const int endBase = (endPage == 0 || endPage == 0xFFFF) ? rec.startAddress : endPage * 256;
    rec.endAddress = endBase + bs - 1;
    rec.count32 = GetU32(&r[18]);
  } else if (id.firmwareRelease <= 2) {
    // These releases store no start, and the end is still a page number here. DecodeStatus turns
    // both into byte addresses where its second pass applies.
    rec.startAddress = -1;
    rec.endAddress = GetU16(&r[14]);
  } else {
    // The start page shares bytes 3 and 4 with the value, so both fields are filled from the same
    // word.
    rec.startAddress = GetU16(&r[3]) * 256;
    rec.endAddress = GetU16(&r[14]) * 256 + bs - 1;
  }
  rec.highBit = id.firmwareBuild == 3 && (rec.period & 0x8000) != 0;

  // Bit 5 marks a temperature threshold and bit 6 a pressure one; with both set, temperature wins.
  // The 0xFF test keeps an empty slot, which has both bits set, from being converted. Without a
  // usable table the value stays a raw code.
  if (table && !table->HasError() && rec.flags != 0xFF && (rec.flags & 0x60)) {
    const uint32_t code = static_cast<uint16_t>(rec.value);
    rec.value = (rec.flags & 0x20) ? table->TemperatureOfCodeAtZeroPressure(code) : table->PressureOfCodeAt40(code);
  }
  return rec;
}

InstrumentStatus DecodeStatus(std::span<const uint8_t> statusBuf, const InstrumentId& id, const CTable* table) {
  const auto b = PaddedCopy<kStatusBufSizeBytes>(statusBuf);
  const uint8_t* s = &b[kStateBlockOffset];
  InstrumentStatus st;
  st.instrumentTime = DecodeTime(GetU32(s + 0), id);
  // The signed cast makes a stored 0xFF read as -1, before the first instruction.
  st.currentInstruction = static_cast<int8_t>(s[4]);
  st.writeOffset = s[5];
  st.writePage = GetU16(s + 6);
  st.stateWord19 = GetU16(s + 19);
  for (int i = 0; i < 16; ++i) st.lastValues[i] = GetU16(s + 24 + 2 * i);
  st.stackPointer = s[60];
  st.auxCounter = s[61];
  st.supplyLoss = (s[62] & 0x01) != 0;
  st.processorReset = (s[62] & 0x02) != 0;
  st.hangCount = s[62] >> 4;
  st.batteryGood = (s[63] & 0x04) != 0;

  st.switchOnCode = GetU32(&b[SwitchOnTimeOffset(id)]);
  // An unset code stands for midnight of the manufacture date. DecodeTime would give no time for
  // it in the packed format, and a date some 136 years later in the seconds format.
  if (st.switchOnCode == 0xFFFFFFFF)
    st.switchOnTime = WithDayOfWeek(CivilTime{id.year, id.month, id.day, 0, 0, 0, 0, 0});
  else
    st.switchOnTime = DecodeTime(st.switchOnCode, id);

  const int size = InstructionRecordSize(id);
  const int slots = std::min(id.instructionSlots, kMaxInstructions);
  // Two limits apply: the slots kept in the array, and the whole records that fit in the
  // instruction area.
  for (int i = 0; i < slots && (i + 1) * size <= kInstructionAreaSize; ++i) {
    InstructionRecord rec = DecodeInstruction(std::span<const uint8_t>(&b[i * size], size), id, table);
    st.instructions[i] = rec;
    // The ending record has already been stored but is not counted, so readers must go by
    // instructionCount.
    if (rec.flags == 0xFF || (rec.flags & 0x04)) break;  // end of the list
    ++st.instructionCount;
  }

  // Older firmware of the packed-field generation leaves the addresses to us:
  // each instruction starts in the block after the previous one's end.
  if (id.version >= 3 && !(id.memoryMode == kMemoryRing || id.firmwareRelease > 2)) {
    const int bs = id.blockSize;
    const int step = bs > 0 ? bs : 1;
    // Runs in ascending order because each start is derived from the previous end, which must
    // already be a byte address.
    for (int i = 0; i < st.instructionCount; ++i) {
      InstructionRecord& rec = st.instructions[i];
      // With 512-byte blocks, a previous end of 1535 gives (1535 / 512 + 1) * 512 = 1536. A step
      // of 1 stands in for an unknown block size and prevents division by zero.
      if (!(rec.flags & 0x08) || rec.startAddress < 0)
        rec.startAddress = i == 0 ? 0 : (st.instructions[i - 1].endAddress / step + 1) * step;
      // With bit 0 set, the end comes from the current write page instead of the record.
      if (rec.flags & 0x01)
        rec.endAddress = st.writePage * 256 + bs - 1;
      else if (id.firmwareRelease != 0)  // release 0 records carry a byte address already
        rec.endAddress = static_cast<int>(
            std::min<int64_t>(static_cast<int64_t>(rec.endAddress) * 256 + bs - 1, INT32_MAX));
    }
  }
  return st;
}

uint32_t EncodeTime(const CivilTime& t, const InstrumentId& id) {
  if (id.version >= 3) {
    // Five bits hold the offset, so only the base year and the 31 years after it can be
    // represented.
    const uint32_t yearOffset = static_cast<uint32_t>(t.year - id.year) & 0x1F;
    uint32_t code = (static_cast<uint32_t>(t.second) & 0x3F) | ((static_cast<uint32_t>(t.minute) & 0x3F) << 6) |
                    ((static_cast<uint32_t>(t.hour) & 0x1F) << 12) | ((static_cast<uint32_t>(t.day) & 0x1F) << 17) |
                    ((static_cast<uint32_t>(t.month) & 0x0F) << 22) | (yearOffset << 26);
    // Bit 31 is the complement of bit 30, the top bit of the year offset. With base year 2010,
    // 2012-03-05 04:06:07 packs to 0x08CA4187; bit 30 is clear, so the result is 0x88CA4187.
    if (!(code & 0x40000000u)) code |= 0x80000000u;
    return code;
  }
  // Whole seconds since the manufacture date at 00:00:00.
  CivilTime base{id.year, id.month, id.day, 0, 0, 0, 0, 0};
  CivilTime whole = t;
  whole.ms = 0;
  const int64_t seconds = (ToFileTimeMs(whole) - ToFileTimeMs(base)) / 1000;
  // Times before the manufacture date become 0. One day and one minute after it gives 86460.
  return static_cast<uint32_t>(std::clamp<int64_t>(seconds, 0, 0xFFFFFFFFLL));
}

CivilTime DecodeTime(uint32_t code, const InstrumentId& id) {
  if (id.version >= 3) {
    // Equal top bits cannot come from EncodeTime, so this rejects erased codes, all zeros or all
    // ones alike.
    if (((code >> 30) & 1) == (code >> 31)) return kNoTime;
    CivilTime t{};
    t.second = code & 0x3F;
    t.minute = (code >> 6) & 0x3F;
    t.hour = (code >> 12) & 0x1F;
    t.day = (code >> 17) & 0x1F;
    t.month = (code >> 22) & 0x0F;
    t.year = id.year + static_cast<int>((code >> 26) & 0x1F);
    t.ms = 0;
    // Impossible field values are returned as they are, with weekday 0, and not replaced by
    // kNoTime.
    return WithDayOfWeek(t);
  }
  // Without a valid manufacture date there is no origin to count the seconds from.
  if (!ValidDate(id.year, id.month, id.day)) return kNoTime;
  const int64_t base = ToFileTimeMs(CivilTime{id.year, id.month, id.day, 0, 0, 0, 0, 0});
  return FromFileTimeMs(base + static_cast<int64_t>(code) * 1000);
}

void SetInstructionPages(std::span<uint8_t> statusBuf, int slot, int firstPage, int lastPage,
                         const InstrumentId& id) {
  // Any other memory mode or release, a negative slot or a record beyond the buffer leaves the
  // bytes untouched without a report.
  if (id.memoryMode != kMemoryRing || id.firmwareRelease < 3 || slot < 0) return;
  const size_t offset = static_cast<size_t>(slot) * 16;
  if (offset + 16 > std::min<size_t>(statusBuf.size(), kInstructionAreaSize)) return;
  // These are the offsets DecodeInstruction reads for release 3 and above; slot 2 starts at 32, so
  // its pages go to 35 and 46.
  PutU16(&statusBuf[offset + 3], firstPage < 0 ? 0xFFFF : static_cast<uint16_t>(firstPage));
  PutU16(&statusBuf[offset + 14], lastPage < 0 ? 0xFFFF : static_cast<uint16_t>(lastPage));
}

int64_t MemorySizeBytes(const InstrumentId& id) {
  if (id.version < 3) return static_cast<int64_t>(id.memoryKiB) * 1024;
  return static_cast<int64_t>(id.blockSize) * id.blockCount;
}

int64_t DataEnd(const InstrumentStatus& st) { return static_cast<int64_t>(st.writePage) * 256 + st.writeOffset; }

double MemoryFillPercent(const InstrumentId& id, const InstrumentStatus& st) {
  const int64_t used = DataEnd(st) - (id.version < 3 ? 512 : 0);
  const int64_t capacity = static_cast<int64_t>(id.blockCount) * id.blockSize - 4;
  // A zero block size or count makes the capacity -4; the result is then 0, not a negative
  // percentage.
  if (capacity <= 0) return 0;
  return static_cast<double>(used) * 100.0 / static_cast<double>(capacity);
}

// An absent instrument still yields a key, with number 0 and variant 10.
CalibrationKey ThirdModelCalibrationKey(std::span<const uint8_t> charBuf) {
  const InstrumentId id = DecodeCharacteristics(charBuf);
  CalibrationKey key;
  key.number = id.number;
  key.variant = id.calibrationKind;
  return key;
}

}  // namespace qv
