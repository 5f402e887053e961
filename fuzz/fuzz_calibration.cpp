// The calibration file reader and the conversions from arbitrary text, and
// the stored calibration area of a first-model instrument from arbitrary
// bytes: every conversion must finish (the iteration limits hold) and read
// nothing outside its tables.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "calibration/calibration_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qv;
  if (size < 1) return 0;
  const uint8_t mode = data[0];
  const std::span<const uint8_t> rest(data + 1, size - 1);
  const uint16_t a = size > 2 ? static_cast<uint16_t>(data[1] | (data[2] << 8)) : 0x1234;
  const uint16_t b = size > 4 ? static_cast<uint16_t>(data[3] | (data[4] << 8)) : 0x4321;
  volatile double sink = 0;
  if (mode & 1) {
    CTable t(100, calib::kStored, rest, "");
    for (int i = 0; i < 4; ++i) sink = sink + t.Convert(a + 97 * i, b + 31 * i).p;
    const CalibrationRanges r = t.Ranges();
    sink = sink + r.maxPressure + r.tMin;
    if (mode & 2) {
      const auto codes = t.CodesFor(5, 20);
      sink = sink + codes.first;
    }
  } else {
    static const int kVariants[4] = {calib::kFile, calib::kFileFastThermometer, calib::kFirstModelFile, calib::kFile};
    const std::string_view text(reinterpret_cast<const char*>(rest.data()), rest.size());
    CTable t = CTable::FromText(100, kVariants[(mode >> 1) & 3], text);
    const PressureTemperature v = t.Convert(a, b);
    sink = sink + v.p + v.t + t.FastThermometer(a) + t.SupplyVoltage(b) + t.Rist()(a);
    const CalibrationRanges r = t.Ranges();
    sink = sink + r.tMax + t.CodeForPressure(10, 20) + t.CodeForTemperature(20, 10);
    sink = sink + t.PressureOfCodeAt40(a) + t.TemperatureOfCodeAtZeroPressure(b);
  }
  return 0;
}
