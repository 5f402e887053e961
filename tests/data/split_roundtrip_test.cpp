// Round trip through the recording synthesizer: a simulated instrument records
// a run, the splitting and the calculation read it back, and what comes out
// must be what the instrument measured — the same codes at the same times in
// the same runs of samples, and pressures and temperatures within the
// calibration's resolution.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "data/synth_fixture.h"

namespace qv {
namespace {

using sim::RunDescription;
using sim::SynthInstruction;

SynthInstruction Wait(int64_t s) {
  SynthInstruction w;
  w.waiting = true;
  w.durationS = s;
  return w;
}

// Builds a measuring instruction for the third model. A pressureInterval above 0 is in whole
// seconds; 0 and negative values select fractions of a second, 0 being the 1/2 s case below and -2
// the 1/8 s one.
SynthInstruction Measure(int64_t s, uint16_t channels, int pressureInterval,
                         std::array<int, 4> intervals = {1, 1, 1, 1}, int noiseMode = 3) {
  SynthInstruction m;
  m.durationS = s;
  m.channelSet = channels;
  m.pressureIntervalS = pressureInterval;
  m.channelIntervalsS = intervals;
  m.noiseMode = noiseMode;
  return m;
}

// Builds a second-model instruction. The base period counts 64ths of a second, and the manometer
// is sampled once every `divider` base periods: 100 with divider 3 gives 300/64 = 4.6875 s, which
// is not a whole number of milliseconds.
SynthInstruction Cycles(int64_t s, int period64, int divider, uint8_t mask) {
  SynthInstruction m;
  m.durationS = s;
  m.basePeriod64 = period64;
  m.divider = divider;
  m.channels2 = mask;
  return m;
}

struct Case {
  const char* name;
  RunDescription run;
};

// Describes a third-model run with a fixed default seed, so a failing case can be repeated. The
// instrument number is derived from version and build, for example 753 for version 5 build 3;
// cases that share both also share the number.
RunDescription Third(int version, int build, int release, int block, std::vector<SynthInstruction> list,
                     std::vector<sim::SynthPause> pauses = {}, uint64_t seed = 7) {
  RunDescription r;
  r.model = ModelThird;
  r.seed = seed;
  r.instrumentNumber = 700 + version * 10 + build;
  r.third.formatVersion = version;
  r.third.firmwareBuild = build;
  r.third.firmwareRelease = release;
  r.third.blockSize = block;
  r.profile = sim::StandardProfile({{150, 400}, {400, 600}}, 1.5);
  r.instructions = std::move(list);
  r.pauses = std::move(pauses);
  return r;
}

// All three tests below walk this list, so a new case has to pass the plain split, the split
// without time and the computation. The last of these requires pressure and temperature channels,
// which is why each third-model channel set written here includes the manometer bit 0x0001.
std::vector<Case> Cases() {
  std::vector<Case> c;
  const uint16_t kLog = 0x0001 | 0x0002 | 0x2000 | 0x4000 | 0x8000;  // P, T, ЛМ, ГК, flowmeter
  const uint16_t kMeters = 0x0001 | 0x0004 | 0x0008 | 0x0010;         // P, СТИ, РИСТ, Влаг.
  c.push_back({"v0 build0 release0", Third(0, 0, 0, 256, {Wait(20), Measure(1800, 0x0003, 2, {10, 1, 1, 1})})});
  c.push_back({"v1 build1 release0 with a pause",
               Third(1, 1, 0, 256, {Measure(1500, kLog, 1, {5, 1, 1, 1})}, {{600, 45}})});
  c.push_back({"v2 build2 release3", Third(2, 2, 3, 256, {Wait(10), Measure(1200, kMeters, 3, {1, 6, 9, 12})})});
  c.push_back({"v3 release1 chain of addresses",
               Third(3, 1, 1, 512, {Measure(600, 0x0001, 1), Wait(60), Measure(900, kLog, 1, {10, 1, 1, 1})})});
  c.push_back({"v3 release2 first a wait", Third(3, 1, 2, 256, {Wait(30), Measure(900, 0x0003, 1, {3, 1, 1, 1})})});
  c.push_back({"v4 build2 collar max/min, 1 KiB pages, two pauses",
               Third(4, 2, 3, 1024, {Measure(2000, kLog, 1, {2, 1, 1, 1})}, {{500, 30}, {1300, 200}})});
  // Build 3 with a fractional interval packs its records: pressures stand alone, and a temperature
  // follows only in records that carry the voltage byte. The splitting has to pair them again.
  c.push_back({"v4 build3 packed fast manometer", Third(4, 3, 3, 256, {Measure(600, 0x0001, -1)})});
  c.push_back({"v5 build3 packed 1/2 s with a pause", Third(5, 3, 4, 512, {Measure(900, 0x0001, 0)}, {{300, 20}})});
  // The two sets overlap only in the manometer bit, so their union 0xE01F records eight channels
  // at once.
  c.push_back({"v5 build4 coded collar locator, stamps on every page",
               Third(5, 4, 3, 256, {Wait(15), Measure(1200, kLog | kMeters, 1, {4, 7, 8, 9})}, {{400, 60}})});
  c.push_back({"v6 build1 1/8 s manometer", Third(6, 1, 3, 512, {Measure(300, 0x0003, -2, {1, 1, 1, 1})})});
  c.push_back({"v7 build4 slow channels", Third(7, 4, 5, 256, {Measure(3000, 0x0003, 120, {100, 1, 1, 1})})});
  {
    // From version 5 on, noise mode 0 stores a noise sample only in records that also hold the
    // manometer, while mode 3 stores one in every record. Running both in sequence makes the
    // record layout change between instructions.
    RunDescription r = Third(5, 1, 3, 256, {Measure(900, 0x1001, 1, {1, 1, 1, 1}, 0), Measure(600, 0x1001, 1, {1, 1, 1, 1}, 3)});
    r.third.noiseTool = true;
    r.third.fastThermometer = false;
    c.push_back({"v5 noise meter with the manometer, then each second", r});
  }
  {
    // The same mode 0 as in the case above, but before version 5 it does not thin out the noise
    // samples.
    RunDescription r = Third(3, 1, 3, 256, {Measure(600, 0x1001, 1, {1, 1, 1, 1}, 0)});
    r.third.noiseTool = true;
    c.push_back({"v3 noise meter in every record", r});
  }
  {
    RunDescription r = Third(3, 1, 3, 256, {Measure(1200, kLog, 1, {10, 1, 1, 1}), Measure(600, 0x0001, 1)});
    // 1500 - 1200 leaves the second instruction 300 s into its 600 s, so its end must come from
    // the write position instead of a finished end address.
    r.readoutS = 1500;  // read out while the second instruction runs
    c.push_back({"v3 read out while measuring", r});
  }
  {
    RunDescription r = sim::StandardRun(ModelSecond, 3);
    c.push_back({"second model standard run", r});
  }
  {
    RunDescription r;
    r.model = ModelSecond;
    r.profile = sim::StandardProfile({{200, 300}}, 1.0);
    r.instructions = {Cycles(600, 100, 3, 0x0B), Wait(40), Cycles(300, 32, 1, 0x04)};
    // The first two instructions take 640 s, so readout falls 160 s into the third, which lasts
    // 300 s.
    r.readoutS = 800;
    c.push_back({"second model uneven periods, read out while measuring", r});
  }
  {
    RunDescription r = sim::StandardRun(ModelFirst, 4);
    c.push_back({"first model numbered from 1000", r});
  }
  {
    RunDescription r = sim::StandardRun(ModelFirst, 5);
    // A number below 1000 selects the smaller memory layout of 8190 samples, so this case and the
    // one before it cover both layouts.
    r.instrumentNumber = 321;
    r.firstModelIntervalS = 60;
    c.push_back({"first model with its calibration stored", r});
  }
  {
    RunDescription r = sim::StandardRun(ModelThird, 9);
    r.fourColumnCalibration = true;
    c.push_back({"third model standard run, four-column calibration", r});
  }
  return c;
}

TEST(SplitRoundTrip, SplittingRecoversWhatTheInstrumentRecorded) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    const sim::SynthesizedRun run = sim::Synthesize(c.run);
    ASSERT_FALSE(run.image.empty());
    const RawChannelSet set = test::SplitSynthesized(run);
    test::ExpectSlotsMatchTruth(set, run.truth, c.name);
  }
}

// Builds the expected result from the truth instead of reading it from the split: segments cut
// apart by pauses are merged per instruction, and each instruction starts where the longest
// channel of the previous one ended.
TEST(SplitRoundTrip, NoTimeJoinsEachInstructionIntoOneFragmentWithoutGaps) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    const sim::SynthesizedRun run = sim::Synthesize(c.run);
    SplitOptions noTime;
    noTime.noTime = true;
    const RawChannelSet set = test::SplitSynthesized(run, noTime);
    if (c.run.model != ModelThird) {  // the older models have no stamps to ignore
      test::ExpectSlotsMatchTruth(set, run.truth, c.name);
      continue;
    }
    // Per instruction: the samples of all its segments, and the running time
    // it takes (its longest count × period over the slots).
    std::map<int, int64_t> span;
    // The counts of a slot must be complete before they are multiplied, hence two passes over its
    // segments. Segments of 600 and 900 samples at 1000 ms give a span of 1500000 ms, and the
    // longest slot decides.
    for (int s = 0; s < kRawSlotCount; ++s) {
      std::map<int, int64_t> count;
      for (const auto& g : run.truth.slots[s]) count[g.instruction] += g.Count();
      for (const auto& g : run.truth.slots[s])
        span[g.instruction] = std::max(span[g.instruction], count[g.instruction] * static_cast<int64_t>(g.periodMs));
    }
    std::map<int, int64_t> start;
    int64_t running = 0;
    // The map iterates in instruction order. A wait has no segments and therefore no span, so
    // after 600000 ms of measuring and a 60 s wait the next instruction starts at 600000, not
    // 660000.
    for (const auto& [instruction, length] : span) {
      start[instruction] = running;
      running += length;
    }
    for (int s = 0; s < kRawSlotCount; ++s) {
      std::vector<std::pair<int, std::vector<uint8_t>>> joined;
      for (const auto& g : run.truth.slots[s]) {
        // Only the last entry is compared, which relies on the segments of one instruction being
        // adjacent within a slot.
        if (joined.empty() || joined.back().first != g.instruction) joined.push_back({g.instruction, {}});
        joined.back().second.insert(joined.back().second.end(), g.samples.begin(), g.samples.end());
      }
      const TPriborChanel* ch = set.Slot(s);
      // The slot may be null when nothing was recorded for it, so it is passed over before the
      // pointer is checked.
      if (joined.empty()) continue;
      ASSERT_NE(ch, nullptr);
      ASSERT_EQ(ch->fragments.size(), joined.size()) << "slot " << s;
      for (size_t i = 0; i < joined.size(); ++i) {
        const auto& f = ch->fragments[i];
        EXPECT_EQ(f.start, start[joined[i].first]) << "slot " << s;
        // Must stay a fatal check ahead of the memcmp, which would otherwise read past the shorter
        // buffer when the sizes differ.
        ASSERT_EQ(static_cast<size_t>(f.Count()) * f.sampleSize, joined[i].second.size());
        EXPECT_EQ(0, std::memcmp(f.Data(), joined[i].second.data(), joined[i].second.size()));
      }
    }
  }
}

TEST(SplitRoundTrip, ComputationRecoversPressureAndTemperature) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    const std::string file = dir.file(std::string("run") + ".dat");
    const sim::SynthesizedRun run = sim::SynthesizeRun(c.run, c.run.model, file, dir.path().string());
    CXQVLparams params;
    // The same params object goes to the splitting and the computation, so both work under one
    // group of settings.
    const RawChannelSet set = test::SplitSynthesized(run, SplitOptions::FromSettings(params));
    test::ScriptedServices services;
    test::Computed out = test::ComputeSynthesized(run, set, dir, params, services);
    // On failure the first notifier text is shown as the reason; the empty() test keeps front()
    // from being called on an empty list.
    ASSERT_TRUE(out.result.ok) << (services.notifier.texts().empty() ? "" : services.notifier.texts().front());
    EXPECT_TRUE(services.notifier.texts().empty());
    ASSERT_NE(out.channels[0], nullptr);
    ASSERT_NE(out.channels[1], nullptr);
    EXPECT_EQ(out.channels[0]->caption, "P,МПа");
    EXPECT_EQ(out.channels[1]->caption, "T ман.,°C");

    // The truth, sample by sample, in recording order.
    std::vector<test::SeriesPoint> p, t;
    for (const auto& seg : run.truth.slots[0])
      for (size_t i = 0; i < seg.pressure.size(); ++i) {
        // The time is a placeholder, since only the values are compared further down.
        p.push_back({0, seg.pressure[i]});
        t.push_back({0, seg.temperature[i]});
      }
    const auto gotP = test::Points(*out.channels[0]);
    const auto gotT = test::Points(*out.channels[1]);
    // Equal lengths are required before the loop indexes both lists with the same i.
    ASSERT_EQ(gotP.size(), p.size());
    ASSERT_EQ(gotT.size(), t.size());
    const double tolP = run.calibration.PressureTolerance(), tolT = run.calibration.TemperatureTolerance();
    double worstP = 0, worstT = 0;
    for (size_t i = 0; i < p.size(); ++i) {
      // Only the largest deviation is kept, so a bad calibration reports one failure per case and
      // not one per sample.
      worstP = std::max(worstP, std::fabs(gotP[i].v - p[i].v));
      worstT = std::max(worstT, std::fabs(gotT[i].v - t[i].v));
    }
    EXPECT_LE(worstP, tolP);
    EXPECT_LE(worstT, tolT);
    // The time range reaches the last sample of any channel.
    int64_t end = 0;
    for (const auto& slot : set.slots)
      if (slot)
        for (const auto& f : slot->fragments) end = std::max(end, f.End());
    // The expected end comes from the split fragments of every slot, because a slow channel's last
    // period can reach beyond the manometer's.
    EXPECT_EQ(out.result.timeEnd, end);
  }
}

}  // namespace
}  // namespace qv
