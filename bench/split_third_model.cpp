// Splitting a 16 MB third-model image (manometer at 1 s plus four other
// channels), the memory it takes, and opening, splitting and computing a
// 64 MB data file with the longest wait between two progress reports.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>

#include "data/channel_computation.h"
#include "data/channel_splitting.h"
#include "data/data_set.h"
#include "data/mapped_file.h"
#include "split_bench_data.h"

namespace {

using namespace qv;

// Measures splitting a memory image into raw channels in three ways: the time on an image held in
// memory, the peak memory of a process that does nothing else, and the whole path of opening,
// splitting and computing a large file. The peak is taken by running this same executable again
// with a special argument; the child prints its figures on one line and the parent parses them.
// The synthesized run is shared, and files go to a directory of this process that main removes
// after the benchmarks.
constexpr int kThird = 7;  // the family code of the third model

// Counts the capacity of the fragments, not the samples in use, because the reserved memory is
// what the peak is compared with. Empty slots are skipped.
int64_t SampleBytes(const RawChannelSet& set) {
  int64_t n = 0;
  for (const auto& s : set.slots)
    if (s)
      for (const auto& f : s->fragments) n += static_cast<int64_t>(f.Capacity());
  return n;
}

void BM_SplitThirdModel16MB(benchmark::State& state) {
  const sim::SynthesizedRun& run = bench::SixteenMegabytes();
  bench::GapMeter meter;
  int64_t samples = 0, bytes = 0;
  for (auto _ : state) {
    // Restarting the meter in each iteration resets its maximum, so the gap reported after the
    // loop is that of the last iteration.
    meter.Start();
    RawChannelSet set = SplitImage(kThird, run.charBuf.data(), run.statusBuf.data(), run.image.data(),
                                   run.image.size(), {}, meter.services());
    samples = set.Slot(kSlotManometer)->SampleCount();
    bytes = SampleBytes(set);
    benchmark::DoNotOptimize(set);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(run.image.size()));
  state.counters["image_MB"] = run.image.size() / 1048576.0;
  state.counters["manometer_samples"] = static_cast<double>(samples);
  state.counters["sample_MB"] = bytes / 1048576.0;
  state.counters["max_report_gap_ms"] = meter.maxGapMs;
}
BENCHMARK(BM_SplitThirdModel16MB)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Peak memory of a fresh process that maps the data file and splits it,
// against the image plus the sample buffers.
int PeakChild(const char* path) {
  // The second field of statm is the resident size in pages; with 4096-byte pages each one counts
  // as 4 KiB. A failed read gives 0.
  auto rssKiB = [] {
    long pages = 0, resident = 0;
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    if (f) {
      if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
      std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
  };
  // Taken before the file is mapped, so that the parent can subtract what the process already
  // occupied.
  const long before = rssKiB();
  auto file = MappedFile::Map(path, "open", "map");
  const uint8_t* data = file->data();
  // The image starts after 16 + 256 + 1056 = 1328 bytes. The status buffer starts at 272 = 16 +
  // 256, and the characteristics passed first start at 0.
  const size_t header = 16 + 256 + 1056;
  RawChannelSet set = SplitImage(kThird, data, data + 272, data + header, file->size() - header, {}, {});
  struct rusage ru {};
  getrusage(RUSAGE_SELF, &ru);
  // The order and types must match the fscanf in BM_SplitPeakMemory: two sizes in KiB, then two in
  // bytes.
  std::printf("%ld %ld %lld %zu\n", before, static_cast<long>(ru.ru_maxrss), static_cast<long long>(SampleBytes(set)),
              file->size() - header);
  return 0;
}

void BM_SplitPeakMemory(benchmark::State& state) {
  const sim::SynthesizedRun& run = bench::SixteenMegabytes();
  const std::string path = (bench::BenchDir() / "peak.b3d").string();
  const auto bytes = run.FileBytes();
  // The temporary stream is closed at the end of this statement, so the file is complete before a
  // child maps it.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  double ratio = 0;
  long before = 0, peak = 0;
  long long samples = 0;
  size_t image = 0;
  for (auto _ : state) {
    char exe[4096] = {};
    // readlink writes no terminating zero; the zeroed buffer and the byte held back supply it.
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) {
      state.SkipWithError("no /proc/self/exe");
      return;
    }
    std::FILE* p = popen((std::string(exe) + " --peak-child " + path).c_str(), "r");
    if (!p || std::fscanf(p, "%ld %ld %lld %zu", &before, &peak, &samples, &image) != 4) {
      if (p) pclose(p);
      state.SkipWithError("child failed");
      return;
    }
    pclose(p);
    // The growth is in KiB and the divisor in bytes. For example, a growth of 36,000 KiB over
    // 36,864,000 bytes of image and samples gives 1.0.
    ratio = (peak - before) * 1024.0 / static_cast<double>(image + samples);
  }
  state.counters["image_MB"] = image / 1048576.0;
  state.counters["samples_MB"] = samples / 1048576.0;
  state.counters["peak_growth_MB"] = (peak - before) / 1024.0;
  state.counters["peak_over_image_plus_samples"] = ratio;
}
BENCHMARK(BM_SplitPeakMemory)->Iterations(3)->Unit(benchmark::kMillisecond);

// Open a 64 MB data file (16 MB of data, the rest erased memory as a whole
// read of the memory gives it), split it and compute it.
void BM_OpenSplitCompute64MB(benchmark::State& state) {
  sim::RunDescription r = bench::SixteenMegabyteRun();
  r.imageBytes = 64LL << 20;
  const std::string path = (bench::BenchDir() / "big.b3d").string();
  static const sim::SynthesizedRun run = sim::SynthesizeRun(r, r.model, path, bench::BenchDir().string());
  CXQVLparams params;
  bench::GapMeter meter;
  Services services = meter.services();
  double worst = 0;
  int64_t reports = 0;
  for (auto _ : state) {
    DataSet ds;
    RawChannelSet raw;
    DataSetHooks hooks;
    // The split runs as a hook of OpenDataFile and leaves its result in raw, which RunCalculation
    // takes below.
    hooks.split = [&](DataSet& d) {
      raw = SplitImage(d.CurrentModel, d.CharBuf.data(), d.StatusBuf.data(), d.MemImage, d.MemLength,
                       SplitOptions::FromSettings(params), services);
    };
    meter.Start();
    if (!ds.OpenDataFile(path, services, hooks)) {
      state.SkipWithError("open failed");
      return;
    }
    CalculationSource src{ds.CurrentModel, ds.CharBuf.data(), ds.StatusBuf.data(), bench::BenchDir().string()};
    std::shared_ptr<CTable> table;
    DisplayChannels channels;
    const CalculationResult res = RunCalculation(raw, src, params, table, channels, services);
    // Closes the last gap, from the final progress report to the end of the computation. It also
    // counts as one report in reports_per_run.
    meter.Mark();
    if (!res.ok) {
      state.SkipWithError("calculation failed");
      return;
    }
    worst = std::max(worst, meter.maxGapMs);
    reports += meter.reports;
  }
  state.counters["file_MB"] = (64.0 * 1048576 + 1328) / 1048576.0;
  state.counters["max_report_gap_ms"] = worst;
  state.counters["reports_per_run"] = static_cast<double>(reports) / state.iterations();
}
BENCHMARK(BM_OpenSplitCompute64MB)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  // Handled before the benchmark library starts, so the child runs no benchmarks and prints only
  // the line its parent parses.
  if (argc == 3 && std::strcmp(argv[1], "--peak-child") == 0) return PeakChild(argv[2]);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  std::filesystem::remove_all(qv::bench::BenchDir(), ec);
  return 0;
}
