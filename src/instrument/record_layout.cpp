/*
 * Works out, for one measuring instruction, how often each channel is sampled and how long a
 * record is for each flag byte. ManometerPeriodUs decodes the period word first, because the noise
 * meter may follow that interval. The channel bits then fill the on flags and the extra-channel
 * flags, from which the length table is built, so those must be set before the loop.
 */
#include "instrument/record_layout.h"

namespace qv {

int64_t ManometerPeriodUs(uint16_t period) {
  // The sum is made in int, so 0xFFFF gives 65536 % 32 = 0 and one second; 0xFFE1 gives a shift of
  // 2, or 250000 µs.
  if (period & 0x8000) return 1000000LL >> ((period + 1) % 32);
  return static_cast<int64_t>(period) * 1000000;
}

RecordLayout MakeRecordLayout(uint16_t channelSet, uint16_t period, const uint8_t params[4], uint8_t param13,
                              bool packed, int formatVersion) {
  RecordLayout r;
  const uint8_t main = static_cast<uint8_t>(channelSet & 0xFF);
  const uint8_t extra = static_cast<uint8_t>(channelSet >> 8);
  constexpr int64_t kSecond = 1000000;
  const int64_t manometer = ManometerPeriodUs(period);
  r.periodUs[rec::kManometer] = manometer;
  r.periodUs[rec::kFastThermometer] = params[0] * kSecond;
  r.periodUs[rec::kSTI] = params[1] * kSecond;
  r.periodUs[rec::kResistivity] = params[2] * kSecond;
  r.periodUs[rec::kMoisture] = params[3] * kSecond;
  r.periodUs[rec::kGK] = r.periodUs[rec::kFlowmeter] = r.periodUs[rec::kCollarLocator] = kSecond;
  switch (param13 & 3) {
    case 3: r.periodUs[rec::kNoiseMeter] = kSecond; break;
    case 2: r.periodUs[rec::kNoiseMeter] = kSecond / 2; break;
    case 1: r.periodUs[rec::kNoiseMeter] = kSecond / 4; break;
    default: r.periodUs[rec::kNoiseMeter] = manometer; break;
  }
  // Supply voltage: once a minute; slower when every main channel is slower
  // and no extra channel is on; once a second for fast gauges of version 5 on.
  int64_t voltage = 60 * kSecond;
  if (formatVersion > 2) {
    if (extra == 0) {
      int64_t smallest = -1;
      auto consider = [&](bool on, int64_t seconds) {
        // Channels that are off do not count. With one channel on at 300 s the voltage goes to 300
        // s; at 30 s it stays at 60.
        if (on && (smallest < 0 || seconds < smallest)) smallest = seconds;
      };
      consider(main & 0x01, (period & 0x8000) ? 1 : period);
      consider(main & 0x02, params[0]);
      consider(main & 0x04, params[1]);
      consider(main & 0x08, params[2]);
      consider(main & 0x10, params[3]);
      if (smallest > 60) voltage = smallest * kSecond;
    }
    if (formatVersion > 4 && (period & 0x8000)) voltage = kSecond;
  }
  r.periodUs[rec::kSupplyVoltage] = voltage;

  r.on[rec::kManometer] = main & 0x01;
  r.on[rec::kFastThermometer] = main & 0x02;
  r.on[rec::kSTI] = main & 0x04;
  r.on[rec::kResistivity] = main & 0x08;
  r.on[rec::kMoisture] = main & 0x10;
  r.on[rec::kSupplyVoltage] = true;
  r.packed = packed;
  r.noise = r.on[rec::kNoiseMeter] = extra & 0x10;
  r.noiseEveryRecord = formatVersion < 5 || (param13 & 3) != 0;
  r.collar = r.on[rec::kCollarLocator] = extra & 0x20;
  r.gk = r.on[rec::kGK] = extra & 0x40;
  r.flow = r.on[rec::kFlowmeter] = extra & 0x80;
  // With no extra channels, flag 0x81 gives 1 + 4 + 1 = 6 bytes unpacked and 1 + 2 + 3 = 6 packed.
  // The longest record is 33 bytes, so a uint8_t holds it.
  for (int f = 0; f < 256; ++f) {
    int n = 1;
    if (f & 0x01) n += packed ? 2 : 4;
    if (f & 0x02) n += 2;
    if (f & 0x04) n += 2;
    if (f & 0x08) n += 2;
    if (f & 0x10) n += 2;
    if (f & 0x80) n += packed ? 3 : 1;
    if (r.noise && (r.noiseEveryRecord || (f & 0x01))) n += 14;
    if (r.collar) n += 2;
    if (r.gk) n += 2;
    if (r.flow) n += 1;
    r.length[f] = static_cast<uint8_t>(n);
  }
  return r;
}

}  // namespace qv
