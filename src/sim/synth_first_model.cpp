// The synthesized first-model instrument: it measures pressure and
// temperature at a fixed interval from switch-on and keeps the codes in two
// arrays per 32 KiB block (one block for instruments numbered below 1000).
// Unwritten memory reads 0; readers drop the last written sample.
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "common/binary.h"
#include "instrument/first_model.h"
#include "sim/synth_internal.h"
#include "sim/synth_well.h"

namespace qv::sim {

void SynthesizeFirstModel(const RunDescription& run, SynthesizedRun& out) {
  constexpr int kPerBlock = 8190;
  constexpr size_t kBlock = 32768;
  if (run.instrumentNumber > 9999) throw std::invalid_argument("first-model numbers have four digits");
  const int interval = std::max(1, run.firstModelIntervalS);
  // Interval count and unit: minutes or hours when they fit a byte.
  int count = interval, unit = 0, unitSeconds = 1;
  if (interval > 255) {
    if (interval % 3600 == 0 && interval / 3600 <= 255) {
      count = interval / 3600, unit = 2, unitSeconds = 3600;
    } else if (interval % 60 == 0 && interval / 60 <= 255) {
      count = interval / 60, unit = 1, unitSeconds = 60;
    } else {
      throw std::invalid_argument("interval not expressible in seconds, minutes or hours up to 255");
    }
  }
  const int64_t periodMs = static_cast<int64_t>(count) * unitSeconds * 1000;
  const bool small = run.instrumentNumber < 1000;

  double endMs = run.readoutS >= 0 ? run.readoutS * 1000 : (run.profile.empty() ? 0 : run.profile.back().timeS * 1000);
  int64_t n = static_cast<int64_t>(endMs / periodMs) + 1;
  const int blocks = small ? 1 : static_cast<int>(std::clamp<int64_t>((n + kPerBlock - 1) / kPerBlock, 1, 8));
  const int64_t capacity = static_cast<int64_t>(blocks) * kPerBlock;
  n = std::min(n, capacity);
  out.image.assign(blocks * kBlock, 0);

  WellModel well(run.profile, run.seed);
  TruthSegment seg;
  seg.startMs = 0;
  seg.periodMs = static_cast<double>(periodMs);
  seg.sampleSize = 4;
  const SynthCalibration& cal = out.calibration;
  for (int64_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i * periodMs);
    const double p = well.Pressure(t), te = well.Temperature(t);
    const auto codes = cal.Codes(p, te);
    const int64_t block = i / kPerBlock, pos = i % kPerBlock;
    uint8_t* base = out.image.data() + block * kBlock;
    PutU16(base + 2 * pos, codes[0]);
    PutU16(base + 2 * (kPerBlock + pos), codes[1]);
    // The last sample written is not read back.
    if (run.keepTruth && i + 1 < n) {
      uint8_t b[4];
      PutU16(b, codes[0]);
      PutU16(b + 2, codes[1]);
      seg.samples.insert(seg.samples.end(), b, b + 4);
      seg.pressure.push_back(p);
      seg.temperature.push_back(te);
    }
  }
  if (run.keepTruth) out.truth.slots[0].push_back(std::move(seg));
  out.truth.referenceTimeMs = 0;

  // Characteristics: BCD number, memory field, pressure range letter "u" (40 MPa).
  const uint32_t memory = static_cast<uint32_t>(out.image.size());
  const uint16_t field = static_cast<uint16_t>(std::min<uint32_t>(run.instrumentNumber > 1000 ? memory / 4 : memory, 0xFFFF));
  const auto chars = EncodeFirstModelId(run.instrumentNumber, field, 0x75, 123456, run.manufactured.day,
                                        run.manufactured.month, run.manufactured.year % 100);
  std::copy(chars.begin(), chars.end(), out.charBuf.begin());

  // Status: initialised, time-started measurement finished, interval, start.
  auto& st = out.statusBuf;
  st.fill(0);
  st[0] = 0x5A;
  st[1] = 0xA8;
  st[4] = static_cast<uint8_t>(count);
  st[7] = static_cast<uint8_t>(unit);
  st[9] = static_cast<uint8_t>(run.switchOn.minute);
  st[10] = static_cast<uint8_t>(run.switchOn.hour);
  st[11] = static_cast<uint8_t>(run.switchOn.day);
  st[12] = static_cast<uint8_t>(run.switchOn.month);
  st[13] = static_cast<uint8_t>(run.switchOn.year % 100);
  const int64_t words = n;  // write pointer in words within its bank
  st[14] = static_cast<uint8_t>(((words * 2 / 32768) & 3) << 6);
  PutU16(st.data() + 17, static_cast<uint16_t>(words & 0x7FFF));
  if (cal.stored) {
    const auto area = cal.StoredArea();
    std::copy(area.begin(), area.end(), st.begin() + 32);
  }
}

}  // namespace qv::sim
