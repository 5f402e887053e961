// Loading a depth file of one million records, and building its depth, mark
// and speed channels.
#include <benchmark/benchmark.h>
#include <random>

#include <filesystem>
#include <fstream>
#include <string>

#include "common/services.h"
#include "depth/depth_channels.h"
#include "depth/depth_fixtures.h"
#include "depth/depth_log.h"
#include "settings/settings.h"

namespace {

using namespace qv;

// A run of a million records, one every 150 ms (about 42 hours), going down
// at 1 cm a record with a mark every 900 records.
const std::string& MillionRecordFile() {
  static std::string path = [] {
    auto p = std::filesystem::temp_directory_path() / ("bench_depth_" + std::to_string(std::random_device{}()) + ".log");
    auto image = test::DepthImage(24, test::Civil(2023, 5, 17, 8, 0, 0), test::SteadyRecords(1000000, 150, 1, 900));
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(image.data()),
                                             static_cast<std::streamsize>(image.size()));
    return p.string();
  }();
  return path;
}

// Counts the messages a build would show (none are expected).
class CountingNotifier : public Notifier {
 public:
  MsgAnswer Message(const MessageRequest&) override {
    ++shown;
    return MsgAnswer::Ok;
  }
  void Beep(BeepKind) override {}
  int shown = 0;
};

void BM_LoadMillionRecords(benchmark::State& state) {
  const std::string& path = MillionRecordFile();
  TDepthLog log;
  for (auto _ : state) {
    log.Load(path);
    benchmark::DoNotOptimize(log.records().data());
  }
  state.counters["records"] = log.count();
}
BENCHMARK(BM_LoadMillionRecords)->Unit(benchmark::kMillisecond);

void BM_BuildDepthChannels(benchmark::State& state) {
  TDepthLog log;
  log.Load(MillionRecordFile());
  CXQVLparams params;
  params.PropChan[kSpeedChannel].averaging = 5;
  CountingNotifier notifier;
  size_t samples = 0;
  for (auto _ : state) {
    DepthChannels ch = BuildDepthChannels(log, 0, params, notifier);
    samples = static_cast<size_t>(ch.depth->series[0].Count());
    benchmark::DoNotOptimize(ch.speed.get());
  }
  if (notifier.shown) state.SkipWithError("the build reported a failure");
  state.counters["depth_samples"] = static_cast<double>(samples);
}
BENCHMARK(BM_BuildDepthChannels)->Unit(benchmark::kMillisecond);

// The two together, as an import followed by opening the graph does them.
void BM_LoadAndBuild(benchmark::State& state) {
  CXQVLparams params;
  CountingNotifier notifier;
  for (auto _ : state) {
    TDepthLog log;
    log.Load(MillionRecordFile());
    DepthChannels ch = BuildDepthChannels(log, 0, params, notifier);
    benchmark::DoNotOptimize(ch.speed.get());
  }
}
BENCHMARK(BM_LoadAndBuild)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove(MillionRecordFile());
  return 0;
}
