// The plan check, which the instruction list dialog runs again on every
// change of the list: a list that fills the whole memory at 1 s, and one of
// fast-gauge records at 1/64 s until memory is full.
#include <benchmark/benchmark.h>

#include "instrument/instructions.h"
#include "instrument/plan_check.h"

namespace qv {
namespace {

InstrumentId Instrument(int memoryMode) {
  InstrumentId id;
  id.present = true;
  id.number = 1234;
  id.version = 5;
  id.channels = 0x0003;
  id.extended = true;
  id.extVersion = 3;
  id.firmwareBuild = 4;
  id.firmwareRelease = 3;
  id.instructionSlots = 14;
  id.blockSize = 256;
  id.blockCount = 4094;
  id.memoryMode = static_cast<uint8_t>(memoryMode);
  id.ext43 = 5;
  return id;
}

std::vector<InstructionRecord> List(int gauge, const InstrumentId& id) {
  const std::array<int, 4> intervals{1, 1, 1, 1};
  std::vector<InstructionRecord> list;
  list.push_back(BuildInstruction(" Измерение  в течение заданного времени", 3600, 1, intervals, 0, 0x0003, id).record);
  list.push_back(BuildInstruction(" Ожидание  в течение заданного времени", 7200, 1, intervals, 0, 1, id).record);
  list.push_back(BuildInstruction(" Измерение  до заполнения памяти", 1, gauge, intervals, 0, 0x0003, id).record);
  return list;
}

void BM_PlanUntilMemoryFull(benchmark::State& state) {
  const InstrumentId id = Instrument(state.range(0) <= 0 ? 1 : 0);
  const std::vector<InstructionRecord> list = List(static_cast<int>(state.range(0)), id);
  int64_t pages = 0;
  for (auto _ : state) {
    const PlanCheck c = CheckPlan(list, id);
    pages = c.totalPages;
    benchmark::DoNotOptimize(pages);
  }
  state.counters["pages"] = static_cast<double>(pages);
}
// 1 s, and 1/64 s (interval argument 1 - 6).
BENCHMARK(BM_PlanUntilMemoryFull)->Arg(1)->Arg(-5)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qv

BENCHMARK_MAIN();
