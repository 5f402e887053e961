#pragma once
// What a measuring instruction of the third model writes into memory: the
// interval of each raw channel and the length of the record that each flag
// byte opens. The memory splitting reads pages by it; the plan check predicts
// the memory a list will use by it.
//
// A record is a flag byte followed by the samples its bits select (bit 0
// manometer, 1 fast thermometer, 2 СТИ, 3 resistivity, 4 moisture, 7 supply
// voltage), then the samples the instruction's extra channels add: the noise
// meter (on every record, or from format version 5 with the manometer mode
// only on manometer records), the collar locator, ГК and the flowmeter (every
// record).
#include <array>
#include <cstdint>

namespace qv {

// Raw channel numbers, the order of the splitting's slots.
namespace rec {
enum : int {
  kManometer = 0,
  kFastThermometer = 1,
  kGK = 2,
  kFlowmeter = 3,
  kCollarLocator = 4,
  kResistivity = 5,
  kMoisture = 6,
  kSupplyVoltage = 7,
  kNoiseMeter = 8,
  kSTI = 9,
  kSlotCount = 10,
};
}  // namespace rec

struct RecordLayout {
  std::array<int64_t, rec::kSlotCount> periodUs{};  // interval of each channel, µs
  std::array<bool, rec::kSlotCount> on{};           // recorded by the instruction (supply voltage always)
  bool packed = false;            // 2-byte manometer samples; temperatures ride on the voltage records
  bool noise = false;
  bool noiseEveryRecord = false;  // otherwise only on manometer records
  bool collar = false, gk = false, flow = false;
  std::array<uint8_t, 256> length{};  // record length in bytes by flag byte
};

// period: the manometer period word (1/2^((period + 1) mod 32) s when its
// high byte is 0xFF); params: intervals in s of the fast thermometer, СТИ,
// resistivity and moisture meters; param13: noise sampling in its low bits;
// packed: firmware build 3 with period bit 15.
RecordLayout MakeRecordLayout(uint16_t channelSet, uint16_t period, const uint8_t params[4], uint8_t param13,
                              bool packed, int formatVersion);

// Manometer interval in µs of a period word.
int64_t ManometerPeriodUs(uint16_t period);

}  // namespace qv
