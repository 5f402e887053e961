#pragma once
// Records of the third instrument model (КВЕР-Б3): the characteristics
// (16 basic + 256 extended bytes), the instruction area and the state block
// kept in StatusBuf, and the instrument's 32-bit time code.
//
// Decoders read only inside the buffers they are given: a short buffer reads
// as if the missing bytes were zero, and every count that comes from the
// instrument (slots, record size, block size) is bounded before it is used.
#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "common/filetime.h"

#include "instrument/model_ids.h"

namespace qv {

class CTable;
struct CalibrationKey;

constexpr int kMaxInstructions = 15;     // instruction slots the program keeps
constexpr int kDefaultModelNameMax = 31;

// Memory modes of the extended characteristics.
constexpr int kMemoryNormal = 0;
constexpr int kMemoryFastGauge = 1;
constexpr int kMemoryRing = 2;  // wellhead gauge

// Decoded characteristics.
struct InstrumentId {
  uint32_t number = 0;          // 0 when word 0 is 0xFFFF (no instrument)
  bool present = false;         // word 0 was not 0xFFFF
  uint16_t version = 0;         // format version (CharVersion), bits 12-14 of word 0
  uint16_t channels = 0;        // channel set: one bit per sensor or module
  uint16_t sensorType = 0;
  uint16_t sensorLetterP = 0;   // 1 "P", 0 "D"
  int calibrationKind = 10;     // 11 when channel bit 1 (fast thermometer) is set
  uint32_t sensorNumber = 0;
  uint16_t day = 0, month = 0, year = 0;  // manufacture date; its year is the time code's base year
  uint16_t memoryKiB = 0;       // format versions 0 to 2
  uint16_t pressureRange = 0;   // MPa
  uint16_t designFigure = 0;
  std::string modelName = "КВЕР-Б1-28";  // UTF-8
  bool extended = false;        // the extended part is present (version above 0, byte 16 non-zero)
  uint8_t extVersion = 0;       // extended-part version, byte 16
  uint8_t firmwareBuild = 0;
  uint8_t firmwareRelease = 0;  // also the instruction record variant
  int instructionSlots = 15;
  int blockSize = 256;          // 0 for an unknown block size code
  int blockCount = 4094;
  uint8_t ext39 = 0, ext40 = 0;
  uint16_t ext41 = 0;
  uint8_t ext43 = 0;
  uint8_t memoryMode = kMemoryNormal;
};

// One decoded instruction (meaning of the fields in instructions.h).
struct InstructionRecord {
  uint8_t flags = 0xFF;         // 0xFF: empty slot
  uint16_t channelSet = 0;
  int32_t value = 0xFFFF;       // 16 bits in the record; a converted threshold may be negative
  uint16_t period = 0;
  std::array<uint8_t, 6> params{};
  uint8_t param13 = 0xFF;
  int startAddress = 0;         // byte address in the instrument's memory; -1 unknown
  int endAddress = 0;
  uint32_t count32 = 0;         // release 0: time code of the instruction's start
  bool highBit = false;         // packed manometer samples (firmware build 3, period bit 15)
};

// Decoded instruction area and state block.
struct InstrumentStatus {
  CivilTime switchOnTime{0, 0, 0, 0, 0, 0, 0, 0};
  CivilTime instrumentTime{0, 0, 0, 0, 0, 0, 0, 0};
  int writePage = 0;
  int writeOffset = 0;
  int currentInstruction = -1;  // negative before the first
  int instructionCount = 0;     // leading valid records
  bool batteryGood = false;
  bool supplyLoss = false;
  bool processorReset = false;
  int hangCount = 0;
  int auxCounter = 0;
  std::array<InstructionRecord, kMaxInstructions> instructions{};
  std::array<uint16_t, 16> lastValues{};  // value 7's high byte is the battery code
  uint16_t stackPointer = 0;
  uint16_t stateWord19 = 0;
  uint32_t switchOnCode = 0xFFFFFFFF;     // the raw switch-on time code
};

// The zero date-time ("no time").
constexpr CivilTime kNoTime{0, 0, 0, 0, 0, 0, 0, 0};
bool IsNoTime(const CivilTime& t);

// Characteristics: pass all 272 bytes of CharBuf, or only the 16 basic bytes
// (the extended part then counts as absent).
InstrumentId DecodeCharacteristics(std::span<const uint8_t> charBuf);
// The inverse, for simulators and tests: 272 bytes (16 when version is 0).
std::array<uint8_t, 272> EncodeCharacteristics(const InstrumentId& id);

// table: the loaded calibration table of this instrument or nullptr; with a
// usable table, threshold values are converted into whole MPa or °C.
InstrumentStatus DecodeStatus(std::span<const uint8_t> statusBuf, const InstrumentId& id,
                              const CTable* table = nullptr);
InstructionRecord DecodeInstruction(std::span<const uint8_t> raw, const InstrumentId& id,
                                    const CTable* table = nullptr);

// Raw instruction record size: 32 bytes for firmware release 0, else 16.
int InstructionRecordSize(const InstrumentId& id);
// Offset of the switch-on time code in the instruction area.
int SwitchOnTimeOffset(const InstrumentId& id);

// Time code: packed fields (format version 3 and above) or seconds since the
// manufacture date (versions 0 to 2).
uint32_t EncodeTime(const CivilTime& t, const InstrumentId& id);
CivilTime DecodeTime(uint32_t code, const InstrumentId& id);

// Ring memory of firmware release 3 and above only: writes the first and last
// page into raw record `slot` (a negative page is written as 0xFFFF).
void SetInstructionPages(std::span<uint8_t> statusBuf, int slot, int firstPage, int lastPage,
                         const InstrumentId& id);

// Derived quantities.
int64_t MemorySizeBytes(const InstrumentId& id);
int64_t DataEnd(const InstrumentStatus& st);  // write pointer
double MemoryFillPercent(const InstrumentId& id, const InstrumentStatus& st);

// The instrument's calibration file, of the kind its characteristics name.
CalibrationKey ThirdModelCalibrationKey(std::span<const uint8_t> charBuf);

}  // namespace qv
