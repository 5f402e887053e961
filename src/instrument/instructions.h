#pragma once
// Instructions of the third instrument model: building one from the editor's
// choices (with the instrument's limits), writing it into the instruction
// area, and the one-line text the program shows for it.
//
// InstructionRecord (third_model.h) fields:
//   flags       0xFF empty slot; bit 0 not finished; 1 measure until memory is
//               full; 2 end of the list; 3 the record carries its own memory
//               addresses; 4 upper threshold; 5 temperature threshold;
//               6 pressure threshold; 7 waiting. A measuring record with flags
//               0 measures endlessly round a ring memory.
//   channelSet  bit 0 P, 1 Т, 2 СТИ, 3 РИСТ, 4 Влаг., 12 Шум., 13 ЛМ, 14 ГК,
//               15 Расх.
//   value       threshold (whole °C or MPa), number of intervals, or the count
//               that times `period` gives a waiting time; 0xFFFF for a ring
//               memory.
//   period      gauge interval in seconds, or 0xFF00 + n: 1/2^((n+1) mod 32) s;
//               for a timed wait the multiplier of `value`; for a threshold
//               wait the check interval.
//   params[0..3] intervals of Т, СТИ, РИСТ, Влаг. (1..254 s); param13 noise
//               meter mode 0xFC + mode, or 0xFF.
#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "instrument/third_model.h"

namespace qv {

class CTable;

namespace instr {
constexpr uint8_t kNotFinished = 0x01;
constexpr uint8_t kUntilFull = 0x02;
constexpr uint8_t kEndOfList = 0x04;
constexpr uint8_t kOwnAddresses = 0x08;
constexpr uint8_t kUpper = 0x10;
constexpr uint8_t kTemperatureThreshold = 0x20;
constexpr uint8_t kPressureThreshold = 0x40;
constexpr uint8_t kWaiting = 0x80;
constexpr uint8_t kEmpty = 0xFF;

constexpr int kMaxPressureInterval = 32767;  // s
constexpr int kMaxChannelInterval = 254;     // s
constexpr long long kMaxWait = 63244800;     // s, 732 days
}  // namespace instr

// The text of an instruction: mode text, channels text and the finished mark.
struct InstructionText {
  std::string mode;
  std::string channels;
  bool finished = false;
};

struct InstructionBuild {
  bool ok = false;
  InstructionRecord record;
  std::string error;  // Russian text shown to the user when !ok
};

// modeName: the editor's page caption + " " + the chosen item; it is read by
// the words "Ожидание", "заполнения", "порог", "давл", "верх".
// value: threshold, waiting time in seconds or number of intervals.
// pressureInterval: gauge interval in seconds; 0 or negative for fractions
// of a second (0 = 1/2 s, -1 = 1/4 s, ...); for a threshold wait the check
// interval. channelIntervals: thermometer, СТИ, resistivity meter, moisture
// meter. noiseMode 0..3.
InstructionBuild BuildInstruction(const std::string& modeName, long long value, int pressureInterval,
                                  const std::array<int, 4>& channelIntervals, int noiseMode,
                                  uint16_t channelSet, const InstrumentId& id);

// Writes the raw record (InstructionRecordSize(id) bytes) into raw; returns
// the number of bytes written, 0 when raw is too small. With a usable table a
// threshold is converted back into the sensor's code.
size_t EncodeInstruction(const InstructionRecord& rec, std::span<uint8_t> raw, const InstrumentId& id,
                         const CTable* table = nullptr);

InstructionText TInstrTxt(const InstructionRecord& rec);

// Channels text of a channel set ("P,Т,РИСТ").
std::string ChannelsText(uint16_t channelSet);

}  // namespace qv
