// Track windows at 1920 × 1080 offscreen: a whole repaint of the curves (the
// bundled 3.5-hour run with every channel on three tracks, and 10 channels
// of 5 million samples each), a cursor move over the drawn picture, and a
// zoom from the whole record into one minute and back.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMouseEvent>
#include <array>
#include <memory>
#include <vector>

#include "../bench_support.h"
#include "../graph_bench_data.h"
#include "common/filetime.h"
#include "data/channel_computation.h"
#include "graph/track_assignment.h"
#include "graph/ui/graph_form.h"
#include "graph/ui/track_form.h"
#include "workstation/graph_depth.h"
#include "workstation/workstation.h"
#include "widgets_bench_main.h"

namespace qv {
namespace {

constexpr int kWidth = 1920, kHeight = 1080;

struct NoStatus : StatusSink {
  void Status(int, const std::string&) override {}
};

// The tracks of a graph window over a set of channels, each track window
// 1920 × 1080.
struct Tracks {
  CXQVLparams params;
  std::unique_ptr<TGraphForm> graph;

  void Show(const std::array<TChanel*, kChannelCount>& channels, int64_t end, int64_t baseTicks) {
    params.GraphData.timeFormat = GraphData::kTimeOfDay;
    graph = std::make_unique<TGraphForm>(params);
    graph->SetServices(Services{&notifier, nullptr, &status, nullptr});
    graph->SetWorkArea(QRect(0, 0, kWidth, kHeight));
    graph->SetChannels(channels);
    graph->SetFullRange(0, end);
    graph->SetBaseTime(baseTicks);
    graph->SetDepthReference(0);
    graph->ShowGraph();
    for (int n = 1; n <= 3; ++n)
      if (TGTrackForm* t = graph->Track(n)) {
        t->resize(kWidth, kHeight);
        t->RedrawNow();
      }
    QApplication::processEvents();
  }
  bench::QuietNotifier notifier;
  NoStatus status;
};

// The bundled run with its depth, as the graph action computes it.
struct BundledRun {
  CXQVLparams params;
  bench::QuietNotifier notifier;
  NoStatus status;
  RealPacer pacer;
  std::unique_ptr<Workstation> ws;
  bool ok = false;

  BundledRun() {
    const std::string dir = std::string(QUORVEL_BINARY_DIR) + "/samples/";
    params.RezDir = dir + "Cdata";
    ws = std::make_unique<Workstation>(params, Services{&notifier, nullptr, &status, &pacer});
    if (!ws->OpenDataFile(dir + "run-b3.b3d") || !ws->Calculate()) return;
    if (!ws->depthLog.LoadFromFile(dir + "run-b3.0.log", notifier)) return;
    int64_t offset = 0;
    ok = BuildGraphDepthChannels(*ws, offset);
  }
  std::array<TChanel*, kChannelCount> Channels() {
    std::array<TChanel*, kChannelCount> out{};
    for (int i = 0; i < kChannelCount; ++i) out[static_cast<size_t>(i)] = ws->channels[static_cast<size_t>(i)].get();
    return out;
  }
};

BundledRun& Bundled() {
  static BundledRun run;
  return run;
}

// Ten channels of five million samples, 10 ms apart.
struct Synthetic {
  std::array<std::unique_ptr<TChanel>, kChannelCount> owned;
  static constexpr int64_t kSamples = 5'000'000;
  Synthetic() {
    for (int n = 0; n < 10; ++n) {
      owned[static_cast<size_t>(n)] = std::make_unique<TChanel>();
      TChanel& ch = *owned[static_cast<size_t>(n)];
      ch.number = n;
      ch.caption = "K" + std::to_string(n);
      ch.text = ch.caption;
      ch.series = bench::LongSeries(kSamples, 10, static_cast<uint32_t>(n + 1));
    }
    // Build the shared summaries once, as the first drawing would.
    for (auto& ch : owned)
      if (ch)
        for (int32_t i = 0; i < ch->series.Count(); ++i) ch->series[i].Summary();
  }
  std::array<TChanel*, kChannelCount> Channels() {
    std::array<TChanel*, kChannelCount> out{};
    for (int i = 0; i < kChannelCount; ++i) out[static_cast<size_t>(i)] = owned[static_cast<size_t>(i)].get();
    return out;
  }
};

Synthetic& Long() {
  static Synthetic s;
  return s;
}

// One track at a time, all on track 1 when `oneTrack`.
void Repaint(benchmark::State& state, std::array<TChanel*, kChannelCount> channels, int64_t end, bool oneTrack) {
  Tracks t;
  if (oneTrack)
    for (int n = 0; n < kChannelCount; ++n) t.params.PropChan[static_cast<size_t>(n)].track = 1;
  t.Show(channels, end, 0);
  std::vector<TGTrackForm*> tracks;
  for (int n = 1; n <= 3; ++n)
    if (TGTrackForm* f = t.graph->Track(n)) tracks.push_back(f);
  size_t k = 0;
  for (auto _ : state) {
    tracks[k]->RedrawNow();
    k = (k + 1) % tracks.size();
  }
  state.counters["tracks"] = static_cast<double>(tracks.size());
}

void BM_TrackRepaint_BundledRun(benchmark::State& state) {
  BundledRun& run = Bundled();
  if (!run.ok) {
    state.SkipWithError("the bundled sample data is missing (build the sample_data target)");
    return;
  }
  Repaint(state, run.Channels(), run.ws->timeEnd, false);
}

void BM_TrackRepaint_10x5M(benchmark::State& state) {
  Repaint(state, Long().Channels(), Synthetic::kSamples * 10, true);
}

// A cursor move: the line is inverted on the picture and the two columns
// are painted again; the curves are not drawn.
void BM_CursorMove_10x5M(benchmark::State& state) {
  Tracks t;
  for (int n = 0; n < kChannelCount; ++n) t.params.PropChan[static_cast<size_t>(n)].track = 1;
  t.Show(Long().Channels(), Synthetic::kSamples * 10, 0);
  TGTrackForm* track = t.graph->Track(1);
  const QRect plot = track->PlotRect();
  const int drawn = track->RedrawCount();
  int x = plot.left() + 1;
  for (auto _ : state) {
    x = x >= plot.right() - 1 ? plot.left() + 1 : x + 3;
    const QPointF at(x, plot.center().y());
    QMouseEvent move(QEvent::MouseMove, at, track->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(track, &move);
    QApplication::processEvents();  // paints what the move changed
  }
  if (track->RedrawCount() != drawn) state.SkipWithError("a cursor move drew the curves");
}

// A zoom from the whole record into one minute and back: each step one
// drawing of the curves.
void BM_ZoomMinuteAndBack_10x5M(benchmark::State& state) {
  Tracks t;
  for (int n = 0; n < kChannelCount; ++n) t.params.PropChan[static_cast<size_t>(n)].track = 1;
  const int64_t end = Synthetic::kSamples * 10;
  t.Show(Long().Channels(), end, 0);
  TGTrackForm* track = t.graph->Track(1);
  const int drawn = track->RedrawCount();
  int steps = 0;
  for (auto _ : state) {
    track->onEvent(*track, kTrackSelect, end / 2 + 60000, end / 2);
    track->repaint();
    track->onEvent(*track, kTrackWholeRecord, 0, 0);
    track->repaint();
    steps += 2;
  }
  state.counters["drawings_per_step"] = static_cast<double>(track->RedrawCount() - drawn) / steps;
}

BENCHMARK(BM_TrackRepaint_BundledRun)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_TrackRepaint_10x5M)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_CursorMove_10x5M)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_ZoomMinuteAndBack_10x5M)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
}  // namespace qv

QUORVEL_WIDGETS_BENCHMARK_MAIN()
