#pragma once
// Calibration files for tests: the text layout an instrument's ".rez" file
// has, written from a coefficient array, and two realistic tables (16-bit
// codes, 0..40 MPa, -15..116 °C) in the five- and four-column layouts.
#include <array>
#include <charconv>
#include <string>

namespace qv::test {

using Coefficients = std::array<double, 65>;

struct CalibrationTextOptions {
  double pressureOffset = 0;
  double temperatureOffset = 0;
  bool crlf = false;
  std::string ini;  // appended after the numbers
};

inline CalibrationTextOptions Offsets(double pressure, double temperature) {
  CalibrationTextOptions o;
  o.pressureOffset = pressure;
  o.temperatureOffset = temperature;
  return o;
}

inline std::string Num(double v) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

inline std::string CalibrationText(bool fiveColumn, const Coefficients& a, const CalibrationTextOptions& o = {}) {
  const std::string nl = o.crlf ? "\r\n" : "\n";
  std::string t;
  t += "Смещение давления=" + Num(o.pressureOffset) + nl;
  t += "Смещение температуры=" + Num(o.temperatureOffset) + nl;
  t += "Коэффициенты полиномов" + nl;
  auto row = [&](int first, int count, const char* lead = "") {
    std::string line = lead;
    for (int i = 0; i < count; ++i) line += (i ? " " : "") + Num(a[first + i]);
    t += line + nl;
  };
  row(0, 4);
  if (fiveColumn) {
    row(4, 1);
    row(5, 5);
    for (int r = 0; r < 5; ++r) row(10 + 5 * r, 5);
    for (int r = 0; r < 5; ++r) row(35 + 5 * r, 5);
    row(60, 5);
  } else {
    row(4, 4, "   ");  // no digit in the first three characters: the four-column layout
    for (int r = 0; r < 4; ++r) row(8 + 5 * r, 5);
    for (int r = 0; r < 4; ++r) row(28 + 4 * r, 4);
    for (int r = 0; r < 4; ++r) row(44 + 4 * r, 4);
    for (int r = 0; r < 4; ++r) row(60 + r, 1);
  }
  std::string ini = o.ini;
  if (o.crlf) {
    std::string conv;
    for (char c : ini) conv += c == '\n' ? std::string("\r\n") : std::string(1, c);
    ini = conv;
  }
  return t + ini;
}

// Five-column: T = 1e-11 c^2 + (0.002 + 1e-6 p) c + (-15 + 0.01 p);
// P = 2e-10 c^2 + (0.0006 + 1e-7 T) c + (-0.5 + 0.002 T).
inline Coefficients FiveColumnCoefficients() {
  Coefficients a{};
  a[4] = -15;                         // lowest temperature: poly4(A0..A4, 0)
  a[8] = 0.002, a[9] = -15;           // highest: poly4(A5..A9, 0xFFFE)
  a[10 + 5 * 2 + 4] = 1e-11;          // c2
  a[10 + 5 * 3 + 3] = 1e-6, a[10 + 5 * 3 + 4] = 0.002;  // c3
  a[10 + 5 * 4 + 3] = 0.01, a[10 + 5 * 4 + 4] = -15;    // c4
  a[35 + 5 * 2 + 4] = 2e-10;                             // d2
  a[35 + 5 * 3 + 3] = 1e-7, a[35 + 5 * 3 + 4] = 0.0006;  // d3
  a[35 + 5 * 4 + 3] = 0.002, a[35 + 5 * 4 + 4] = -0.5;   // d4
  a[63] = 0.002, a[64] = -15;         // fast thermometer
  return a;
}

// Four-column with the same polynomials; the table at or below the switch
// point is the one above it plus `lowerShift` MPa.
inline Coefficients FourColumnCoefficients(double lowerShift = 0) {
  Coefficients a{};
  a[2] = 0.002, a[3] = -15;           // highest: poly3(A0..A3, 0xFFFE)
  a[6] = 0.002, a[7] = -15;           // lowest: poly3(A4..A7, 0)
  a[8 + 5 * 1 + 4] = 1e-11;                            // c1
  a[8 + 5 * 2 + 3] = 1e-6, a[8 + 5 * 2 + 4] = 0.002;   // c2
  a[8 + 5 * 3 + 3] = 0.01, a[8 + 5 * 3 + 4] = -15;     // c3
  for (int base : {28, 44}) {
    a[base + 4 * 1 + 3] = 2e-10;                               // d1
    a[base + 4 * 2 + 2] = 1e-7, a[base + 4 * 2 + 3] = 0.0006;  // d2
    a[base + 4 * 3 + 2] = 0.002, a[base + 4 * 3 + 3] = -0.5;   // d3
  }
  a[44 + 4 * 3 + 3] += lowerShift;
  a[62] = 0.002, a[63] = -15;         // fast thermometer
  return a;
}

}  // namespace qv::test
