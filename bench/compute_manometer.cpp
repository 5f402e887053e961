// The calculation run over the split 16 MB image: the manometer alone
// (pressure and temperature through the five-column table) and every channel.
#include <benchmark/benchmark.h>

#include <fstream>

#include "data/channel_computation.h"
#include "data/channel_splitting.h"
#include "split_bench_data.h"

namespace {

using namespace qv;

// Splits one synthesized memory image, then times RunCalculation on the result, once on a copy
// whose slots after the first were cleared and once on the set it was copied from. Data() prepares
// both inputs on its first call, before a timed loop starts, and Compute() runs whichever it is
// given. The calibration file written there stays in BenchDir() until main removes the folder
// after the last benchmark.
struct Prepared {
  RawChannelSet raw;
  RawChannelSet manometerOnly;
  CalculationSource source;
};

const Prepared& Data() {
  static const Prepared p = [] {
    const sim::SynthesizedRun& run = bench::SixteenMegabytes();
    Prepared d;
    CXQVLparams params;
    d.raw = SplitImage(7, run.charBuf.data(), run.statusBuf.data(), run.image.data(), run.image.size(),
                       SplitOptions::FromSettings(params), {});
    d.manometerOnly = d.raw;
    for (int s = 1; s < kRawSlotCount; ++s)
      if (d.manometerOnly.slots[s]) d.manometerOnly.slots[s]->Clear();
    const std::string text = run.calibration.FileText();
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before a calculation can look for it in calibrationDir.
    std::ofstream((bench::BenchDir() / run.calibrationFileName).string(), std::ios::binary) << text;
    d.source.model = 7;
    d.source.charBuf = bench::SixteenMegabytes().charBuf.data();
    d.source.statusBuf = bench::SixteenMegabytes().statusBuf.data();
    d.source.calibrationDir = bench::BenchDir().string();
    return d;
  }();
  return p;
}

void Compute(benchmark::State& state, const RawChannelSet& raw, int64_t samples) {
  CXQVLparams params;
  bench::GapMeter meter;
  // One table and one channel set serve the whole loop: the table is null for the first
  // calculation, and later ones receive what the previous one left.
  std::shared_ptr<CTable> table;
  DisplayChannels channels;
  for (auto _ : state) {
    meter.Start();
    const CalculationResult r = RunCalculation(raw, Data().source, params, table, channels, meter.services());
    if (!r.ok) {
      state.SkipWithError("calculation failed");
      return;
    }
    benchmark::DoNotOptimize(channels[0].get());
  }
  state.SetItemsProcessed(state.iterations() * samples);
  state.counters["samples"] = static_cast<double>(samples);
  state.counters["max_report_gap_ms"] = meter.maxGapMs;
}

void BM_ComputeManometer(benchmark::State& state) {
  const RawChannelSet& raw = Data().manometerOnly;
  Compute(state, raw, raw.Slot(kSlotManometer)->SampleCount());
}
BENCHMARK(BM_ComputeManometer)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_ComputeAllChannels(benchmark::State& state) {
  const RawChannelSet& raw = Data().raw;
  int64_t n = 0;
  for (const auto& s : raw.slots)
    if (s) n += s->SampleCount();
  Compute(state, raw, n);
}
BENCHMARK(BM_ComputeAllChannels)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // With an error_code, a failed removal doesn't throw and the program still ends with 0.
  std::error_code ec;
  std::filesystem::remove_all(qv::bench::BenchDir(), ec);
  return 0;
}
