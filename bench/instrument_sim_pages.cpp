// Cost of the instrument simulator behind its in-memory link: selecting a
// page and reading it (echo, 256 bytes, checksum) in virtual time, which is
// what a protocol test of a whole memory reading pays per page.
#include <benchmark/benchmark.h>

#include <atomic>

#include "instrument/protocol_constants.h"
#include "sim/instrument_sim.h"
#include "sim/instrument_sim_link.h"

namespace {

// Waits advance the clock at once.
class InstantPacer : public qv::Pacer {
 public:
  void Sleep(int ms) override { now_ += ms; }
  int64_t NowMs() override { return now_; }
  int64_t LocalTimeMs() override { return now_; }

 private:
  std::atomic<int64_t> now_{0};
};

void ReadPages(benchmark::State& state) {
  const bool pace = state.range(0) != 0;
  qv::sim::SimOptions options;
  options.pace = pace;
  qv::sim::InstrumentSim sim(qv::sim::SampleImage(5, 256), options);
  InstantPacer pacer;
  qv::sim::InstrumentSimLink link(sim, pacer);
  link.Open(qv::PortEntry("SIM1", ""));
  link.Configure(38400, 0, 8, 0, 0);
  link.SetReadTimeout(1000);
  uint8_t buf[300];
  int page = 0;
  for (auto _ : state) {
    const uint8_t select[3] = {qv::kCmdSelectPage, static_cast<uint8_t>(page), 0};
    size_t n = 0;
    link.Write(select, 1, &n);
    link.Read(buf, 1, &n);
    link.Write(select + 1, 2, &n);
    link.Read(buf, 1, &n);
    const uint8_t read = qv::kCmdReadPage;
    link.Write(&read, 1, &n);
    link.Read(buf, 258, &n);
    if (n != 258) state.SkipWithError("short page");
    benchmark::DoNotOptimize(buf);
    page = (page + 1) & 0xFF;
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["virtual_ms_per_page"] = static_cast<double>(pacer.NowMs()) / state.iterations();
}
BENCHMARK(ReadPages)->Arg(1)->Arg(0)->ArgName("paced");

}  // namespace

BENCHMARK_MAIN();
