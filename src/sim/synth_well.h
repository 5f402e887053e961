#pragma once
// The simulated well and tool: what every sensor of the synthesized
// instrument sees at a moment of the run.
#include <array>
#include <cstdint>
#include <vector>

#include "sim/synth.h"

namespace qv::sim {

class WellModel {
 public:
  WellModel(const std::vector<ProfilePoint>& profile, uint64_t seed);

  // t: ms after switch-on.
  double Depth(double tMs) const;
  double Pressure(double tMs) const;     // MPa, with a little sensor noise
  double Temperature(double tMs) const;  // °C
  double Speed(double tMs) const;        // m/s, positive downwards

  double FastTemperature(double tMs) const;  // the fast thermometer follows the well a little ahead
  uint16_t GammaRate(double tMs) const;      // ГК counts per second
  uint8_t FlowFrequency(double tMs) const;   // flowmeter, Hz
  int CollarSignal(double tMs) const;        // collar locator around 512; swings at the joints
  double Resistivity(double tMs) const;      // resistivity meter, physical value
  double Moisture(double tMs) const;
  double Sti(double tMs) const;
  uint8_t SupplyCode(double tMs) const;      // supply voltage, 10/256 V per code
  std::array<uint16_t, 7> NoiseCodes(double tMs) const;

 private:
  struct Sample {
    double depth, pressure, temperature;
  };
  Sample At(double tS) const;

  std::vector<ProfilePoint> profile_;
  uint64_t seed_;
};

}  // namespace qv::sim
