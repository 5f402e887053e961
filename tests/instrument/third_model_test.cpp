/*
 * Checks how the third model's characteristics, time codes and status area are decoded across
 * format versions and firmware releases. The decoded InstrumentId steers everything after it: its
 * version selects the time format and the place of the switch-on time, its firmware release the
 * size and addressing of instruction records, and its block size where an instruction's data ends.
 * Tests therefore start from one complete tool, change the fields in question, and write raw bytes
 * at fixed offsets into an area prepared by EmptyArea. DecodeStatus must be given the same id that
 * was used to encode the times in the buffer, or they are read in the wrong format.
 */
#include "instrument/third_model.h"

#include <gtest/gtest.h>

#include <cstring>

#include "data/calibration_files.h"
#include "calibration/calibration_table.h"
#include "instrument/record_fixtures.h"
#include "support/scripted_services.h"

namespace qv {
namespace {

using test::CharBuf;
using test::StatusBuf;

// The 0x5A filler would give visible values in the other fields if decoding went on after the
// 0xFFFF number. What remains are the defaults: the basic model name, 15 instruction slots and
// 256-byte blocks.
TEST(Characteristics, NoInstrumentDecodesToNumberZeroAndNothingElse) {
  CharBuf b;
  b.fill(0x5A);
  PutU16(&b[0], 0xFFFF);
  const InstrumentId id = DecodeCharacteristics(b);
  EXPECT_FALSE(id.present);
  EXPECT_EQ(id.number, 0u);
  EXPECT_EQ(id.version, 0);
  EXPECT_EQ(id.channels, 0);
  EXPECT_EQ(id.sensorNumber, 0u);
  EXPECT_EQ(id.modelName, "КВЕР-Б1-28");
  EXPECT_EQ(id.instructionSlots, 15);
  EXPECT_EQ(id.blockSize, 256);
}

// The first word packs the version into its top four bits and the number into the lower twelve, so
// 0x2ABC is version 2, number 0xABC. Byte 4 is split too: bit 7 is sensorLetterP and the rest is
// the type, 42. The sensor number is three bytes, lowest first.
TEST(Characteristics, BasicPartFields) {
  CharBuf b{};
  PutU16(&b[0], 0x2ABC);  // version 2, number 0xABC
  PutU16(&b[2], 0x1003);
  b[4] = 0x80 | 42;
  b[5] = 0x01, b[6] = 0x02, b[7] = 0x03;
  b[8] = 6, b[9] = 5;
  PutU16(&b[10], 2004);
  PutU16(&b[12], 2048);
  b[14] = 60, b[15] = 36;
  const InstrumentId id = DecodeCharacteristics(std::span<const uint8_t>(b.data(), 16));
  EXPECT_TRUE(id.present);
  EXPECT_EQ(id.number, 0xABCu);
  EXPECT_EQ(id.version, 2);
  EXPECT_EQ(id.channels, 0x1003);
  EXPECT_EQ(id.calibrationKind, 11);
  EXPECT_EQ(id.sensorType, 42);
  EXPECT_EQ(id.sensorLetterP, 1);
  EXPECT_EQ(id.sensorNumber, 0x030201u);
  EXPECT_EQ(id.day, 6);
  EXPECT_EQ(id.month, 5);
  EXPECT_EQ(id.year, 2004);
  EXPECT_EQ(id.memoryKiB, 2048);
  EXPECT_EQ(id.pressureRange, 60);
  EXPECT_EQ(id.designFigure, 36);
  EXPECT_FALSE(id.extended);  // only the basic 16 bytes were given
  // The size comes from memoryKiB for this version; from version 3 on it is block size times block
  // count, as BlockSizeCodes shows.
  EXPECT_EQ(MemorySizeBytes(id), 2048 * 1024);
  // This clears bit 1 of the channel word (0x1003 becomes 0x1001), and the calibration kind goes
  // from 11 to 10.
  b[2] = 0x01;
  EXPECT_EQ(DecodeCharacteristics(b).calibrationKind, 10);
}

TEST(Characteristics, VersionZeroIgnoresTheExtendedPart) {
  InstrumentId full = test::ThirdModelId();
  CharBuf b = test::Chars(full);
  // Only the first word is replaced. The extended bytes stay valid, so the defaults expected below
  // show that version 0 alone shuts them out.
  PutU16(&b[0], 0x0123);  // version 0
  const InstrumentId id = DecodeCharacteristics(b);
  EXPECT_EQ(id.version, 0);
  EXPECT_EQ(id.number, 0x123u);
  EXPECT_FALSE(id.extended);
  EXPECT_EQ(id.modelName, "КВЕР-Б1-28");
  EXPECT_EQ(id.instructionSlots, 15);
  EXPECT_EQ(id.firmwareRelease, 0);
  EXPECT_EQ(InstructionRecordSize(id), 32);
  EXPECT_EQ(id.blockSize, 256);
  EXPECT_EQ(id.blockCount, 4094);
  EXPECT_EQ(id.memoryMode, 0);
}

// Two gates work separately. The format version admits the full number (from 2) and the block
// geometry (from 3); the version byte of the extended part admits the name and firmware fields
// (from 1), the kept bytes (from 2) and the memory mode (from 3). The full number needs both, so
// version 3 with extended version 0 falls back to the 12-bit 0x678 yet still reads 512-byte
// blocks.
TEST(Characteristics, ExtendedPartByVersions) {
  struct Case {
    uint16_t version;
    uint8_t extVersion;
    uint32_t number;
    const char* name;
    int blockSize, blockCount;
    uint8_t memoryMode, ext39;
  };
  // Built number 0x5678 (12 bits 0x678), full number 123456 at offset 32,
  // block code 1 and 6000 blocks, ring memory, ext39 = 9, name "КВЕР-Б3-42".
  const Case cases[] = {
      {1, 1, 0x678, "КВЕР-Б3-42", 256, 4094, 0, 0},      // number and blocks not yet
      {2, 1, 123456, "КВЕР-Б3-42", 256, 4094, 0, 0},     // the full number
      {3, 1, 123456, "КВЕР-Б3-42", 512, 6000, 0, 0},     // blocks
      {3, 2, 123456, "КВЕР-Б3-42", 512, 6000, 0, 9},     // kept bytes
      {3, 3, 123456, "КВЕР-Б3-42", 512, 6000, 2, 9},     // memory mode
      {3, 0, 0x678, "КВЕР-Б1-28", 512, 6000, 0, 0},      // extended part carries nothing
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "version " << c.version << " ext " << int(c.extVersion));
    CharBuf b{};
    PutU16(&b[0], static_cast<uint16_t>(0x0678 | (c.version << 12)));
    b[16] = c.extVersion;
    b[17] = 7, b[18] = 3, b[19] = 14;
    PutU32(&b[32], 123456);
    b[36] = 1;
    PutU16(&b[37], 6000);
    b[39] = 9;
    b[44] = 2;
    // The digit 3 is written as \x33 because a hex escape takes as many hex digits as follow: \xC1
    // directly before a plain 3 would be read as one oversized character.
    const std::string name = "\xCA\xC2\xC5\xD0-\xC1\x33-42";  // "КВЕР-Б3-42" in 1251
    std::memcpy(&b[240], name.data(), name.size());
    const InstrumentId id = DecodeCharacteristics(b);
    EXPECT_EQ(id.number, c.number);
    EXPECT_EQ(id.modelName, c.name);
    EXPECT_EQ(id.blockSize, c.blockSize);
    EXPECT_EQ(id.blockCount, c.blockCount);
    EXPECT_EQ(id.memoryMode, c.memoryMode);
    EXPECT_EQ(id.ext39, c.ext39);
    EXPECT_EQ(id.firmwareRelease, c.extVersion ? 3 : 0);
    EXPECT_EQ(id.instructionSlots, c.extVersion ? 14 : 15);
  }
}

// Codes 0 to 2 double the size from 256 to 1024. Any other code gives 0, which makes the memory
// size 0 as well, so code that divides by the block size must allow for zero.
TEST(Characteristics, BlockSizeCodes) {
  const std::pair<uint8_t, int> cases[] = {{0, 256}, {1, 512}, {2, 1024}, {3, 0}, {0xFF, 0}};
  for (auto [code, size] : cases) {
    InstrumentId id = test::ThirdModelId();
    CharBuf b = test::Chars(id);
    b[36] = code;
    const InstrumentId d = DecodeCharacteristics(b);
    EXPECT_EQ(d.blockSize, size) << int(code);
    EXPECT_EQ(MemorySizeBytes(d), static_cast<int64_t>(size) * 8000);
  }
}

// The name field has 32 bytes, and the last is kept for the terminator even when it holds a
// character.
TEST(Characteristics, ModelNameIsCutAt31Characters) {
  CharBuf b = test::Chars(test::ThirdModelId());
  std::memset(&b[240], 'A', 32);  // no terminator inside the field
  EXPECT_EQ(DecodeCharacteristics(b).modelName, std::string(31, 'A'));
}

// Agreement alone would not notice an offset wrong in both directions; the tests that write raw
// bytes pin the layout.
TEST(Characteristics, EncodeAndDecodeAgree) {
  const InstrumentId id = test::ThirdModelId();
  const InstrumentId d = DecodeCharacteristics(test::Chars(id));
  EXPECT_EQ(d.number, id.number);
  EXPECT_EQ(d.version, id.version);
  EXPECT_EQ(d.channels, id.channels);
  EXPECT_EQ(d.sensorNumber, id.sensorNumber);
  EXPECT_EQ(d.modelName, id.modelName);
  EXPECT_EQ(d.firmwareBuild, id.firmwareBuild);
  EXPECT_EQ(d.instructionSlots, id.instructionSlots);
  EXPECT_EQ(d.blockSize, id.blockSize);
  EXPECT_EQ(d.blockCount, id.blockCount);
}

// ---- time codes ----

TEST(TimeCode, PackedFieldsOfVersionThree) {
  // From bit 0 upwards the code holds second (6 bits), minute (6), hour (5), day (5), month (4)
  // and years since 2000 (5). Bit 31 is the inverse of bit 30. Here 0x514C7209 >> 26 is 20, the
  // year 2024. The day of the week is not stored; decoding works it out from the date.
  InstrumentId id = test::ThirdModelId();
  const CivilTime t{2024, 5, 6, 7, 8, 9, 0, 0};
  EXPECT_EQ(EncodeTime(t, id), 0x514C7209u);  // year offset 20 sets bit 30: bit 31 stays clear
  const CivilTime d = DecodeTime(0x514C7209, id);
  EXPECT_EQ(d.year, 2024);
  EXPECT_EQ(d.month, 5);
  EXPECT_EQ(d.day, 6);
  EXPECT_EQ(d.hour, 7);
  EXPECT_EQ(d.minute, 8);
  EXPECT_EQ(d.second, 9);
  EXPECT_EQ(d.dayOfWeek, 1);  // a Monday
  // Year offsets below 16 leave bit 30 clear, so bit 31 is set.
  const uint32_t code = EncodeTime(CivilTime{2010, 12, 31, 23, 59, 58, 0, 0}, id);
  EXPECT_EQ(code >> 30, 2u);
  const CivilTime back = DecodeTime(code, id);
  EXPECT_EQ(back.year, 2010);
  EXPECT_EQ(back.second, 58);
}

// Because bits 31 and 30 must differ, words of all zeros and all ones can never pass for a time.
TEST(TimeCode, EqualTopBitsAreNoTime) {
  const InstrumentId id = test::ThirdModelId();
  for (uint32_t code : {0u, 0xFFFFFFFFu, 0xC0000000u, 0x3FFFFFFFu}) EXPECT_TRUE(IsNoTime(DecodeTime(code, id))) << code;
}

TEST(TimeCode, SecondsSinceManufactureForOlderVersions) {
  InstrumentId id = test::ThirdModelId();
  id.version = 2;
  // The base is midnight of the manufacture date. One day and 3661 s after 31 January is 1
  // February, 01:01:01, so the sum also has to cross a month end.
  id.year = 2020, id.month = 1, id.day = 31;
  const CivilTime d = DecodeTime(86400 + 3661, id);
  EXPECT_EQ(d.year, 2020);
  EXPECT_EQ(d.month, 2);
  EXPECT_EQ(d.day, 1);
  EXPECT_EQ(d.hour, 1);
  EXPECT_EQ(d.minute, 1);
  EXPECT_EQ(d.second, 1);
  EXPECT_EQ(EncodeTime(CivilTime{2020, 2, 1, 1, 1, 1, 999, 0}, id), 86400u + 3661);  // rounded down
  // A time before the base gives 0 instead of wrapping round to a huge unsigned count.
  EXPECT_EQ(EncodeTime(CivilTime{2019, 1, 1, 0, 0, 0, 0, 0}, id), 0u);  // before the base
  id.month = 0;  // zeroed characteristics have no base date
  EXPECT_TRUE(IsNoTime(DecodeTime(100, id)));
}

// ---- status ----

void PutRecord16(StatusBuf& s, int slot, uint8_t flags, uint16_t channels, uint16_t value, uint16_t period,
                 uint16_t endPage = 0xFFFF) {
  // Layout of a 16-byte record: flags at 0, channels at 1, value at 3, period at 5, end page at
  // 14. In release 3 the word at 3 also serves as the start page, so a test that looks at
  // addresses must choose its value with that in mind.
  uint8_t* r = &s[slot * 16];
  r[0] = flags;
  PutU16(r + 1, channels);
  PutU16(r + 3, value);
  PutU16(r + 5, period);
  r[13] = 0xFF;
  PutU16(r + 14, endPage);
}

// Flags of 0xFF mark an empty slot, so a test only writes the records it needs and the list ends
// after them. Bytes from 512 on are zero. The 0xFF bytes also cover offsets 224 and 480, where the
// switch-on time is kept, so it reads as unset.
StatusBuf EmptyArea() {
  StatusBuf s{};
  std::memset(s.data(), 0xFF, 512);
  return s;
}

TEST(Status, StateBlockFields) {
  const InstrumentId id = test::ThirdModelId();
  StatusBuf s = EmptyArea();
  uint8_t* st = test::State(s);
  PutU32(st, EncodeTime(CivilTime{2024, 5, 6, 7, 8, 9, 0, 0}, id));
  st[4] = 0xFF;  // before the first instruction
  st[5] = 0x40;
  PutU16(st + 6, 300);
  PutU16(st + 19, 0xBEEF);
  for (int i = 0; i < 16; ++i) PutU16(st + 24 + 2 * i, static_cast<uint16_t>(1000 + i));
  st[60] = 10, st[61] = 77, st[62] = 0x33, st[63] = 0x04;
  const InstrumentStatus d = DecodeStatus(s, id);
  EXPECT_EQ(d.instrumentTime.hour, 7);
  EXPECT_EQ(d.currentInstruction, -1);
  EXPECT_EQ(d.writeOffset, 0x40);
  EXPECT_EQ(d.writePage, 300);
  EXPECT_EQ(d.stateWord19, 0xBEEF);
  EXPECT_EQ(d.lastValues[0], 1000);
  EXPECT_EQ(d.lastValues[15], 1015);
  EXPECT_EQ(d.stackPointer, 10);
  EXPECT_EQ(d.auxCounter, 77);
  EXPECT_TRUE(d.supplyLoss);
  EXPECT_TRUE(d.processorReset);
  EXPECT_EQ(d.hangCount, 3);
  EXPECT_TRUE(d.batteryGood);
  // Write pages are 256 bytes even though this tool has 512-byte blocks: 300 * 256 + 64 = 76864.
  // The fill is taken against 8000 * 512 - 4 bytes, which makes about 1.88 %.
  EXPECT_EQ(DataEnd(d), 300 * 256 + 0x40);
  EXPECT_NEAR(MemoryFillPercent(id, d), (300.0 * 256 + 0x40) * 100 / (8000.0 * 512 - 4), 1e-12);
  // Versions 0 to 2 count the two instruction pages out.
  InstrumentId old = id;
  old.version = 2;
  EXPECT_NEAR(MemoryFillPercent(old, d), (300.0 * 256 + 0x40 - 512) * 100 / (8000.0 * 512 - 4), 1e-12);
  old.blockSize = 0;  // an unknown block size does not divide by zero
  EXPECT_EQ(MemoryFillPercent(old, d), 0);
}

// The switch-on time follows directly after the instruction list: 14 slots of 16 bytes end at 224,
// and 15 slots of 32 bytes end at 480. All ones there are no valid packed time, so midnight of the
// manufacture date is used instead.
TEST(Status, SwitchOnTimeOrTheManufactureDate) {
  InstrumentId id = test::ThirdModelId();
  StatusBuf s = EmptyArea();
  InstrumentStatus d = DecodeStatus(s, id);  // 0xFFFFFFFF at offset 224
  EXPECT_EQ(d.switchOnTime.year, 2004);
  EXPECT_EQ(d.switchOnTime.month, 3);
  EXPECT_EQ(d.switchOnTime.day, 15);
  EXPECT_EQ(d.switchOnTime.hour, 0);
  PutU32(&s[224], 0x514C7209);
  EXPECT_EQ(DecodeStatus(s, id).switchOnTime.year, 2024);
  // Versions 0 to 2 keep it at 480 as seconds since the base date.
  id.version = 2;
  StatusBuf old = EmptyArea();
  PutU32(&old[480], 86400);
  EXPECT_EQ(DecodeStatus(old, id).switchOnTime.day, 16);
}

// The list ends at flags 0xFF, at a record with bit 2 set (0x0D is 0x09 with that bit), or when
// the slots run out. The ending record is not counted, and neither is anything after it.
TEST(Status, InstructionCountStopsAtTheEndOfTheList) {
  const InstrumentId id = test::ThirdModelId();
  struct Case {
    const char* name;
    std::vector<uint8_t> flags;
    int count;
  };
  const Case cases[] = {
      {"first empty", {0xFF}, 0},
      {"two then empty", {0x09, 0x09, 0xFF}, 2},
      {"end-of-list bit", {0x09, 0x0D, 0x09}, 1},
      {"all slots", std::vector<uint8_t>(14, 0x09), 14},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StatusBuf s = EmptyArea();
    for (size_t i = 0; i < c.flags.size(); ++i) PutRecord16(s, static_cast<int>(i), c.flags[i], 1, 10, 5, 20);
    const InstrumentStatus d = DecodeStatus(s, id);
    EXPECT_EQ(d.instructionCount, c.count);
    // The record that ended the list is still decoded into the array at index count. The last case
    // has none, since its 14 records use up the slots.
    if (c.count < static_cast<int>(c.flags.size())) {
      EXPECT_EQ(d.instructions[c.count].flags, c.flags[c.count]);
    }
  }
}

TEST(Status, SlotCountFromTheInstrumentIsBounded) {
  InstrumentId id = test::ThirdModelId();
  // The slot count is a byte read from the tool, so it can exceed the array. Nothing in the buffer
  // ends the list either: 0x09 has bit 2 clear, which leaves the kMaxInstructions bound as the
  // only stop, for both record sizes.
  id.instructionSlots = 255;
  for (uint8_t release : {0, 3}) {
    id.firmwareRelease = release;
    StatusBuf s{};
    std::memset(s.data(), 0x09, 512);  // every byte a valid record
    const InstrumentStatus d = DecodeStatus(s, id);
    EXPECT_EQ(d.instructionCount, kMaxInstructions) << int(release);
    // A short buffer reads as zeros after its end.
    const InstrumentStatus shortBuf = DecodeStatus(std::span<const uint8_t>(s.data(), 40), id);
    EXPECT_GE(shortBuf.instructionCount, 1);
  }
}

// These records carry the start page at 16, a 32-bit time at 18 and the end page at 22. Pages 0
// and 1 hold the instructions themselves, so data cannot start before page 2, byte 512. With an
// end page of 0xFFFF the instruction covers just its start page, up to byte 767.
TEST(Status, ReleaseZeroRecordsOfThirtyTwoBytes) {
  InstrumentId id = test::ThirdModelId();
  id.version = 2;
  id.firmwareRelease = 0;
  id.blockSize = 256;
  StatusBuf s = EmptyArea();
  // Record 0: start page 0 (taken as page 2), end page 0xFFFF, start time 0x1234.
  uint8_t* r = &s[0];
  r[0] = 0x01;
  PutU16(r + 1, 0x0003);
  PutU16(r + 3, 100);
  PutU16(r + 5, 10);
  PutU16(r + 16, 0);
  PutU32(r + 18, 0x1234);
  PutU16(r + 22, 0xFFFF);
  // Record 1 at byte 32: pages 10 to 20.
  r = &s[32];
  r[0] = 0x01;
  PutU16(r + 16, 10);
  PutU32(r + 18, 0x5678);
  PutU16(r + 22, 20);
  const InstrumentStatus d = DecodeStatus(s, id);
  ASSERT_EQ(d.instructionCount, 2);
  EXPECT_EQ(d.instructions[0].startAddress, 512);
  EXPECT_EQ(d.instructions[0].endAddress, 512 + 255);
  EXPECT_EQ(d.instructions[0].count32, 0x1234u);
  EXPECT_EQ(d.instructions[0].value, 100);
  EXPECT_EQ(d.instructions[1].startAddress, 10 * 256);
  EXPECT_EQ(d.instructions[1].endAddress, 20 * 256 + 255);
  EXPECT_EQ(d.instructions[1].count32, 0x5678u);
}

TEST(Status, ReleaseZeroEndsAreNotConvertedTwiceFromVersionThreeOn) {
  InstrumentId id = test::ThirdModelId();
  id.version = 3;
  id.firmwareRelease = 0;
  // Blocks of 256 bytes are one page long, so the end is the last byte of the end page itself:
  // 0x7FFF * 256 + 255 = 0x7FFFFF.
  id.blockSize = 256;
  StatusBuf s = EmptyArea();
  uint8_t* r = &s[0];
  r[0] = 0x08;              // a finished instruction with its own addresses
  PutU16(r + 16, 4);        // start page
  PutU16(r + 22, 0x7FFF);   // end page: an address near the top of the memory
  const InstrumentStatus d = DecodeStatus(s, id);
  ASSERT_EQ(d.instructionCount, 1);
  // The record's end is a byte address already; multiplying it by 256 once
  // more would point far outside any memory.
  EXPECT_EQ(d.instructions[0].endAddress, 0x7FFF * 256 + 255);
}

// Without start pages each instruction begins at the first block after the previous end, so one
// wrong end shifts all that follow. Page 3 ends at 3 * 256 + 511 = 1279, which lies in block 2
// (1024 to 1535), so the next start is 1536. Page 7 ends at 2303 in block 4, giving 2560.
TEST(Status, OlderPackedFirmwareChainsTheAddresses) {
  InstrumentId id = test::ThirdModelId();
  id.firmwareRelease = 1;  // explicit end pages only
  StatusBuf s = EmptyArea();
  PutRecord16(s, 0, 0x08, 1, 10, 5, 3);     // pages up to 3
  PutRecord16(s, 1, 0x00, 1, 10, 5, 7);     // bit 3 clear
  PutRecord16(s, 2, 0x09, 1, 10, 5, 0xFFFF);  // in progress: up to the write page
  PutU16(test::State(s) + 6, 12);
  const InstrumentStatus d = DecodeStatus(s, id);
  ASSERT_EQ(d.instructionCount, 3);
  EXPECT_EQ(d.instructions[0].startAddress, 0);
  EXPECT_EQ(d.instructions[0].endAddress, 3 * 256 + 511);
  EXPECT_EQ(d.instructions[1].startAddress, 1536);  // the block after byte 1279
  EXPECT_EQ(d.instructions[1].endAddress, 7 * 256 + 511);
  EXPECT_EQ(d.instructions[2].startAddress, 2560);
  EXPECT_EQ(d.instructions[2].endAddress, 12 * 256 + 511);
  // Release 3 records carry both pages and are taken as they stand.
  id.firmwareRelease = 3;
  // The same bytes are now read with the word at 3 as the start page, so the value 10 becomes
  // address 2560. No chaining takes place, even though this start lies above the record's own end.
  const InstrumentStatus own = DecodeStatus(s, id);
  EXPECT_EQ(own.instructions[1].startAddress, 10 * 256);
  EXPECT_EQ(own.instructions[1].endAddress, 7 * 256 + 511);
}

TEST(Status, ThresholdsAreConvertedWithTheInstrumentsTable) {
  test::TempDir dir;
  // The file is named after the number 1234, which is also the number of the tool from
  // ThirdModelId.
  test::WriteText(CTable::FilePath(dir.path().string(), 1234),
                  test::CalibrationText(true, test::FiveColumnCoefficients()));
  const CTable table(1234, calib::kFile, {}, dir.path().string());
  const InstrumentId id = test::ThirdModelId();
  StatusBuf s = EmptyArea();
  PutRecord16(s, 0, 0xD9, 1, table.CodeForPressureThreshold(12), 5, 3);     // upper pressure threshold
  PutRecord16(s, 1, 0xA9, 1, table.CodeForTemperatureThreshold(60), 5, 3);   // temperature threshold
  PutRecord16(s, 2, 0x09, 1, 500, 5, 3);                                // a count stays a count
  const InstrumentStatus d = DecodeStatus(s, id, &table);
  EXPECT_EQ(d.instructions[0].value, 12);
  EXPECT_EQ(d.instructions[1].value, 60);
  EXPECT_EQ(d.instructions[2].value, 500);
  // Without a table the raw sensor code is left in value, so a caller must know whether a table
  // was given before showing it as MPa or °C.
  EXPECT_EQ(DecodeStatus(s, id).instructions[0].value, table.CodeForPressureThreshold(12));
}

// In ring memory the start page goes to offset 3 of the record and the end page to offset 14. A
// page of -1 is written as 0xFFFF, the mark for no page.
TEST(Status, InstructionPagesOfARingMemory) {
  InstrumentId id = test::ThirdModelId();
  id.memoryMode = kMemoryRing;
  StatusBuf s = EmptyArea();
  SetInstructionPages(s, 1, 40, -1, id);
  EXPECT_EQ(GetU16(&s[16 + 3]), 40);
  EXPECT_EQ(GetU16(&s[16 + 14]), 0xFFFF);
  SetInstructionPages(s, 1, -1, 90, id);
  EXPECT_EQ(GetU16(&s[16 + 3]), 0xFFFF);
  EXPECT_EQ(GetU16(&s[16 + 14]), 90);
  // None of the calls from here on may change the buffer. Slot 40 would start at byte 640, past
  // the 512 bytes of instructions. Release 3 is restored before the memory mode is changed, so
  // that each of the last two calls fails on one condition only.
  const StatusBuf before = s;
  SetInstructionPages(s, 40, 1, 2, id);  // beyond the instruction area
  SetInstructionPages(s, -1, 1, 2, id);
  id.firmwareRelease = 2;
  SetInstructionPages(s, 0, 1, 2, id);
  id.firmwareRelease = 3;
  id.memoryMode = kMemoryNormal;
  SetInstructionPages(s, 0, 1, 2, id);
  EXPECT_EQ(s, before);
}

}  // namespace
}  // namespace qv
