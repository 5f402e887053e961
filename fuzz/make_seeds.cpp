// Writes the seed inputs of the fuzz targets that have no files of their own,
// made by the recording synthesizer and the recorder core (nothing binary is
// kept in the sources): OUTDIR/calibration, depth_file, records and split,
// each input laid out as its target reads it.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli/sample_runs.h"
#include "common/binary.h"
#include "depth/depth_file.h"
#include "sim/synth.h"

namespace {

namespace fs = std::filesystem;
using qv::InstrumentModel;
using Bytes = std::vector<uint8_t>;

void Put(const fs::path& dir, const std::string& name, const Bytes& bytes) {
  fs::create_directories(dir);
  std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + (dir / name).string());
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// Short runs of every model: a few minutes of a shallow descent, so that the
// images hold whole, well-formed pages and stay small.
qv::sim::SynthesizedRun ShortRun(InstrumentModel model, int variant) {
  qv::sim::RunDescription r = qv::sim::StandardRun(model, 7 + variant);
  r.profile = qv::sim::StandardProfile({{40, 300}}, 2.0, 20);
  r.keepTruth = false;
  if (model == qv::ModelThird) {
    static const qv::sim::ThirdModelVariant kinds[] = {{3, 1, 3, 256}, {5, 4, 3, 512}, {2, 0, 0, 256}, {6, 3, 1, 256}};
    r.third = kinds[variant % 4];
  }
  if (model == qv::ModelFirst) r.readoutS = 900;
  for (auto& ins : r.instructions) ins.durationS = std::min<int64_t>(ins.durationS, 300);
  return qv::sim::Synthesize(r);
}

Bytes Records(const qv::sim::SynthesizedRun& run) {
  return Concat({Bytes(run.charBuf.begin(), run.charBuf.end()), Bytes(run.statusBuf.begin(), run.statusBuf.end())});
}

void CalibrationSeeds(const fs::path& dir) {
  int n = 0;
  for (bool fourColumn : {false, true}) {
    const auto cal = qv::sim::MakeCalibration(qv::ModelThird, 1301, fourColumn, 3);
    const std::string text = cal.FileText();
    // Bit 0 clear: the text of a calibration file, of variant 10 or 11 by bits 1-2.
    for (uint8_t mode : {0x00, 0x02}) Put(dir, "file-" + std::to_string(n++), Concat({{mode}, Bytes(text.begin(), text.end())}));
  }
  // Bit 0 set: the calibration area stored in a first-model instrument.
  const auto stored = qv::sim::MakeCalibration(qv::ModelFirst, 500, false, 3).StoredArea();
  for (uint8_t mode : {0x01, 0x03}) Put(dir, "stored-" + std::to_string(mode), Concat({{mode}, stored}));
}

void DepthFileSeeds(const fs::path& dir, const fs::path& scratch) {
  qv::sim::RunDescription run = qv::sim::StandardRun(qv::ModelThird, 5);
  run.profile = qv::sim::StandardProfile({{30, 20}}, 1.5, 10);
  const std::string file = qv::cli::RecordRunDepth(run, (scratch / "seed.log").string(), 2);
  std::ifstream in(file, std::ios::binary);
  Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() < qv::kDepthHeaderSize + 16) throw std::runtime_error("the recorder wrote no depth records");
  Put(dir, "recorder", bytes);

  // The same records as two chained blocks, and after an empty first block.
  const size_t records = (bytes.size() - qv::kDepthHeaderSize) / qv::kDepthRecordSize;
  const Bytes header(bytes.begin(), bytes.begin() + qv::kDepthHeaderSize);
  const size_t half = qv::kDepthHeaderSize + records / 2 * qv::kDepthRecordSize;
  Bytes chained = bytes;
  qv::PutI32(chained.data() + 132, static_cast<int32_t>(half));
  chained.insert(chained.begin() + static_cast<long>(half), header.begin(), header.end());
  Put(dir, "chained", chained);
  Bytes emptyFirst = header;
  qv::PutI32(emptyFirst.data() + 132, static_cast<int32_t>(qv::kDepthHeaderSize));
  emptyFirst.insert(emptyFirst.end(), bytes.begin(), bytes.end());
  Put(dir, "empty-first-block", emptyFirst);
  // An older version: time words in PC timer periods.
  Bytes old = bytes;
  qv::PutU16(old.data() + 62, 0);
  Put(dir, "version-20", old);
}

void RecordsAndSplitSeeds(const fs::path& records, const fs::path& split) {
  struct Kind {
    InstrumentModel model;
    int variant;
    uint8_t mode;  // the split target's model choice (bits 0-1)
  } kinds[] = {{qv::ModelThird, 0, 0}, {qv::ModelThird, 1, 1}, {qv::ModelThird, 2, 0},
               {qv::ModelThird, 3, 1}, {qv::ModelSecond, 0, 2}, {qv::ModelFirst, 0, 3}};
  int n = 0;
  for (const Kind& k : kinds) {
    const auto run = ShortRun(k.model, k.variant);
    Put(records, "run-" + std::to_string(n), Records(run));
    // The split target: a mode byte, then characteristics, status and image
    // (at most 16 KB of it, which holds many whole pages).
    Bytes image = run.image;
    if (image.size() > 16384) image.resize(16384);
    Put(split, "run-" + std::to_string(n), Concat({{k.mode}, Records(run), image}));
    // Bit 2: damage over the target's own synthesized run, at an offset.
    Put(split, "damaged-" + std::to_string(n), {static_cast<uint8_t>(k.mode | 0x04), 0x10, 0x05, 0, 0, 0xFF, 0x01});
    ++n;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: quorvel_fuzz_seeds OUTDIR\n");
    return 2;
  }
  try {
    const fs::path out = argv[1];
    CalibrationSeeds(out / "calibration");
    DepthFileSeeds(out / "depth_file", out);
    RecordsAndSplitSeeds(out / "records", out / "split");
    fs::remove(out / "seed.0.log");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "quorvel_fuzz_seeds: %s\n", e.what());
    return 1;
  }
  return 0;
}
