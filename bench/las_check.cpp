// The LAS check after an export, against the export itself: a LAS file of
// about 100 MB by depth (one million rows of 1 cm, thirteen curves), written,
// then read back and checked.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "common/filetime.h"
#include "depth/depth_channels.h"
#include "export/export_fixtures.h"
#include "export/las_check.h"
#include "export/las_export.h"
#include "settings/settings.h"

namespace {

using namespace qv;

// Builds a synthetic graph of twelve curves and a depth channel once, then times two steps on it:
// writing it as a LAS file, and reading that file back to check it. The constructor prepares the
// export setup. Both benchmarks reach the graph through one static instance and share the file at
// its path, which is removed when that instance is destroyed at exit. The check needs the file, so
// it exports one itself when none is there.
struct HundredMegabyteGraph {
  std::vector<std::unique_ptr<TChanel>> owned;
  CXQVLparams settings;
  TLasExportSetup setup;
  std::string path = bench::TempPath("check.las");
  HundredMegabyteGraph() {
    LasSource source;
    const size_t n = 1000000;
    for (int c = 0; c < 12; ++c) {
      // Curve samples are 1000 ms apart and depth samples 250 ms, hence a quarter of the count.
      // The extra sample carries the curves to 250,000,000 ms, past the last depth sample at
      // 249,999,750 ms.
      owned.push_back(test::MakeChannel(
          c, "C" + std::to_string(c) + ",x",
          {{0, 1000, test::Samples(n / 4 + 1, [c](size_t i) { return 100.0 * c + (i % 7000) * 0.0173; })}}));
      source.channels.push_back(owned.back().get());
    }
    owned.push_back(test::MakeChannel(kDepthChannel, "Глуб.,м",
                                      {{0, 250, test::Samples(n, [](size_t i) { return i * 0.01; })}}));
    source.channels.push_back(owned.back().get());
    source.graphStartMs = ToFileTimeMs(CivilTime{2023, 5, 17, 8, 0, 0, 0});
    source.intervalEnd = static_cast<int64_t>(n - 1) * 250;
    settings.LasStep = 0;  // 1 cm
    bench::QuietNotifier quiet;
    setup.Prepare(source, settings, quiet);
  }
  ~HundredMegabyteGraph() { std::filesystem::remove(path); }
  bool Export() {
    bench::QuietNotifier notifier;
    RealPacer pacer;
    Services s{&notifier, nullptr, nullptr, &pacer};
    return ExportLasByDepth(path, setup.well, setup.curves, setup.params, s) == LasResult::Done;
  }
};

HundredMegabyteGraph& Graph() {
  static HundredMegabyteGraph g;
  return g;
}

void BM_Export(benchmark::State& state) {
  HundredMegabyteGraph& g = Graph();
  for (auto _ : state)
    if (!g.Export()) state.SkipWithError("export failed");
  state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(g.path));
}
BENCHMARK(BM_Export)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CheckOfTheExport(benchmark::State& state) {
  HundredMegabyteGraph& g = Graph();
  // When a filter leaves the export benchmark out, the file is made here, before the timed loop,
  // so the export does not count in the check.
  if (!std::filesystem::exists(g.path) && !g.Export()) state.SkipWithError("export failed");
  for (auto _ : state) {
    LasCheckResult r = CheckLasFile(g.path);
    if (!r.ok()) state.SkipWithError(LasCheckReport(r).c_str());
    benchmark::DoNotOptimize(r);
  }
  state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(g.path));
}
BENCHMARK(BM_CheckOfTheExport)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
