// LAS by depth: ten curves (depth and nine channels) and one million rows of
// 1 cm, against one buffered write of the same bytes; and the export by time.
#include <benchmark/benchmark.h>
#include <random>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/filetime.h"
#include "common/services.h"
#include "depth/depth_channels.h"
#include "bench_support.h"
#include "export/export_fixtures.h"
#include "export/las_export.h"
#include "settings/settings.h"

namespace {

using namespace qv;

using bench::QuietNotifier;
using bench::TempPath;

// Builds one graph in memory and times writing it as LAS by depth and by time, with a plain write
// of the depth file's bytes as the yardstick. Graph() constructs the data on first use, ahead of
// the timed loops, and the three benchmarks share it, so none of them may change it. Each has its
// own temporary path, rewrites that file on every iteration and removes it at the end.
struct MillionRowGraph {
  std::vector<std::unique_ptr<TChanel>> owned;
  CXQVLparams settings;
  TLasExportSetup setup;
  MillionRowGraph() {
    LasSource source;
    const size_t n = 1000000;
    // Nine channels of 1 s samples over the run of 250 000 s.
    for (int c = 0; c < 9; ++c) {
      // n / 4 + 1 gives 250001 samples, the last at 250 000 000 ms, just past the interval's end
      // at 249 999 750 ms. Values repeat every 5000 samples: channel 2 at i = 5001 holds 20 + 1 *
      // 0.0137 = 20.0137.
      owned.push_back(test::MakeChannel(
          c, "C" + std::to_string(c) + ",x",
          {{0, 1000, test::Samples(n / 4 + 1, [c](size_t i) { return 10.0 * c + (i % 5000) * 0.0137; })}}));
      // The source gets a bare pointer and owned keeps the channel alive; when owned grows, the
      // channels themselves don't move, so earlier pointers stay valid.
      source.channels.push_back(owned.back().get());
    }
    // Depth from 0 going down 1 cm every 250 ms: 10 000 m.
    owned.push_back(test::MakeChannel(kDepthChannel, "Глуб.,м",
                                      {{0, 250, test::Samples(n, [](size_t i) { return i * 0.01; })}}));
    source.channels.push_back(owned.back().get());
    source.graphStartMs = ToFileTimeMs(CivilTime{2023, 5, 17, 8, 0, 0, 0});
    source.intervalStart = 0;
    source.intervalEnd = static_cast<int64_t>(n - 1) * 250;
    settings.LasStep = 0;  // 1 cm
    QuietNotifier quiet;
    setup.Prepare(source, settings, quiet);
  }
};

MillionRowGraph& Graph() {
  static MillionRowGraph g;
  return g;
}

void BM_LasByDepth(benchmark::State& state) {
  MillionRowGraph& g = Graph();
  QuietNotifier notifier;
  RealPacer pacer;
  Services s{&notifier, nullptr, nullptr, &pacer};
  std::string path = TempPath("depth.las");
  for (auto _ : state) {
    if (ExportLasByDepth(path, g.setup.well, g.setup.curves, g.setup.params, s) != LasResult::Done)
      state.SkipWithError("export failed");
  }
  state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(path));
  std::filesystem::remove(path);
}
// Wall time includes waiting for the disk, which CPU time would leave out.
BENCHMARK(BM_LasByDepth)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SameBytesOneWrite(benchmark::State& state) {
  MillionRowGraph& g = Graph();
  QuietNotifier notifier;
  RealPacer pacer;
  Services s{&notifier, nullptr, nullptr, &pacer};
  std::string path = TempPath("depth_ref.las");
  // Runs outside the timed loop, and must use the same setup as BM_LasByDepth for the two byte
  // counts to match.
  ExportLasByDepth(path, g.setup.well, g.setup.curves, g.setup.params, s);
  bench::TimeOneBufferedWrite(state, path);
}
BENCHMARK(BM_SameBytesOneWrite)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LasByTime(benchmark::State& state) {
  MillionRowGraph& g = Graph();
  QuietNotifier notifier;
  RealPacer pacer;
  Services s{&notifier, nullptr, nullptr, &pacer};
  std::string path = TempPath("time.las");
  // A copy, so that the time step set below doesn't reach the shared graph.
  LasExportParams p = g.setup.params;
  p.timeStepS = 1;  // 250 000 rows
  for (auto _ : state) {
    if (ExportLasByTime(path, g.setup.well, g.setup.curves, p, s) != LasResult::Done) state.SkipWithError("export failed");
  }
  state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(path));
  std::filesystem::remove(path);
}
BENCHMARK(BM_LasByTime)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
