// One 150 ms tick of the depth recorder while it records a descent: the core
// alone, the window's tick (labels, panels, status bar), and the window's tick
// with a repaint. The counter simulator runs in memory on a virtual clock, so
// every tick takes a new frame and writes one record.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <atomic>
#include <filesystem>
#include <random>

#include "../bench_support.h"
#include "recorder/recorder_core.h"
#include "recorder/ui/recorder_form.h"
#include "sim/counter_sim.h"
#include "widgets_bench_main.h"

namespace qv {
namespace {

// Measures what one recording tick costs by moving a hand-driven clock 150 ms, stepping the
// counter worker and then running the tick itself. Rig owns the clock, the simulated counter and
// the scratch directory, and hands out pointers and a link factory tied to them, so it must
// outlive the core or form built on it. Both benchmarks warm up, start recording, time the ticks
// and then check that recording still runs.
class VirtualClock : public Pacer {
 public:
  void Sleep(int ms) override { now_ += ms; }
  int64_t NowMs() override { return now_; }
  int64_t LocalTimeMs() override { return 13'300'000'000'000 + now_; }
  void Advance(int64_t ms) { now_ += ms; }

 private:
  std::atomic<int64_t> now_{0};
};

class OneName : public FileDialogs {
 public:
  explicit OneName(std::string name) : name_(std::move(name)) {}
  FileDialogResult Open(const FileDialogRequest&) override { return {}; }
  FileDialogResult Save(const FileDialogRequest&) override { return {true, name_, 1}; }

 private:
  std::string name_;
};

sim::CounterSimConfig Descent() {
  sim::CounterSimConfig c;
  c.framePeriodMs = 100;
  // One stretch of 86,400,000 ms, a full day, which lasts for 576,000 ticks of 150 ms.
  c.motion = {{24 * 3600 * 1000, 80.0}};
  c.markSpacingCm = 1000;
  c.firstMarkCm = 1000;
  return c;
}

struct Rig {
  VirtualClock clock;
  bench::QuietNotifier notifier;
  std::string dir = bench::TempPath("recorder");
  // Built from dir, so it must stay declared after it.
  OneName dialogs{(std::filesystem::path(dir) / "bench.log").string()};
  sim::CounterModel model{Descent()};
  CounterWorker::LinkFactory Factory() {
    // The lambda keeps this, so a Rig must not be copied or moved once its factory is handed out.
    return [this](LinkKind kind) { return std::make_unique<sim::CounterSimLink>(model, clock, kind); };
  }
  Rig() { std::filesystem::create_directories(dir); }
  ~Rig() { std::filesystem::remove_all(dir); }
};

void BM_RecorderCoreTick(benchmark::State& state) {
  Rig rig;
  RecorderDisplay display;
  RecorderCore core(Services{&rig.notifier, &rig.dialogs, nullptr, &rig.clock}, &display, RecorderSettings{}, nullptr,
                    rig.Factory());
  core.StartWithoutThread();
  auto tick = [&] {
    rig.clock.Advance(150);
    for (int i = 0; i < 4; ++i) core.Worker().Step(0);
    core.Tick();
  };
  // Eight untimed ticks put 1200 ms on the clock, twelve frame periods, before recording starts.
  for (int i = 0; i < 8; ++i) tick();
  core.RecordTo();
  for (auto _ : state) tick();
  if (!core.Recording()) state.SkipWithError("not recording");
}

void WindowTick(benchmark::State& state, bool repaint) {
  Rig rig;
  RecorderWindowSetup setup;
  setup.notifier = &rig.notifier;
  setup.dialogs = &rig.dialogs;
  setup.pacer = &rig.clock;
  setup.linkFactory = rig.Factory();
  setup.workerThread = false;
  // With no thread and no timer, the lambda below is what steps the worker and calls the timer
  // handler.
  setup.timer = false;
  setup.decimalSeparator = '.';
  TForm1 form(setup);
  form.resize(500, 290);
  form.show();
  QApplication::processEvents();
  auto tick = [&] {
    rig.clock.Advance(150);
    for (int i = 0; i < 4; ++i) form.Core().Worker().Step(0);
    form.Timer1Timer();
    // repaint() paints at once, inside the timed tick; without it, update requests stay queued
    // because the loop processes no events.
    if (repaint) form.repaint();
  };
  for (int i = 0; i < 8; ++i) tick();
  form.Core().RecordTo();
  for (auto _ : state) tick();
  if (!form.Core().Recording()) state.SkipWithError("not recording");
  state.counters["records"] = static_cast<double>(form.RecordsWritten());
  form.Core().StopRecording();
}
void BM_RecorderWindowTick(benchmark::State& st) { WindowTick(st, false); }
void BM_RecorderWindowTickAndRepaint(benchmark::State& st) { WindowTick(st, true); }

BENCHMARK(BM_RecorderCoreTick)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_RecorderWindowTick)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_RecorderWindowTickAndRepaint)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
}  // namespace qv

// Expands to main(), so it stands outside the namespaces; its QApplication exists before a
// benchmark creates a form.
QUORVEL_WIDGETS_BENCHMARK_MAIN()
