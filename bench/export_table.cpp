// The aligned table of one million rows and ten channel columns, against one
// buffered write of the same bytes.
#include <benchmark/benchmark.h>
#include <random>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/services.h"
#include "bench_support.h"
#include "export/export_fixtures.h"
#include "export/table_files.h"
#include "export/table_layout.h"

namespace {

using namespace qv;

using bench::QuietNotifier;
using bench::TempPath;

struct MillionRowTable {
  std::vector<std::unique_ptr<TChanel>> owned;
  std::array<const TChanel*, kChannelCount> slots{};
  TableProp prop;
  std::array<PropChan, kChannelCount> chans;
  TTableLayout layout;
  MillionRowTable() {
    // The usual layout: "№", "Время" and eight channels of one million 1 s
    // samples each (pressure-like values).
    for (int n = 0; n < 8; ++n) {
      chans[n] = ChannelCatalog::DefaultRecord(n);
      chans[n].decimals = 3;
      owned.push_back(test::MakeChannel(
          n, "C" + std::to_string(n),
          {{0, 1000, test::Samples(1000000, [n](size_t i) { return 10.0 * n + (i % 5000) * 0.0137; })}}));
      slots[n] = owned.back().get();
    }
    layout.Build(slots, 0, 1000000000LL, prop, chans);
  }
};

MillionRowTable& Table() {
  static MillionRowTable t;
  return t;
}

void BM_AlignedTable(benchmark::State& state) {
  MillionRowTable& t = Table();
  QuietNotifier notifier;
  RealPacer pacer;
  Services s{&notifier, nullptr, nullptr, &pacer};
  std::string path = TempPath("table.tbl");
  for (auto _ : state) {
    if (SaveAlignedTable(t.layout, path, '|', s) != TableSaveResult::Saved) state.SkipWithError("save failed");
  }
  state.counters["rows"] = t.layout.Rows();
  state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(path));
  std::filesystem::remove(path);
}
BENCHMARK(BM_AlignedTable)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same bytes in one buffered write.
void BM_SameBytesOneWrite(benchmark::State& state) {
  MillionRowTable& t = Table();
  QuietNotifier notifier;
  RealPacer pacer;
  Services s{&notifier, nullptr, nullptr, &pacer};
  std::string path = TempPath("table_ref.tbl");
  SaveAlignedTable(t.layout, path, '|', s);
  bench::TimeOneBufferedWrite(state, path);
}
BENCHMARK(BM_SameBytesOneWrite)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
