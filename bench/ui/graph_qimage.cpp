// The curve of 10 million samples drawn into a QImage through QPainter: the
// linear pass and the summaries, and a whole plot.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include "../graph_bench_data.h"
#include "graph/horizontal_renderer.h"
#include "graph/ui/qt_graph_surface.h"

namespace qv {
namespace {

constexpr int64_t kTenMillion = 10'000'000;

const TYTFragmentList& TenMillion() {
  static const TYTFragmentList series = bench::LongSeries(kTenMillion, 10, 1);
  return series;
}

void CurveIntoImage(benchmark::State& state, bool summary) {
  // 2000 units of plot at 254 dpi: one pixel per unit.
  QImage img(2400, 2400, QImage::Format_RGB32);
  img.setDotsPerMeterX(10000);
  img.setDotsPerMeterY(10000);
  img.fill(Qt::white);
  THorizGT g;
  g.SetUseSummary(summary);
  g.Reset(1);
  g.SetTimeRange(0, kTenMillion * 10);
  g.SetSeries(0, TenMillion());
  g.SetCurveColour(0, Rgb(0, 0, 255));
  QPainter p(&img);
  QtGraphSurface s(p);
  g.DrawInRect(s, {0, 0, 2400, 2400});
  g.SetAxisBounds(0, 170, 90);
  s.SetMapping(SurfaceMapping::Metric);
  s.SetPen(kPenSolid, 0, Rgb(0, 0, 255));
  const GRect plot{0, -100, 2000, -2100};
  for (auto _ : state) g.DrawCurve(s, plot, 0);
  p.end();
  state.SetItemsProcessed(state.iterations() * kTenMillion);
}
void BM_QImageCurve10M_Linear(benchmark::State& st) { CurveIntoImage(st, false); }
void BM_QImageCurve10M_Summary(benchmark::State& st) { CurveIntoImage(st, true); }
BENCHMARK(BM_QImageCurve10M_Linear)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_QImageCurve10M_Summary)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
}  // namespace qv

// Fonts need an application object; offscreen unless a platform is chosen.
int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
