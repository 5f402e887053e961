#include "sim/synth.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "common/binary.h"
#include "sim/synth_internal.h"

namespace qv::sim {

SynthesizedRun Synthesize(const RunDescription& run) {
  SynthesizedRun out;
  out.model = run.model;
  out.calibration = MakeCalibration(run.model, run.instrumentNumber, run.fourColumnCalibration, run.seed);
  if (!out.calibration.stored) out.calibrationFileName = std::to_string(run.instrumentNumber) + ".rez";
  switch (run.model) {
    case SynthModel::Third: SynthesizeThirdModel(run, out); break;
    case SynthModel::Second: SynthesizeSecondModel(run, out); break;
    case SynthModel::First: SynthesizeFirstModel(run, out); break;
  }
  for (auto& list : out.truth.slots)
    std::erase_if(list, [](const TruthSegment& s) { return s.Count() == 0; });
  return out;
}

std::vector<uint8_t> SynthesizedRun::FileBytes() const {
  std::vector<uint8_t> f;
  f.reserve(image.size() + 1328);
  auto add = [&](const uint8_t* p, size_t n) { f.insert(f.end(), p, p + n); };
  if (model == SynthModel::First) {
    add(statusBuf.data(), 32);
    add(charBuf.data(), 16);
    add(statusBuf.data() + 32, 512);
  } else {
    const uint16_t w = GetU16(charBuf.data());
    const int version = (model == SynthModel::Third && w != 0xFFFF) ? (w >> 12) & 7 : 0;
    add(charBuf.data(), version > 0 ? 272 : 16);
    add(statusBuf.data(), statusBuf.size());
  }
  add(image.data(), image.size());
  return f;
}

const char* SynthesizedRun::Extension() const {
  switch (model) {
    case SynthModel::First: return ".bin";
    case SynthModel::Second: return ".qvb";
    default: return ".b3d";
  }
}

namespace {
void WriteAll(const std::string& path, const void* data, size_t n) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot create " + path);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(n));
  if (!out.flush()) throw std::runtime_error("cannot write " + path);
}
}  // namespace

SynthesizedRun SynthesizeRun(const RunDescription& run, SynthModel model, const std::string& outPath,
                             const std::string& calibrationDir) {
  RunDescription r = run;
  r.model = model;
  SynthesizedRun s = Synthesize(r);
  const std::vector<uint8_t> bytes = s.FileBytes();
  WriteAll(outPath, bytes.data(), bytes.size());
  if (!s.calibrationFileName.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(calibrationDir, ec);
    const std::string text = s.calibration.FileText();
    WriteAll((std::filesystem::path(calibrationDir) / s.calibrationFileName).string(), text.data(), text.size());
  }
  return s;
}

RunDescription StandardRun(SynthModel model, uint64_t seed) {
  RunDescription r;
  r.model = model;
  r.seed = seed;
  r.profile = StandardProfile({{300, 600}, {600, 900}, {900, 600}}, 1.0);
  SynthInstruction wait;
  wait.waiting = true;
  wait.durationS = 30;
  switch (model) {
    case SynthModel::Third: {
      r.instrumentNumber = 1234;
      SynthInstruction log;
      log.durationS = 2400;
      log.channelSet = 0x0001 | 0x0002 | 0x4000 | 0x8000 | 0x2000;
      log.pressureIntervalS = 1;
      log.channelIntervalsS = {10, 1, 1, 1};
      SynthInstruction slow;
      slow.durationS = 1500;
      slow.channelSet = 0x0001;
      slow.pressureIntervalS = 5;
      r.instructions = {wait, log, wait, slow};
      r.pauses = {{1200, 90}};
      break;
    }
    case SynthModel::Second: {
      r.instrumentNumber = 2345;
      SynthInstruction log;
      log.durationS = 2400;
      log.basePeriod64 = 64;
      log.divider = 1;
      log.channels2 = 0x0F;
      SynthInstruction slow;
      slow.durationS = 1500;
      slow.basePeriod64 = 64;
      slow.divider = 5;
      r.instructions = {wait, log, wait, slow};
      break;
    }
    case SynthModel::First:
      r.instrumentNumber = 1456;
      r.firstModelIntervalS = 10;
      break;
  }
  return r;
}

}  // namespace qv::sim
