// The tool's plot with the data already in memory: the channels of a data
// file computed once, then the graph page built, drawn and written as a PNG
// per iteration (what `quorvel plot` does after reading the file). The file
// is the bundled run unless QUORVEL_BENCH_PLOT_FILE (and
// QUORVEL_BENCH_PLOT_REZ, its calibration folder) name another.
// bench/plot_vs_matplotlib.py reads the median of this.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "cli/outputs.h"
#include "cli/plot.h"
#include "cli/session.h"

namespace {

std::string Env(const char* name, const std::string& fallback) {
  const char* v = std::getenv(name);
  return v && *v ? v : fallback;
}

void BM_PlotPng(benchmark::State& state) {
  using namespace qv::cli;
  const std::string file = Env("QUORVEL_BENCH_PLOT_FILE", QUORVEL_BINARY_DIR "/samples/run-b3.b3d");
  const std::string rez = Env("QUORVEL_BENCH_PLOT_REZ", QUORVEL_BINARY_DIR "/samples/Cdata");
  const std::string out =
      (std::filesystem::temp_directory_path() / ("bench_plot_" + std::to_string(::getpid()) + ".png")).string();
  Session s;
  s.LoadSettings();
  CommonSettings common;
  common.rezDir = rez;
  if (!s.Prepare(file, common)) {
    state.SkipWithError("the data file cannot be processed");
    return;
  }
  for (auto _ : state) {
    PlotPage page;
    std::string error;
    if (!BuildPlotPage(s, s.TimeStart(), s.TimeEnd(), page) || !RenderPlot(page, PlotFormat::Png, out, error)) {
      state.SkipWithError("the plot failed");
      break;
    }
  }
  state.counters["png_KiB"] = static_cast<double>(std::filesystem::file_size(out)) / 1024;
  std::filesystem::remove(out);
}
BENCHMARK(BM_PlotPng)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
