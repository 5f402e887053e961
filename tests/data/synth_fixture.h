#pragma once
// Helpers of the splitting and computation tests: synthesize a run, split it
// as the workstation does, compute it, and compare with what the synthesizer
// says a correct reading must give.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "data/channel_computation.h"
#include "data/channel_splitting.h"
#include "instrument/model_ids.h"
#include "settings/settings.h"
#include "sim/synth.h"
#include "support/scripted_services.h"

namespace qv::test {

inline RawChannelSet SplitSynthesized(const sim::SynthesizedRun& run, const SplitOptions& options = {},
                                      Services services = {}) {
  return SplitImage(run.model, run.charBuf.data(), run.statusBuf.data(), run.image.data(),
                    run.image.size(), options, services);
}

// Every fragment of every slot against the truth: one fragment per truth
// segment, its start within the segment's tolerance, its period the
// instrument's period in whole milliseconds, and the same sample bytes.
inline void ExpectSlotsMatchTruth(const RawChannelSet& set, const sim::SynthTruth& truth,
                                  const std::string& what) {
  EXPECT_EQ(set.referenceTimeMs, truth.referenceTimeMs) << what;
  for (int s = 0; s < kRawSlotCount; ++s) {
    const auto& segs = truth.slots[s];
    const TPriborChanel* ch = set.Slot(s);
    if (segs.empty()) {
      EXPECT_TRUE(!ch || !ch->HasFragments()) << what << " slot " << s << " has samples the run did not record";
      continue;
    }
    ASSERT_NE(ch, nullptr) << what << " slot " << s;
    ASSERT_EQ(ch->fragments.size(), segs.size()) << what << " slot " << s;
    for (size_t i = 0; i < segs.size(); ++i) {
      const auto& f = ch->fragments[i];
      const auto& g = segs[i];
      SCOPED_TRACE(what + " slot " + std::to_string(s) + " fragment " + std::to_string(i));
      EXPECT_NEAR(static_cast<double>(f.start), static_cast<double>(g.startMs),
                  static_cast<double>(g.startToleranceMs));
      EXPECT_EQ(f.period, static_cast<int32_t>(g.periodMs));
      EXPECT_EQ(f.sampleSize, g.sampleSize);
      ASSERT_EQ(f.Count(), g.Count());
      EXPECT_EQ(0, std::memcmp(f.Data(), g.samples.data(), g.samples.size()));
    }
  }
}

// The calculation run over a synthesized data set whose calibration file
// lies in `dir`.
struct Computed {
  CalculationResult result;
  std::shared_ptr<CTable> table;
  DisplayChannels channels;
};

inline Computed ComputeSynthesized(const sim::SynthesizedRun& run, const RawChannelSet& raw, const TempDir& dir,
                                   const CXQVLparams& params, ScriptedServices& services) {
  Computed c;
  CalculationSource src;
  src.model = run.model;
  src.charBuf = run.charBuf.data();
  src.statusBuf = run.statusBuf.data();
  src.calibrationDir = dir.path().string();
  c.result = RunCalculation(raw, src, params, c.table, c.channels, services.services());
  return c;
}

// Values of a displayable channel as one sequence (time, value).
struct SeriesPoint {
  int64_t t;
  double v;
};
inline std::vector<SeriesPoint> Points(const TChanel& ch) {
  std::vector<SeriesPoint> out;
  for (int32_t i = 0; i < ch.series.Count(); ++i) {
    const TYTFragment& f = ch.series[i];
    for (int32_t k = 0; k < f.Count(); ++k) out.push_back({f.TimeAt(k), f.ValueAt(k)});
  }
  return out;
}

}  // namespace qv::test
