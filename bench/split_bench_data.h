#pragma once
// The synthesized runs the splitting and computation benchmarks work on.
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/services.h"
#include "sim/synth.h"

namespace qv::bench {

// A third-model run that fills 16 MB of 1 KiB pages: the manometer each
// second with the fast thermometer, ГК, flowmeter and collar locator, over a
// fortnight of stops.
inline sim::RunDescription SixteenMegabyteRun() {
  sim::RunDescription r;
  r.model = ModelThird;
  r.seed = 11;
  r.instrumentNumber = 1601;
  r.third.formatVersion = 3;
  r.third.firmwareBuild = 1;
  r.third.firmwareRelease = 3;
  r.third.blockSize = 1024;
  r.profile = sim::StandardProfile({{500, 86400 * 4.0}, {1200, 86400 * 5.0}, {2500, 86400 * 6.0}}, 0.5);
  sim::SynthInstruction log;
  log.durationS = 86400LL * 40;  // until the memory is full
  log.channelSet = 0x0001 | 0x0002 | 0x2000 | 0x4000 | 0x8000;
  log.pressureIntervalS = 1;
  log.channelIntervalsS = {1, 1, 1, 1};
  r.instructions = {log};
  r.keepTruth = false;
  return r;
}

inline const sim::SynthesizedRun& SixteenMegabytes() {
  static const sim::SynthesizedRun run = sim::Synthesize(SixteenMegabyteRun());
  return run;
}

// A directory of this process for files the benchmarks write.
inline const std::filesystem::path& BenchDir() {
  static const std::filesystem::path dir = [] {
    auto d = std::filesystem::temp_directory_path() / ("quorvel_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(d);
    return d;
  }();
  return dir;
}

// Status sink and pacer that do nothing but count and time: the longest gap
// between two reports of progress, in milliseconds.
class GapMeter : public StatusSink, public Pacer {
 public:
  void Status(int, const std::string&) override { Mark(); }
  void Sleep(int) override {}
  int64_t NowMs() override { return 0; }
  int64_t LocalTimeMs() override { return 0; }
  void Pump() override { ++pumps; }

  void Start() {
    last_ = Clock::now();
    maxGapMs = 0;
    reports = 0;
  }
  void Mark() {
    const auto now = Clock::now();
    maxGapMs = std::max(maxGapMs, std::chrono::duration<double, std::milli>(now - last_).count());
    last_ = now;
    ++reports;
  }
  Services services() { return Services{nullptr, nullptr, this, this}; }

  double maxGapMs = 0;
  int64_t reports = 0;
  int64_t pumps = 0;

 private:
  using Clock = std::chrono::steady_clock;
  Clock::time_point last_ = Clock::now();
};

}  // namespace qv::bench
