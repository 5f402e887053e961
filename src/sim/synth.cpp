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

std::vector<std::string> WriteSampleData(const std::string& dataDir, const std::string& calibrationDir) {
  std::error_code ec;
  std::filesystem::create_directories(dataDir, ec);
  struct Sample {
    const char* name;
    RunDescription run;
  };
  std::vector<Sample> samples;
  {
    RunDescription r = StandardRun(SynthModel::Third, 101);
    samples.push_back({"b3_logging.b3d", r});
  }
  {
    RunDescription r = StandardRun(SynthModel::Third, 102);
    r.instrumentNumber = 2102;
    r.third.formatVersion = 5;
    r.third.firmwareBuild = 4;
    r.third.firmwareRelease = 4;
    r.instructions[1].channelSet = 0x0001 | 0x0002 | 0x0004 | 0x0008 | 0x0010 | 0x2000 | 0x4000 | 0x8000;
    r.instructions[1].channelIntervalsS = {5, 10, 10, 10};
    samples.push_back({"b3_v5_all_channels.b3d", r});
  }
  {
    RunDescription r = StandardRun(SynthModel::Third, 103);
    r.instrumentNumber = 2103;
    r.third.formatVersion = 5;
    r.third.firmwareBuild = 3;
    r.third.firmwareRelease = 3;
    SynthInstruction fast;
    fast.durationS = 900;
    fast.channelSet = 0x0001;
    fast.pressureIntervalS = -1;  // a quarter of a second
    r.instructions = {r.instructions[0], fast};
    r.pauses.clear();
    samples.push_back({"b3_fast_gauge.b3d", r});
  }
  {
    RunDescription r = StandardRun(SynthModel::Third, 104);
    r.instrumentNumber = 2104;
    r.third.formatVersion = 5;
    r.third.noiseTool = true;
    r.third.fastThermometer = false;
    r.instructions[1].channelSet = 0x1001;
    r.instructions[1].noiseMode = 3;
    samples.push_back({"b3_noise_meter.b3d", r});
  }
  {
    RunDescription r = StandardRun(SynthModel::Third, 105);
    r.instrumentNumber = 2105;
    r.third.formatVersion = 0;
    r.third.firmwareBuild = 0;
    r.third.firmwareRelease = 0;
    r.instructions[1].channelSet = 0x0003;
    samples.push_back({"b3_v0.b3d", r});
  }
  samples.push_back({"b2_logging.qvb", StandardRun(SynthModel::Second, 201)});
  samples.push_back({"b1_memory_blocks.bin", StandardRun(SynthModel::First, 301)});
  {
    RunDescription r = StandardRun(SynthModel::First, 302);
    r.instrumentNumber = 412;
    r.firstModelIntervalS = 30;
    samples.push_back({"b1_stored_calibration.bin", r});
  }
  std::vector<std::string> written;
  for (Sample& s : samples) {
    const std::string path = (std::filesystem::path(dataDir) / s.name).string();
    SynthesizeRun(s.run, s.run.model, path, calibrationDir);
    written.push_back(path);
  }
  return written;
}

}  // namespace qv::sim
