/*
 * Turns run descriptions into simulated recordings and writes them as data files. Synthesize sets
 * the calibration first, because the model recorders need it to turn well values into codes, and
 * then lets one of them fill the buffers, the image and the truth. FileBytes joins header pieces
 * and image, and SynthesizeRun puts them on disk, with a calibration file where one is needed.
 * StandardRun supplies base descriptions, which WriteSampleData varies into a sample set.
 */
#include "sim/synth.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "common/binary.h"
#include "data/data_set.h"
#include "data/instrument_models.h"
#include "sim/synth_internal.h"

namespace qv::sim {

SynthesizedRun Synthesize(const RunDescription& run) {
  SynthesizedRun out;
  out.model = run.model;
  out.calibration = MakeCalibration(run.model, run.instrumentNumber, run.fourColumnCalibration, run.seed);
  // An empty name tells SynthesizeRun to write no calibration file. First-model instrument 412 has
  // a stored calibration and keeps the name empty, while 1456 gets "1456.rez".
  if (!out.calibration.stored) out.calibrationFileName = std::to_string(run.instrumentNumber) + ".rez";
  switch (run.model) {
    case ModelThird: SynthesizeThirdModel(run, out); break;
    case ModelSecond: SynthesizeSecondModel(run, out); break;
    case ModelFirst: SynthesizeFirstModel(run, out); break;
    default: throw std::invalid_argument("no instrument model " + std::to_string(run.model));
  }
  // A recorder may open a segment before its first sample exists. A second-model run with divider
  // 5, read out after three cycles, leaves the manometer segment empty; it is dropped here.
  for (auto& list : out.truth.slots)
    std::erase_if(list, [](const TruthSegment& s) { return s.Count() == 0; });
  return out;
}

namespace {
const ModelDescription& DescriptionOf(InstrumentModel model) {
  const ModelDescription* m = FindModel(model);
  return m ? *m : *FindModel(ModelThird);
}
}  // namespace

std::vector<uint8_t> SynthesizedRun::FileBytes() const {
  const ModelDescription& m = DescriptionOf(model);
  // The version comes from the first word of charBuf, so a recorder must have filled that buffer
  // before. It decides which header parts are written; unversioned models use 0.
  const int version = m.versioned ? CharVersionOf(GetU16(charBuf.data())) : 0;
  std::vector<uint8_t> f;
  f.reserve(image.size() + HeaderLength(m, version));
  for (const HeaderPart& part : m.header) {
    if (!HeaderPartPresent(part, version)) continue;
    const uint8_t* p = (part.buffer == HeaderPart::kChars ? charBuf.data() : statusBuf.data()) + part.offset;
    f.insert(f.end(), p, p + part.length);
  }
  f.insert(f.end(), image.begin(), image.end());
  return f;
}

std::string SynthesizedRun::Extension() const { return std::string(".") + DescriptionOf(model).extension; }

namespace {
void WriteAll(const std::string& path, const void* data, size_t n) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot create " + path);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(n));
  // Flushing here turns a delayed write error into an exception; the stream's destructor would
  // close the file without reporting it.
  if (!out.flush()) throw std::runtime_error("cannot write " + path);
}
}  // namespace

SynthesizedRun SynthesizeRun(const RunDescription& run, InstrumentModel model, const std::string& outPath,
                             const std::string& calibrationDir) {
  RunDescription r = run;
  // The model argument overrides the one in the description.
  r.model = model;
  SynthesizedRun s = Synthesize(r);
  const std::vector<uint8_t> bytes = s.FileBytes();
  WriteAll(outPath, bytes.data(), bytes.size());
  if (!s.calibrationFileName.empty()) {
    std::error_code ec;
    // An error here is not reported at once: it surfaces when WriteAll cannot create the file. By
    // then the data file is already written and stays.
    std::filesystem::create_directories(calibrationDir, ec);
    const std::string text = s.calibration.FileText();
    WriteAll((std::filesystem::path(calibrationDir) / s.calibrationFileName).string(), text.data(), text.size());
  }
  return s;
}

RunDescription StandardRun(InstrumentModel model, uint64_t seed) {
  RunDescription r;
  r.model = model;
  r.seed = seed;
  // With 60 s at the surface, 900 s down, 2100 s of stops and 900 s up, the profile lasts 3960 s,
  // which equals the instruction times 30 + 2400 + 30 + 1500.
  r.profile = StandardProfile({{300, 600}, {600, 900}, {900, 600}}, 1.0);
  SynthInstruction wait;
  wait.waiting = true;
  wait.durationS = 30;
  switch (model) {
    case ModelThird: {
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
    case ModelSecond: {
      r.instrumentNumber = 2345;
      SynthInstruction log;
      log.durationS = 2400;
      log.basePeriod64 = 64;
      log.divider = 1;
      log.channels2 = 0x0F;
      SynthInstruction slow;
      slow.durationS = 1500;
      slow.basePeriod64 = 64;
      // One manometer sample per five 1 s cycles, so 300 samples in 1500 s.
      slow.divider = 5;
      r.instructions = {wait, log, wait, slow};
      break;
    }
    case ModelFirst:
      r.instrumentNumber = 1456;
      r.firstModelIntervalS = 10;
      break;
    default:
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
    RunDescription r = StandardRun(ModelThird, 101);
    samples.push_back({"b3_logging.b3d", r});
  }
  {
    RunDescription r = StandardRun(ModelThird, 102);
    // Calibration files are named by instrument number, so samples sharing a calibration directory
    // need distinct numbers or one would overwrite another's file.
    r.instrumentNumber = 2102;
    r.third.formatVersion = 5;
    r.third.firmwareBuild = 4;
    r.third.firmwareRelease = 4;
    r.instructions[1].channelSet = 0x0001 | 0x0002 | 0x0004 | 0x0008 | 0x0010 | 0x2000 | 0x4000 | 0x8000;
    r.instructions[1].channelIntervalsS = {5, 10, 10, 10};
    samples.push_back({"b3_v5_all_channels.b3d", r});
  }
  {
    RunDescription r = StandardRun(ModelThird, 103);
    r.instrumentNumber = 2103;
    r.third.formatVersion = 5;
    r.third.firmwareBuild = 3;
    r.third.firmwareRelease = 3;
    SynthInstruction fast;
    fast.durationS = 900;
    fast.channelSet = 0x0001;
    fast.pressureIntervalS = -1;  // a quarter of a second
    // The braced list copies the old first instruction before the assignment replaces the vector.
    // The run now ends at 930 s, before the standard pause at 1200 s, so the pauses are cleared.
    r.instructions = {r.instructions[0], fast};
    r.pauses.clear();
    samples.push_back({"b3_fast_gauge.b3d", r});
  }
  {
    RunDescription r = StandardRun(ModelThird, 104);
    r.instrumentNumber = 2104;
    r.third.formatVersion = 5;
    r.third.noiseTool = true;
    r.third.fastThermometer = false;
    r.instructions[1].channelSet = 0x1001;
    r.instructions[1].noiseMode = 3;
    samples.push_back({"b3_noise_meter.b3d", r});
  }
  {
    RunDescription r = StandardRun(ModelThird, 105);
    r.instrumentNumber = 2105;
    r.third.formatVersion = 0;
    r.third.firmwareBuild = 0;
    r.third.firmwareRelease = 0;
    r.instructions[1].channelSet = 0x0003;
    samples.push_back({"b3_v0.b3d", r});
  }
  samples.push_back({"b2_logging.qvb", StandardRun(ModelSecond, 201)});
  samples.push_back({"b1_memory_blocks.bin", StandardRun(ModelFirst, 301)});
  {
    RunDescription r = StandardRun(ModelFirst, 302);
    // A number below 1000 selects the calibration stored in the instrument, so this sample adds no
    // ".rez" file.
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
