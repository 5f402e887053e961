// The table window on one million rows and ten columns ("№", "Время" and
// eight channels of 1 s samples): opening it to the first painted screen, and
// scrolling it a page at a time.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QScrollBar>
#include <memory>
#include <vector>

#include "export/export_fixtures.h"
#include "export/ui/table_form.h"
#include "export/ui/virtual_grid.h"
#include "widgets_bench_main.h"

namespace qv {
namespace {

constexpr size_t kRows = 1000000;

struct MillionRows {
  std::vector<std::unique_ptr<TChanel>> owned;
  std::array<const TChanel*, kChannelCount> slots{};
  MillionRows() {
    for (int c = 0; c < 8; ++c) {
      owned.push_back(test::MakeChannel(
          c, "C" + std::to_string(c) + ",x",
          {{0, 1000, test::Samples(kRows, [c](size_t i) { return 100.0 * c + (i % 7000) * 0.0173; })}}));
      slots[static_cast<size_t>(c)] = owned.back().get();
    }
  }
};

MillionRows& Data() {
  static MillionRows d;
  return d;
}

void BM_OpenToFirstPaint(benchmark::State& state) {
  MillionRows& d = Data();
  CXQVLparams params;
  for (auto _ : state) {
    params.TableProp.minStep = 0;
    auto form = std::make_unique<TTableForm>(params);
    form->resize(1280, 900);
    form->SetInputs(d.slots, 0, static_cast<int64_t>(kRows) * 1000, "");
    form->show();
    // The window exposed and painted, then the grid's screen drawn.
    QApplication::processEvents();
    form->grid()->viewport()->repaint();
    if (form->layout().DataRows() != static_cast<int>(kRows) || form->grid()->drawnCells().size() < 300)
      state.SkipWithError("the table was not drawn");
    state.PauseTiming();
    form.reset();
    QApplication::processEvents();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_OpenToFirstPaint)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ScrollOnePage(benchmark::State& state) {
  MillionRows& d = Data();
  CXQVLparams params;
  TTableForm form(params);
  form.resize(1280, 900);
  form.SetInputs(d.slots, 0, static_cast<int64_t>(kRows) * 1000, "");
  form.show();
  QApplication::processEvents();
  QScrollBar* bar = form.grid()->verticalScrollBar();
  // From the middle of the table on, where every cell has its value.
  bar->setValue(bar->maximum() / 2);
  for (auto _ : state) {
    bar->setValue(bar->value() + bar->pageStep());
    form.grid()->viewport()->repaint();
  }
  state.counters["rows_per_page"] = bar->pageStep();
}
BENCHMARK(BM_ScrollOnePage)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace qv

QUORVEL_WIDGETS_BENCHMARK_MAIN()
