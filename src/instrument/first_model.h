#pragma once
// Records of the first instrument model (КВЕР-Б1), which reaches the
// workstation only through ".bin" data files: the characteristics block in
// binary-coded decimal and the 32-byte status block. The stored calibration
// area that follows the status in StatusBuf (bytes 32 to 543) is read by CTable.
#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace qv {

struct CalibrationKey;

constexpr int kFirstModelStatusSize = 32;
constexpr int kFirstModelCalibrationOffset = 32;  // in StatusBuf
constexpr int kFirstModelCalibrationSize = 512;

struct FirstModelId {
  uint32_t memory = 0;          // the 16-bit field, times 4 when the number is above 1000
  uint16_t memoryField = 0;     // as stored
  std::string numberText;       // 4 digits
  uint32_t number = 0;          // the value of numberText
  std::string dateText;         // "dd-mm-yy"
  std::string sensorNumberText; // 6 digits
  std::string twoChars;         // bytes 12-13 as they are
  int pressureRange = 16;       // MPa
  int sensorTypeNumber = 0;
  std::string sensorTypeText;   // "Д" + type number
};

// The decoded first-model status.
struct QUORVELSTAT {
  uint32_t fill = 0;            // hundredths of a percent
  int kind = 0;                 // 1 started by time, 2 started by a pressure threshold
  bool initialised = false;
  std::string stateText;
  int threshold = 0;            // MPa
  std::string intervalText;
  int intervalSeconds = 0;
  std::string startDateText;
  std::string startTimeText;
  std::string delayEndText;
};

FirstModelId DecodeFirstModelId(std::span<const uint8_t> charBuf);
// The inverse for simulators and tests (number 0..9999, sensor 0..999999 in BCD).
std::array<uint8_t, 16> EncodeFirstModelId(uint32_t number, uint16_t memoryField, uint8_t rangeLetter,
                                           uint32_t sensorNumber, int day, int month, int year2);

// nowLocalMs: the local wall clock in ms since 1601 (Pacer::LocalTimeMs()),
// from which the end of the start delay is computed.
QUORVELSTAT DecodeFirstModelStatus(std::span<const uint8_t> statusBuf, std::span<const uint8_t> charBuf,
                                   int64_t nowLocalMs);

// The calibration of a first-model instrument: numbers above 999 have a
// calibration file of the first model's kind, older ones carry theirs in
// the instrument (the calibration area after the status).
CalibrationKey FirstModelCalibrationKey(std::span<const uint8_t> charBuf);
// A data file whose characteristics give less than 8192 bytes of memory is
// no first-model file.
constexpr uint32_t kFirstModelMinMemory = 8192;
bool FirstModelCharsPlausible(std::span<const uint8_t> charBuf);

}  // namespace qv
