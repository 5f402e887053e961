// Memory reading over the real serial link on a pseudo-terminal against the
// instrument simulator. Paced at 38400 baud, a reading should spend its time
// only in the protocol's own pauses and on the wire: the benchmark computes
// that bound and reports the effective rate against it. Unpaced, it reports
// the time per page (the pauses and the host's own cost).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "common/services.h"
#include "instrument/command_exchange.h"
#include "instrument/memory_reader.h"
#include "link/com_link.h"
#include "sim/instrument_sim.h"
#include "sim/instrument_sim_pty.h"

namespace {

using namespace qv;

class QuietNotifier : public Notifier {
 public:
  int messages = 0;
  MsgAnswer Message(const MessageRequest&) override {
    ++messages;
    return MsgAnswer::Ok;
  }
  void Beep(BeepKind) override {}
};

// The fastest a reading of `pages` pages in `segments` segments can be at
// this byte time: the fixed pauses plus every byte the instrument must send
// before the host can go on (one wake-up answer, one echo, one acknowledge).
double BoundSeconds(int pages, int segments, double byteUs) {
  const double pausesMs = 2 * (kWakeUpPauseMs + kLineDrainMs)                        // the reading's two wake-ups
                          + segments * (kWakeUpPauseMs + kLineDrainMs + kLineDrainMs)  // page selection
                          + pages * kLineDrainMs;                                      // each page's drain
  const double wireBytes = 2 + segments * 3.0 + pages * (1 + 256 + 1);
  return pausesMs / 1000.0 + wireBytes * byteUs / 1e6;
}

void ReadMemory(benchmark::State& state, bool pace) {
  const int pages = static_cast<int>(state.range(0));
  sim::SimOptions options;
  options.pace = pace;
  sim::InstrumentSim simulator(sim::SampleImage(5, pages), options);
  sim::InstrumentSimPty server(simulator);
  if (!server.Start()) {
    state.SkipWithError(server.error().c_str());
    return;
  }
  auto link = std::make_shared<CComLink>();
  if (!link->Open(PortEntry(server.SlavePath(), "RS-232C")) || !link->Configure(38400, 0, 8, 0, 0) ||
      !link->SetReadTimeout(1000) || !link->SetControlLines(true)) {
    state.SkipWithError("cannot set up the serial link");
    return;
  }
  InstrumentContext context;
  context.link = link;
  context.identified = true;
  context.mutex = std::make_shared<std::timed_mutex>();
  RealPacer pacer;
  QuietNotifier notifier;
  const size_t length = static_cast<size_t>(pages) * 256;
  std::vector<uint8_t> image(length);
  const std::vector<uint8_t> expected = simulator.Image().memory;
  const int segments = static_cast<int>((length + kDataSegmentLength - 1) / kDataSegmentLength);

  for (auto _ : state) {
    ReaderMailbox mailbox;
    TPribMemReadTrd reader(context, &mailbox, notifier, pacer);
    const std::clock_t c0 = std::clock();
    const auto t0 = std::chrono::steady_clock::now();
    reader.Start(kDataReading, 7, DataSegments(0, length, image.data()), "bench");
    reader.WaitFor(600000);
    const auto t1 = std::chrono::steady_clock::now();
    const double seconds = std::chrono::duration<double>(t1 - t0).count();
    // CPU of the whole process (reader, link and simulator threads): waiting costs none.
    const double cpuMs = 1000.0 * static_cast<double>(std::clock() - c0) / CLOCKS_PER_SEC;
    state.counters["process_cpu_ms"] = cpuMs;
    state.SetIterationTime(seconds);
    if (reader.Result() != 0 || std::memcmp(image.data(), expected.data(), length) != 0) {
      state.SkipWithError("the reading failed or differs from the instrument's memory");
      return;
    }
    const double rate = length / seconds;
    if (pace) {
      const double bound = BoundSeconds(pages, segments, static_cast<double>(simulator.ByteTimeUs()));
      state.counters["rate_Bps"] = rate;
      state.counters["bound_Bps"] = length / bound;
      state.counters["ratio_pct"] = 100.0 * bound / seconds;
      std::printf("paced %d pages: %.3f s, %.1f B/s; bound %.3f s, %.1f B/s; %.2f %% of the bound; cpu %.0f ms\n",
                  pages, seconds, rate, bound, length / bound, 100.0 * bound / seconds, cpuMs);
    } else {
      state.counters["ms_per_page"] = 1000.0 * seconds / pages;
      std::printf("unpaced %d pages: %.3f s, %.3f ms per page (fixed pause %d ms)\n", pages, seconds,
                  1000.0 * seconds / pages, kLineDrainMs);
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(length));
}

void BM_ReadMemoryPaced(benchmark::State& state) { ReadMemory(state, true); }
void BM_ReadMemoryUnpaced(benchmark::State& state) { ReadMemory(state, false); }

BENCHMARK(BM_ReadMemoryPaced)->Arg(128)->Iterations(1)->Repetitions(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadMemoryUnpaced)->Arg(256)->Iterations(1)->Repetitions(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
