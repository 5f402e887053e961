// Curve reduction of the graph engine on the recording surface: one linear
// pass over every sample of the window, and the same curve through the
// shared min/max summaries; and a whole redraw of a long record.
#include <benchmark/benchmark.h>

#include "graph/horizontal_renderer.h"
#include "graph/vertical_renderer.h"
#include "graph_bench_data.h"
// The recording surface of the tests, compiled into this program.
#include "support/recording_surface.cpp"

namespace qv {
namespace {

constexpr int64_t kTenMillion = 10'000'000;

const TYTFragmentList& TenMillion() {
  static const TYTFragmentList series = bench::LongSeries(kTenMillion, 10, 1);
  return series;
}

template <typename Plot>
void CurveOf10M(benchmark::State& state, bool summary) {
  Plot g;
  g.SetUseSummary(summary);
  g.Reset(1);
  g.SetTimeRange(0, kTenMillion * 10);
  g.SetSeries(0, TenMillion());
  test::RecordingSurface s;
  g.DrawInRect(s, {0, 0, 2400, 2400});  // gives the plot an area
  const GRect plot{0, 2000, 2000, 0};    // 2000 units along time and across
  g.SetAxisBounds(0, 170, 90);
  g.DrawCurve(s, plot, 0);  // builds the summaries when they are used
  size_t points = 0;
  for (auto _ : state) {
    s.ops.clear();
    g.DrawCurve(s, plot, 0);
    points = 0;
    for (const auto& op : s.ops) points += op.points.size();
    benchmark::DoNotOptimize(points);
  }
  state.counters["points"] = static_cast<double>(points);
  state.SetItemsProcessed(state.iterations() * kTenMillion);
}

void BM_HorizCurve10M_Linear(benchmark::State& st) { CurveOf10M<THorizGT>(st, false); }
void BM_HorizCurve10M_Summary(benchmark::State& st) { CurveOf10M<THorizGT>(st, true); }
void BM_VertCurve10M_Linear(benchmark::State& st) { CurveOf10M<TVertGT>(st, false); }
void BM_VertCurve10M_Summary(benchmark::State& st) { CurveOf10M<TVertGT>(st, true); }
BENCHMARK(BM_HorizCurve10M_Linear)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_HorizCurve10M_Summary)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_VertCurve10M_Linear)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_VertCurve10M_Summary)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// Building the summaries of 10 million samples: the one extra pass that the
// first drawing of a series pays.
void BM_SummaryBuild10M(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    TYTFragmentList fresh;
    for (int32_t i = 0; i < TenMillion().Count(); ++i) {
      TYTFragment f;
      f.SetSamples(TenMillion()[i].Buffer(), TenMillion()[i].Count());
      fresh.Add(f);
    }
    state.ResumeTiming();
    for (int32_t i = 0; i < fresh.Count(); ++i) benchmark::DoNotOptimize(fresh[i].Summary());
  }
  state.SetItemsProcessed(state.iterations() * kTenMillion);
}
BENCHMARK(BM_SummaryBuild10M)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The whole record of 10 channels of 5 million samples, redrawn in full.
void RedrawRecord(benchmark::State& state, bool summary) {
  static std::vector<TYTFragmentList> channels = [] {
    std::vector<TYTFragmentList> c;
    for (int i = 0; i < 10; ++i) c.push_back(bench::LongSeries(5'000'000, 10, 100 + i));
    return c;
  }();
  THorizGT g;
  g.SetUseSummary(summary);
  g.Reset(10);
  g.SetTimeRange(0, 5'000'000LL * 10);
  for (int i = 0; i < 10; ++i) g.SetSeries(i, channels[static_cast<size_t>(i)]);
  g.SetGridMode(10);
  g.SetLegendLines(true);
  test::RecordingSurface s;
  g.DrawInRect(s, {0, 0, 4400, 1500});  // ten value axes take about 2200 units
  for (auto _ : state) {
    s.ops.clear();
    g.Draw(s);
  }
  state.counters["plot_width"] = g.PlotUnits().right - g.PlotUnits().left;
  state.SetItemsProcessed(state.iterations() * 50'000'000LL);
}
void BM_RedrawRecord10x5M_Summary(benchmark::State& st) { RedrawRecord(st, true); }
void BM_RedrawRecord10x5M_Linear(benchmark::State& st) { RedrawRecord(st, false); }
BENCHMARK(BM_RedrawRecord10x5M_Summary)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_RedrawRecord10x5M_Linear)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
}  // namespace qv

BENCHMARK_MAIN();
