// The whole quorvel process on a large run: `quorvel las` of a 64 MB
// third-model data file with its depth file, by depth and by time, timed
// from the outside under /usr/bin/time -v, which also gives the peak
// resident memory. The data are synthesized once into a folder under the
// temporary directory and kept there for later runs.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "common/filetime.h"
#include "depth/depth_file.h"
#include "depth/depth_log.h"
#include "sim/synth.h"

namespace {

namespace fs = std::filesystem;
using namespace qv;

constexpr int64_t kTargetBytes = 64LL << 20;

// A three-day run at 1/64 s on 1024-byte pages: the manometer 64 times a
// second and the fast thermometer once a second fill the 16 MB that a
// third-model instrument addresses (65535 pages of 256 bytes); the file is
// the whole memory read out, 64 MB, the rest of it erased (0xFF).
sim::RunDescription LargeRun() {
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
  r.imageBytes = kTargetBytes;
  r.profile = sim::StandardProfile({{800, 40000}, {1600, 60000}, {2400, 90000}, {1200, 40000}}, 0.5, 600);
  sim::SynthInstruction log;
  log.durationS = 65000;
  log.channelSet = 0x0003;
  log.pressureIntervalS = -5;  // 1/64 s
  log.channelIntervalsS = {1, 1, 1, 1};
  r.instructions = {log, log, log, log, log};
  return r;
}

double DepthAt(const std::vector<sim::ProfilePoint>& p, double t) {
  if (t <= p.front().timeS) return p.front().depthM;
  for (size_t i = 1; i < p.size(); ++i)
    if (t <= p[i].timeS)
      return p[i - 1].depthM + (p[i].depthM - p[i - 1].depthM) * (t - p[i - 1].timeS) / (p[i].timeS - p[i - 1].timeS);
  return p.back().depthM;
}

struct Data {
  fs::path dir, file, log, cdata;
};

const Data& LargeData() {
  static Data d = [] {
    Data x;
    x.dir = fs::temp_directory_path() / "quorvel_bench_cli_las";
    x.file = x.dir / "large.b3d";
    x.log = x.dir / "large.log";
    x.cdata = x.dir / "Cdata";
    if (fs::exists(x.file) && fs::file_size(x.file) >= kTargetBytes && fs::exists(x.log)) return x;
    fs::create_directories(x.cdata);
    const sim::RunDescription run = LargeRun();
    sim::SynthesizeRun(run, run.model, x.file.string(), x.cdata.string());
    // The depth of the run, a record a second from the switch-on, with a
    // mark every 10 m, as a single-block depth file.
    std::vector<DepthFileRecord> records;
    const double end = run.profile.back().timeS;
    double lastMark = 0;
    for (double t = 0; t <= end; t += 1) {
      const double m = DepthAt(run.profile, t);
      const bool mark = std::floor(m / 10) != std::floor(lastMark / 10);
      lastMark = m;
      DepthFileRecord rec;
      rec.depthWord = DepthFileRecord::MakeDepthWord(std::llround(m * 100), mark);
      rec.timeWord = static_cast<int32_t>(DepthMsToTime(static_cast<int64_t>(t * 1000), kDepthVersionCurrent));
      records.push_back(rec);
    }
    TDepthLog log;
    log.Assign(std::move(records), ToFileTimeMs(run.switchOn), kDepthVersionCurrent);
    if (!log.SaveToFile(x.log.string())) throw std::runtime_error("cannot write " + x.log.string());
    return x;
  }();
  return d;
}

std::string QuorvelPath() {
  const fs::path self = fs::read_symlink("/proc/self/exe");
  return (self.parent_path().parent_path() / "quorvel").string();
}

struct Measured {
  double seconds = 0;
  double peakMiB = 0;
  int exitCode = -1;
};

// Runs /usr/bin/time -v quorvel args; the child's report comes on stderr.
Measured RunTimed(const std::vector<std::string>& args) {
  const fs::path report = LargeData().dir / "time.txt";
  std::string cmd = "/usr/bin/time -v -o '" + report.string() + "' '" + QuorvelPath() + "'";
  for (const auto& a : args) cmd += " '" + a + "'";
  cmd += " >/dev/null 2>&1";
  Measured m;
  const int status = std::system(cmd.c_str());
  m.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream in(report);
  std::stringstream text;
  text << in.rdbuf();
  const std::string t = text.str();
  std::smatch match;
  if (std::regex_search(t, match, std::regex(R"(Maximum resident set size \(kbytes\): (\d+))")))
    m.peakMiB = std::stod(match[1]) / 1024.0;
  if (std::regex_search(t, match, std::regex(R"(Elapsed \(wall clock\) time \(h:mm:ss or m:ss\): (?:(\d+):)?(\d+):([\d.]+))")))
    m.seconds = (match[1].matched ? std::stod(match[1]) * 3600 : 0) + std::stod(match[2]) * 60 + std::stod(match[3]);
  return m;
}

void Run(benchmark::State& state, const std::vector<std::string>& options) {
  const Data& d = LargeData();
  std::vector<std::string> args = {"las", d.file.string(), "--rez-dir", d.cdata.string(), "--depth", d.log.string()};
  args.insert(args.end(), options.begin(), options.end());
  const std::string out = (d.dir / "out.las").string();
  args.insert(args.end(), {"-o", out});
  Measured m;
  for (auto _ : state) {
    m = RunTimed(args);
    if (m.exitCode != 0) {
      state.SkipWithError("quorvel las failed");
      return;
    }
    state.SetIterationTime(m.seconds);
  }
  state.counters["peak_MiB"] = m.peakMiB;
  state.counters["data_MiB"] = static_cast<double>(fs::file_size(d.file)) / (1 << 20);
  state.counters["las_MiB"] = static_cast<double>(fs::file_size(out)) / (1 << 20);
}

void BM_QuorvelLasByDepth(benchmark::State& state) { Run(state, {"--by-depth", "0.1", "--marks"}); }
void BM_QuorvelLasByTime(benchmark::State& state) { Run(state, {"--by-time", "1"}); }

BENCHMARK(BM_QuorvelLasByDepth)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);
BENCHMARK(BM_QuorvelLasByTime)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);

}  // namespace

BENCHMARK_MAIN();
