// The calibration of a synthesized instrument. Its polynomials are chosen so
// that the calibration tables of the workstation read them exactly while the
// codes of a (pressure, temperature) pair follow in closed form: temperature
// is linear in its code with a small pressure term, pressure is linear in its
// code with a slope and an intercept that depend on temperature.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "common/binary.h"
#include "common/codepage.h"
#include "sim/synth.h"
#include "sim/synth_util.h"

namespace qv::sim {

SynthCalibration MakeCalibration(InstrumentModel model, uint32_t instrumentNumber, bool fourColumn, uint64_t seed) {
  SynthCalibration c;
  Rng rng(seed ^ 0xC0FFEEull ^ instrumentNumber);
  c.fourColumn = fourColumn;
  if (model == ModelFirst) {
    c.codeBits = 12;
    if (instrumentNumber < 1000) {
      // Stored in the instrument: one knot per table, no blending, and the
      // coefficients on the grid of their stored scales.
      c.stored = true;
      c.a = 16384 * 2.44140625e-6;  // 0.04 °C per code
      c.b0 = -20.0;
      c.s0 = 15004 * 9.765625e-7;   // about 0.0147 MPa per code
      c.o0 = -0.5;
      c.upowerK = 0;
      return c;
    }
  }
  const double span = c.codeBits == 16 ? 65535.0 : 4095.0;
  c.a = (160.0 + rng.Uniform(-5, 5)) / span;
  c.b0 = -10.0 + rng.Uniform(-1, 1);
  c.e = 0.01;
  c.s0 = (60.0 + rng.Uniform(-2, 2)) / span;
  c.s1 = c.s0 * 2e-4;
  c.o0 = -0.3 + rng.Uniform(-0.05, 0.05);
  c.o1 = -0.002;
  c.pOffset = 0.012;
  c.tOffset = -0.015;
  c.fastA = 170.0 / 65535.0;
  c.fastB = -15.0;
  c.ristK = 0.01;
  c.ristB = 0.5;
  c.vlagK = 0.0015;
  c.vlagB = -2.0;
  c.stiK = 0.02;
  c.stiB = 1.0;
  c.upowerK = 0.0392;
  return c;
}

std::array<double, 2> SynthCalibration::Values(uint16_t pcode, uint16_t tcode) const {
  if (stored) {
    const double t = tcode * a + b0;
    const double p = std::max(0.0, pcode * s0 + o0);
    return {p, t};
  }
  // The fixed point of the tables' iteration: T = a·tc + e·P + b0 and
  // P = (s0 + s1·T)·pc + o0 + o1·T, solved for T.
  const double pc = pcode, tc = tcode;
  const double t = (a * tc + b0 + e * (s0 * pc + o0)) / (1 - e * (s1 * pc + o1));
  const double p = (s0 + s1 * t) * pc + o0 + o1 * t;
  return {p + pOffset, t + tOffset};
}

std::array<uint16_t, 2> SynthCalibration::Codes(double p, double t) const {
  const double maxCode = codeBits == 16 ? 65534.0 : 4094.0;
  double pc, tc;
  if (stored) {
    tc = (t - b0) / a;
    pc = (p - o0) / s0;
  } else {
    p -= pOffset;
    t -= tOffset;
    tc = (t - e * p - b0) / a;
    pc = (p - o0 - o1 * t) / (s0 + s1 * t);
  }
  const auto clampCode = [&](double v, double lo) {
    return static_cast<uint16_t>(std::clamp(std::round(v), lo, maxCode));
  };
  return {clampCode(pc, 1), clampCode(tc, 0)};
}

uint16_t SynthCalibration::FastCode(double t) const {
  if (fastA == 0) return 0;
  return static_cast<uint16_t>(std::clamp(std::round((t - fastB) / fastA), 0.0, 65534.0));
}

double SynthCalibration::PressureTolerance() const {
  const double step = s0 + std::fabs(s1) * 150;
  return step * 0.5 + std::fabs(o1 + s1 * (codeBits == 16 ? 65535 : 4095)) * a * 0.5 + 0.003;
}

double SynthCalibration::TemperatureTolerance() const { return a * 0.5 + e * PressureTolerance() + 0.003; }

namespace {

std::string Num(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.15f", v);
  return buf;
}

std::string Row(std::initializer_list<double> values) {
  std::string s;
  for (double v : values) {
    if (!s.empty()) s += ' ';
    s += Num(v);
  }
  return s + "\n";
}

}  // namespace

std::string SynthCalibration::FileText() const {
  std::string s;
  s += "Смещение по давлению=" + Num(pOffset) + "\n";
  s += "Смещение по температуре=" + Num(tOffset) + "\n";
  s += "Коэффициенты градуировки\n";
  if (!fourColumn) {
    // Temperature range polynomials (degree 4 in the code at pressure 0).
    s += Row({0, 0, 0, 0});
    s += Num(b0) + "\n";
    s += Row({0, 0, 0, a, b0});
    // Temperature coefficients as polynomials in pressure.
    s += Row({0, 0, 0, 0, 0});
    s += Row({0, 0, 0, 0, 0});
    s += Row({0, 0, 0, 0, 0});
    s += Row({0, 0, 0, 0, a});
    s += Row({0, 0, 0, e, b0});
    // Pressure coefficients as polynomials in temperature.
    s += Row({0, 0, 0, 0, 0});
    s += Row({0, 0, 0, 0, 0});
    s += Row({0, 0, 0, 0, 0});
    s += Row({0, 0, 0, s1, s0});
    s += Row({0, 0, 0, o1, o0});
    s += Row({0, 0, 0, fastA, fastB});
  } else {
    s += Row({0, 0, a, b0});            // range maximum
    s += "    " + Row({0, 0, a, b0});   // range minimum; no digit in the first three characters
    s += Row({0, 0, 0, 0, 0});
    s += Row({0, 0, 0, 0, 0});
    s += Row({0, 0, 0, 0, a});
    s += Row({0, 0, 0, e, b0});
    for (int block = 0; block < 2; ++block) {  // above and at or below the switch point
      s += Row({0, 0, 0, 0});
      s += Row({0, 0, 0, 0});
      s += Row({0, 0, s1, s0});
      s += Row({0, 0, o1, o0});
    }
    s += Num(0) + "\n" + Num(0) + "\n" + Num(fastA) + "\n" + Num(fastB) + "\n";
  }
  s += "[rist]\nk=" + Num(ristK) + "\nb=" + Num(ristB) + "\n";
  s += "[vlag]\nk=" + Num(vlagK) + "\nb=" + Num(vlagB) + "\n";
  s += "[sti]\nk=" + Num(stiK) + "\nb=" + Num(stiB) + "\n";
  s += "[upower]\nk=" + Num(upowerK) + "\n";
  return Utf8ToCp1251(s);
}

std::vector<uint8_t> SynthCalibration::StoredArea() const {
  std::vector<uint8_t> area(512, 0);
  auto put = [&](int word, int value) {
    const uint16_t w = value < 0 ? static_cast<uint16_t>(0xE000 + (-value)) : static_cast<uint16_t>(value);
    PutU16(area.data() + 2 * word, w);
  };
  const int slope = static_cast<int>(std::lround(a / 2.44140625e-6));
  const int intercept = static_cast<int>(std::lround(b0 / 0.0025));
  for (int table = 0; table < 2; ++table)
    for (int knot = 0; knot < 8; ++knot) {
      const int w = table * 24 + knot * 3;
      put(w, 0);  // every knot at code 0: one segment for all codes
      put(w + 1, intercept);
      put(w + 2, slope);
    }
  const int c = static_cast<int>(std::lround(s0 / 9.765625e-7));
  const int b = static_cast<int>(std::lround(o0 / 0.001));
  for (int table = 0; table < 3; ++table)
    for (int knot = 0; knot < 8; ++knot) {
      const int w = 48 + table * 48 + knot * 6;
      put(w, 0);
      put(w + 1, b);
      put(w + 2, c);
      put(w + 3, 0);
      put(w + 4, 0);
      put(w + 5, 0);
    }
  put(192, static_cast<int>(100 / 0.0025));
  put(193, static_cast<int>(50 / 0.0025));
  put(194, 0);
  put(197, 60 * 250);
  return area;
}

uint8_t EncodeCollarByte(int value) {
  value = std::clamp(value, 0, 1016);
  const int d = value - 512;
  if (d >= 0 && d < 64) return static_cast<uint8_t>(d);                 // fine, above the middle
  if (d >= -64 && d < 0) return static_cast<uint8_t>(0x40 | (d + 64));  // fine, below the middle
  if (d >= 0) return static_cast<uint8_t>(0x80 | std::min(63, d / 8));  // coarse, above
  return static_cast<uint8_t>(0xC0 | std::min(63, value / 8));          // coarse, below
}

}  // namespace qv::sim
