#pragma once
// The records the whole-process export benchmarks work on, synthesized once
// into folders under the temporary directory and kept for later runs:
//
// - the bundled sample run (a third-model run of about 3.5 hours: pressure,
//   temperature and the fast thermometer each second, then every 2 s) and the
//   same run with its stop at the bottom lengthened so that the instrument
//   records `scale` times as long (200: some 700 hours, 14.6 MB of memory);
//   both with one depth file of the descent and the first hour at the bottom
//   (the recorder is stopped while the tool stands for weeks), a record a
//   second with a mark every 10 m, so the descent is the same in every scale;
// - a full 64 MB memory: a three-day run at 1/64 s on 1 KiB pages that fills
//   the 16 MB a third-model instrument addresses, with the depth of the whole
//   run.
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/filetime.h"
#include "depth/depth_file.h"
#include "depth/depth_log.h"
#include "instrument/model_ids.h"
#include "sim/synth.h"

namespace qv::bench {

struct RecordFiles {
  std::filesystem::path dir, data, depth, cdata;
};

inline double ProfileDepthAt(const std::vector<sim::ProfilePoint>& p, double t) {
  if (t <= p.front().timeS) return p.front().depthM;
  for (size_t i = 1; i < p.size(); ++i)
    if (t <= p[i].timeS)
      return p[i - 1].depthM + (p[i].depthM - p[i - 1].depthM) * (t - p[i - 1].timeS) / (p[i].timeS - p[i - 1].timeS);
  return p.back().depthM;
}

// A depth file of the run from `fromS` to `toS` after the switch-on, a record
// a second, a mark every 10 m.
inline void WriteDepthFile(const sim::RunDescription& run, double fromS, double toS, const std::string& path) {
  std::vector<DepthFileRecord> records;
  double lastMark = ProfileDepthAt(run.profile, fromS);
  for (double t = fromS; t <= toS; t += 1) {
    const double m = ProfileDepthAt(run.profile, t);
    const bool mark = std::floor(m / 10) != std::floor(lastMark / 10);
    lastMark = m;
    DepthFileRecord rec;
    rec.depthWord = DepthFileRecord::MakeDepthWord(std::llround(m * 100), mark);
    rec.timeWord = static_cast<int32_t>(DepthMsToTime(static_cast<int64_t>((t - fromS) * 1000), kDepthVersionCurrent));
    records.push_back(rec);
  }
  TDepthLog log;
  log.Assign(std::move(records), ToFileTimeMs(run.switchOn) + static_cast<int64_t>(fromS * 1000),
             kDepthVersionCurrent);
  if (!log.SaveToFile(path)) throw std::runtime_error("cannot write " + path);
}

// The bundled run with the instrument recording `scale` times as long.
inline sim::RunDescription ScaledBundledRun(int scale) {
  constexpr double kRunS = 12900;  // the instructions of the bundled run
  const double extra = (scale - 1) * kRunS;
  sim::RunDescription r;
  r.model = ModelThird;
  r.seed = 20240506;
  r.instrumentNumber = 1301;
  r.switchOn = CivilTime{2024, 5, 6, 7, 0, 0, 0};
  r.keepTruth = false;
  r.profile = sim::StandardProfile({{500, 1800}, {1000, 1800}, {1500, 3600 + extra}, {1000, 1200}}, 0.8, 120);
  sim::SynthInstruction wait;
  wait.waiting = true;
  wait.durationS = 300;
  sim::SynthInstruction log;
  log.durationS = 7200 + static_cast<int64_t>(extra);
  log.channelSet = 0x0001 | 0x0002;  // manometer, fast thermometer
  log.pressureIntervalS = 1;
  log.channelIntervalsS = {1, 1, 1, 1};
  sim::SynthInstruction slow = log;
  slow.durationS = 5400;
  slow.pressureIntervalS = 2;
  slow.channelIntervalsS = {2, 1, 1, 1};
  r.instructions = {wait, log, slow};
  r.pauses = {{5400, 150}};
  return r;
}

inline RecordFiles MakeRecord(const std::string& name, const sim::RunDescription& run, double depthFromS,
                              double depthToS) {
  RecordFiles f;
  f.dir = std::filesystem::temp_directory_path() / ("quorvel_bench_" + name);
  f.data = f.dir / "run.b3d";
  f.depth = f.dir / "run.log";
  f.cdata = f.dir / "Cdata";
  if (std::filesystem::exists(f.data) && std::filesystem::exists(f.depth)) return f;
  std::filesystem::create_directories(f.cdata);
  sim::SynthesizeRun(run, run.model, f.data.string(), f.cdata.string());
  WriteDepthFile(run, depthFromS, depthToS, f.depth.string());
  return f;
}

// The bundled run recorded `scale` times as long; the depth file covers the
// descent and the first hour at the bottom.
inline RecordFiles ScaledRecord(int scale) {
  // Surface 120 s, down to 1500 m at 0.8 m/s with two stops of 1800 s: the
  // bottom at 5595 s, then an hour there.
  return MakeRecord("scaled_" + std::to_string(scale), ScaledBundledRun(scale), 10, 5595 + 3600);
}

// Three days at 1/64 s filling the whole memory: the file is the 64 MB read
// out, the rest of it erased (0xFF).
inline sim::RunDescription FullMemoryRun() {
  sim::RunDescription r;
  r.model = ModelThird;
  r.seed = 64;
  r.instrumentNumber = 1364;
  r.switchOn = CivilTime{2024, 3, 1, 6, 0, 0, 0};
  r.third.formatVersion = 5;
  r.third.blockSize = 1024;
  r.third.firmwareBuild = 1;
  r.third.firmwareRelease = 3;
  r.keepTruth = false;
  r.imageBytes = 64LL << 20;
  r.profile = sim::StandardProfile({{800, 40000}, {1600, 60000}, {2400, 90000}, {1200, 40000}}, 0.5, 600);
  sim::SynthInstruction log;
  log.durationS = 65000;
  log.channelSet = 0x0003;
  log.pressureIntervalS = -5;  // 1/64 s
  log.channelIntervalsS = {1, 1, 1, 1};
  r.instructions = {log, log, log, log, log};
  return r;
}

inline RecordFiles FullMemoryRecord() {
  const sim::RunDescription run = FullMemoryRun();
  return MakeRecord("full_memory", run, 0, run.profile.back().timeS);
}

}  // namespace qv::bench
