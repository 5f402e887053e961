#pragma once
// Records of the second instrument model (КВЕР-Б2), which reaches the
// workstation only through ".qvb" data files: characteristics, status block,
// instruction slots with their text and builder, and banked memory addresses.
#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "instrument/instructions.h"

namespace qv {

class CTable;
struct CalibrationKey;

constexpr int kSecondModelSlots = 16;
constexpr uint32_t kSecondModelRecordStart = 40960;  // linear address 0xA000
constexpr uint32_t kSecondModelImageStart = 0x8400;  // linear address of a file's memory image

// Channel mask bits (decoded).
namespace second {
constexpr uint8_t kFlowmeter = 0x01;  // ",Р-мер", RashodCb
constexpr uint8_t kGk = 0x02;         // ",ГК", GKCb
constexpr uint8_t kLocator = 0x04;    // ",ЛМ", LMCb
constexpr uint8_t kThermometer = 0x08;  // ",Т", TermCb
}  // namespace second

struct SecondModelId {
  uint32_t number = 0;       // bits 0-14; 0 when word 0 is 0xFFFF
  bool complex = false;      // bit 15: carries the extra channels
  uint16_t sensorType = 0;   // all 8 bits
  uint16_t sensorLetterP = 0;
  uint32_t sensorNumber = 0;
  uint16_t day = 0, month = 0, year = 0;
  uint16_t memoryKiB = 0;
  uint16_t pressureRange = 0;
  uint16_t designFigure = 0;
};

struct SecondModelInstruction {
  uint8_t flags = 0xFF;       // bit 0 not finished; 1 until memory full; 4 upper;
                              // 5 temperature; 6 pressure threshold; 7 waiting
  uint8_t channels = 0;       // decoded (the slot stores it complemented)
  uint16_t period = 0;        // bits 0-13 base period in 1/64 s
  uint8_t m = 0;              // manometer divider
  uint16_t value = 0xFFFF;
  uint32_t endAddress = 0xFFFFFF;  // banked, 24 bits
  uint32_t cycleCount = 0xFFFFFF;  // 24 bits
};

struct SecondModelStatus {
  int second = 0, minute = 0, hour = 0, day = 0, month = 0, year = 0;  // switch-on time
  int64_t operatingTime = 0;  // s, never negative
  uint32_t currentAddress = 0;  // banked
  uint32_t currentCycles = 0;
  std::array<SecondModelInstruction, kSecondModelSlots> instructions{};
  int count = 0;         // slots decoded that are not empty
  int runningIndex = 0;  // of those, the number finished: the one in progress
};

SecondModelId DecodeSecondModelId(std::span<const uint8_t> charBuf);
std::array<uint8_t, 16> EncodeSecondModelId(const SecondModelId& id);

// table: the loaded calibration table or nullptr (thresholds stay codes).
SecondModelInstruction DecodeSecondModelInstruction(std::span<const uint8_t> raw16,
                                                    const CTable* table = nullptr);
// Raw 16-byte slot of an instruction (the threshold as stored, not converted).
std::array<uint8_t, 16> EncodeSecondModelInstruction(const SecondModelInstruction& ins);

SecondModelStatus DecodeSecondModelStatus(std::span<const uint8_t> statusBuf, const CTable* table = nullptr);
// The switch-on time of the status as ms since 1601, 0 when it is no
// calendar time (the time 0 of a second-model data set).
int64_t SecondModelSwitchOnMs(std::span<const uint8_t> statusBuf);
// The calibration file of a second-model instrument: with the fast
// thermometer's column for a complex tool.
CalibrationKey SecondModelCalibrationKey(std::span<const uint8_t> charBuf);

// Banked (bank << 16 | 0x8000 | offset) and linear addresses.
uint32_t LinearAddress(uint32_t banked);
uint32_t BankedAddress(uint32_t linear);

// A current address beyond the memory is pulled back to its end.
void LimitCurrentAddress(SecondModelStatus& st, const SecondModelId& id);

InstructionText TInstrTxt(const SecondModelInstruction& ins);

struct SecondModelBuild {
  SecondModelInstruction instruction;
  std::string error;  // set: the interval was limited; a question ending in "?"
  bool ok() const { return error.empty(); }
};

// modeName as for BuildInstruction; value: threshold or number of points;
// seconds: interval or waiting time; channelByte: second::* bits;
// thermometerInterval: seconds (real).
SecondModelBuild BuildSecondModelInstruction(const std::string& modeName, long long value, long long seconds,
                                             uint8_t channelByte, double thermometerInterval, bool complex);

// Interval of an instruction in seconds: ((period & 0x3FFF) * m) >> 6.
long long SecondModelInterval(const SecondModelInstruction& ins);

}  // namespace qv
