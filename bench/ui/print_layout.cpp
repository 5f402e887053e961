// The print layout of the bundled run at ten minutes a page: adding the
// graph element "Весь постранично фрагментами" (every page's picture
// recorded), and turning a page (the window repainted), with the pictures
// already played at their size and after a zoom that makes them play again.
#include <benchmark/benchmark.h>

#include <QAction>
#include <QApplication>
#include <QPixmap>
#include <memory>

#include "../bench_support.h"
#include "graph/track_assignment.h"
#include "graph/ui/print_preview_form.h"
#include "workstation/workstation.h"
#include "widgets_bench_main.h"

namespace qv {
namespace {

// Measures the print preview on a real data file: how long adding the paged graph takes, and how
// long showing another page takes with or without a change of zoom. Report opens and computes the
// file, builds one plot per track, hands them to the form and shows it; the benchmarks then drive
// the form through its named actions. Open must succeed before anything is triggered, since it
// creates the form.
constexpr int64_t kTenMinutes = 10 * 60'000;

// Answers the form's dialogs at once with fixed margins and consent, so that no modal window halts
// the benchmark.
class AcceptingDialogs : public PrintDialogs {
 public:
  bool PageSetup(QPrinter&, PageMargins& m, QWidget*) override {
    m = {2000, 1000, 1000, 1500};
    return true;
  }
  bool ChoosePrinter(QPrinter&, QWidget*) override { return true; }
};

// Member order matters: destruction runs backwards, so the form goes first, then the plots, the
// workstation, and last the dialogs, notifier and settings that the form was given pointers to.
struct Report {
  CXQVLparams params;
  bench::QuietNotifier notifier;
  AcceptingDialogs dialogs;
  std::unique_ptr<Workstation> ws;
  std::vector<std::unique_ptr<TrackPlot>> plots;
  std::unique_ptr<TPrintPreviewForm> form;

  bool Open() {
    const std::string samples = std::string(QUORVEL_BINARY_DIR) + "/samples";
    params.RezDir = samples + "/Cdata";
    params.TempFile = bench::TempPath("pribdata.tmp");
    Services services;
    services.notifier = &notifier;
    ws = std::make_unique<Workstation>(params, services);
    if (!ws->OpenDataFile(samples + "/run-b3.b3d") || !ws->Calculate()) return false;
    PrintInput in;
    in.title = samples + "/run-b3.b3d";
    in.full = {ws->timeStart, ws->timeEnd};
    in.settings = &params;
    std::array<const TChanel*, kChannelCount> channels{};
    for (int i = 0; i < kChannelCount; ++i) channels[static_cast<size_t>(i)] = ws->channels[static_cast<size_t>(i)].get();
    const auto tracks = AssignTracks(channels, params.PropChan);
    for (int t = 1; t <= HighestTrack(tracks); ++t) {
      std::vector<const TChanel*> set;
      // Gathers the channels assigned to track t in position order; if positions 0 and 3 both have
      // track 2, the plot for t = 2 gets those two.
      for (int pos = 0; pos < kChannelCount; ++pos)
        if (tracks[static_cast<size_t>(pos)] == t) set.push_back(channels[static_cast<size_t>(pos)]);
      // Multiplying by 10,000 turns milliseconds into units of 100 ns.
      auto plot = std::make_unique<TrackPlot>(false, ws->ReferenceTimeMs() * 10'000);
      plot->SetRange(ws->timeStart, ws->timeStart + kTenMinutes);
      plot->PutChannels(set, params);
      // The form's input takes a raw pointer; moving the unique_ptr into plots leaves the plot at
      // the same address.
      in.tracks.push_back({plot.get(), t, 400});
      plots.push_back(std::move(plot));
    }
    in.panel = PanelTexts(ws->panel);
    form = std::make_unique<TPrintPreviewForm>(std::move(in));
    form->SetNotifier(&notifier);
    form->SetDialogs(&dialogs);
    form->SetScreenDpi(96, 96);
    form->resize(900, 760);
    form->show();
    // Lets the pending show, resize and layout events be handled before an action is triggered.
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    form->findChild<QAction*>("FGrAllMi")->trigger();
    return true;
  }
  void Trigger(const char* name) { form->findChild<QAction*>(name)->trigger(); }
};

void BM_AddWholeRecordGraph(benchmark::State& state) {
  Report r;
  if (!r.Open()) return state.SkipWithError("the bundled run is missing: build the sample_data target");
  for (auto _ : state) {
    r.Trigger("GraphMi");  // add: every page recorded
    // The graph is removed with the clock stopped, so each iteration times only the adding, from a
    // layout without it.
    state.PauseTiming();
    state.counters["pages"] = r.form->PageCount();
    r.Trigger("GraphMi");  // remove
    state.ResumeTiming();
  }
}
BENCHMARK(BM_AddWholeRecordGraph)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void TurnPages(benchmark::State& state, bool replay) {
  Report r;
  if (!r.Open()) return state.SkipWithError("the bundled run is missing: build the sample_data target");
  r.Trigger("GraphMi");
  const int pages = r.form->PageCount();
  for (int n = 1; n <= pages; ++n) {  // every page played once at this size
    r.form->ShowPage(n);
    // Grabbing renders the widget at once, so the first drawing of each page stays outside the
    // timed loop.
    r.form->grab();
  }
  int page = 1;
  bool wide = false;
  for (auto _ : state) {
    if (replay) {
      // Alternating the two modes makes every iteration change the zoom instead of setting the
      // same one again.
      wide = !wide;
      r.form->SetZoom(wide ? ZoomMode::Width : ZoomMode::All);
    }
    // Pages count from 1 and wrap around: with three pages the loop shows 2, 3, 1, 2. With a
    // single page it stays on 1.
    page = page % pages + 1;
    r.form->ShowPage(page);
    benchmark::DoNotOptimize(r.form->grab());
  }
  state.counters["pages"] = pages;
}
void BM_TurnPage(benchmark::State& st) { TurnPages(st, false); }
void BM_TurnPageAfterZoom(benchmark::State& st) { TurnPages(st, true); }
BENCHMARK(BM_TurnPage)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_TurnPageAfterZoom)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
}  // namespace qv

QUORVEL_WIDGETS_BENCHMARK_MAIN()
