/*
 * Synthesizes what the instrument's sensors see during a run into the well and back.
 * StandardProfile lays out time-ordered corner points, WellModel keeps a copy of them, and At
 * interpolates between them. The sensor methods start from that interpolated depth, pressure or
 * temperature, some adding keyed noise. No method changes state, so calls may come in any order
 * and repeat exactly.
 */
#include "sim/synth_well.h"

#include <algorithm>
#include <cmath>

#include "sim/synth_util.h"

namespace qv::sim {

// Builds the path as corner points: a wait at the surface, a ride and a stay for each stop, then
// the way up and a second wait. At 2 m/s a first stop at 500 m is reached 250 s after the surface
// wait, with 0.101 + 4.905 = 5.006 MPa.
std::vector<ProfilePoint> StandardProfile(const std::vector<ProfileStop>& stops, double speedMPerS,
                                          double surfaceS, double surfaceTemperatureC, double gradientCPerM) {
  if (speedMPerS <= 0) speedMPerS = 1;
  auto point = [&](double t, double depth) {
    ProfilePoint p;
    p.timeS = t;
    p.depthM = depth;
    p.pressureMPa = 0.101 + depth * 0.00981;  // water column
    p.temperatureC = surfaceTemperatureC + gradientCPerM * depth;
    return p;
  };
  std::vector<ProfilePoint> out;
  double t = 0, depth = 0;
  out.push_back(point(t, depth));
  t += surfaceS;
  out.push_back(point(t, depth));
  for (const ProfileStop& s : stops) {
    t += std::fabs(s.depthM - depth) / speedMPerS;
    depth = s.depthM;
    out.push_back(point(t, depth));
    t += s.durationS;
    out.push_back(point(t, depth));
  }
  t += depth / speedMPerS;
  out.push_back(point(t, 0));
  t += surfaceS;
  out.push_back(point(t, 0));
  return out;
}

WellModel::WellModel(const std::vector<ProfilePoint>& profile, uint64_t seed) : profile_(profile), seed_(seed) {
  // At reads front() and back() unchecked, so the profile must hold at least one point.
  if (profile_.empty()) profile_.push_back(ProfilePoint{});
}

WellModel::Sample WellModel::At(double tS) const {
  const auto& p = profile_;
  if (tS <= p.front().timeS) return {p.front().depthM, p.front().pressureMPa, p.front().temperatureC};
  if (tS >= p.back().timeS) return {p.back().depthM, p.back().pressureMPa, p.back().temperatureC};
  // The early returns leave tS strictly inside the profile, so the iterator has a point before it
  // and is never end(). Of points that share a time, the last becomes the left corner.
  auto it = std::upper_bound(p.begin(), p.end(), tS, [](double t, const ProfilePoint& q) { return t < q.timeS; });
  const ProfilePoint& b = *it;
  const ProfilePoint& a = *(it - 1);
  const double span = b.timeS - a.timeS;
  const double f = span > 0 ? (tS - a.timeS) / span : 0;
  return {a.depthM + f * (b.depthM - a.depthM), a.pressureMPa + f * (b.pressureMPa - a.pressureMPa),
          a.temperatureC + f * (b.temperatureC - a.temperatureC)};
}

double WellModel::Depth(double tMs) const { return At(tMs / 1000).depth; }

double WellModel::Pressure(double tMs) const {
  // The noise is keyed by whole milliseconds, and each sensor uses its own channel number, so
  // their noise is unrelated.
  return At(tMs / 1000).pressure + 0.002 * KeyedNoise(seed_, 1, static_cast<int64_t>(tMs));
}

double WellModel::Temperature(double tMs) const {
  return At(tMs / 1000).temperature + 0.004 * KeyedNoise(seed_, 2, static_cast<int64_t>(tMs));
}

// The difference spans exactly one second, so metres need no division to become m/s.
double WellModel::Speed(double tMs) const { return (Depth(tMs + 500) - Depth(tMs - 500)); }

double WellModel::FastTemperature(double tMs) const {
  return At(tMs / 1000 + 20).temperature + 0.01 * KeyedNoise(seed_, 3, static_cast<int64_t>(tMs));
}

uint16_t WellModel::GammaRate(double tMs) const {
  const double d = Depth(tMs);
  // Every third 23 m layer counts 60 higher: 23 to 46 m, then 92 to 115 m.
  double rate = 60 + 25 * std::sin(d / 7.0) + ((static_cast<int64_t>(d / 23.0) % 3 == 1) ? 60 : 0);
  rate += 8 * KeyedNoise(seed_, 4, static_cast<int64_t>(tMs));
  return static_cast<uint16_t>(std::clamp(rate, 0.0, 65535.0));
}

uint8_t WellModel::FlowFrequency(double tMs) const {
  const double d = Depth(tMs);
  // A producing zone below 300 m, and the spinner turning with the tool.
  double f = 20 * std::fabs(Speed(tMs)) + (d > 300 ? 35 : 5) + 3 * KeyedNoise(seed_, 5, static_cast<int64_t>(tMs));
  return static_cast<uint8_t>(std::clamp(f, 0.0, 240.0));
}

int WellModel::CollarSignal(double tMs) const {
  const double d = Depth(tMs);
  const double joint = std::fmod(d, 9.6);
  const double near = std::min(joint, 9.6 - joint);
  double v = 512 + 6 * KeyedNoise(seed_, 6, static_cast<int64_t>(tMs));
  // Passing a joint swings the signal both ways, and a standing tool gives none. At 9.5 m the
  // joint is 0.1 m off and adds -120; at 9.7 m it adds +120.
  if (near < 0.3 && std::fabs(Speed(tMs)) > 0.05) v += (joint < 4.8 ? 180 : -180) * (1 - near / 0.3);
  return static_cast<int>(std::clamp(v, 0.0, 1016.0));
}

double WellModel::Resistivity(double tMs) const { return 2.0 + std::sin(Depth(tMs) / 40.0); }

double WellModel::Moisture(double tMs) const { return 40 + 30 * std::sin(Depth(tMs) / 55.0); }

double WellModel::Sti(double tMs) const { return 5 + 3 * std::cos(Depth(tMs) / 30.0); }

uint8_t WellModel::SupplyCode(double tMs) const {
  // 6 V falling by a tenth of a volt a day.
  const double volts = 6.0 - 0.1 * tMs / 86400000.0;
  // A fresh battery gives 6.0 * 25.6 = 153.6, cut to 153.
  return static_cast<uint8_t>(std::clamp(volts * 256 / 10, 0.0, 255.0));
}

std::array<uint16_t, 7> WellModel::NoiseCodes(double tMs) const {
  const double flow = FlowFrequency(tMs);
  std::array<uint16_t, 7> out{};
  double sum = 0;
  for (int i = 0; i < 6; ++i) {
    const double level = (0.05 + flow / 240.0 * (0.8 - 0.1 * i)) * (1 + 0.1 * KeyedNoise(seed_, 10 + i, static_cast<int64_t>(tMs)));
    const double v = std::clamp(level, 0.0, 1.0) * 65535 / 5;
    out[i] = static_cast<uint16_t>(v);
    sum += v * v;
  }
  // The seventh code is the root mean square of the six levels before they are cut to integers.
  out[6] = static_cast<uint16_t>(std::clamp(std::sqrt(sum / 6), 0.0, 65535.0));
  return out;
}

}  // namespace qv::sim
