// The recording synthesizer itself: deterministic output, data files that
// open like the instrument's, calibration files that the calibration table
// reads back to the synthesizer's values, and the runs it refuses.
#include "sim/synth.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

#include "common/binary.h"
#include "calibration/calibration_table.h"
#include "data/channel_computation.h"
#include "data/channel_splitting.h"
#include "data/data_set.h"
#include "support/scripted_services.h"

namespace qv {
namespace {

using sim::RunDescription;

// Two runs from seed 5 must agree in the whole file and in the calibration text. For seed 6 only
// the memory image is required to differ, so a calibration that happens to match would not fail
// the test.
TEST(Synthesizer, SameSeedSameBytesOtherSeedOtherBytes) {
  for (InstrumentModel m : {ModelThird, ModelSecond, ModelFirst}) {
    const auto a = sim::Synthesize(sim::StandardRun(m, 5));
    const auto b = sim::Synthesize(sim::StandardRun(m, 5));
    const auto c = sim::Synthesize(sim::StandardRun(m, 6));
    EXPECT_EQ(a.FileBytes(), b.FileBytes());
    EXPECT_EQ(a.calibration.FileText(), b.calibration.FileText());
    EXPECT_NE(a.image, c.image);
  }
}

// Each run is written to disk, opened through DataSet and split, then split again straight from
// the synthesizer's buffers. The two results must agree slot by slot and fragment by fragment,
// which ties the file layout to the in-memory one.
TEST(Synthesizer, WrittenFilesOpenAsDataFilesAndSplitAsInMemory) {
  struct Case {
    RunDescription run;
    size_t header;
  };
  std::vector<Case> cases;
  // The firmware build and release change together with the format version, because the
  // synthesizer refuses mismatched combinations: the refusal test below shows it rejecting release
  // 0 in version 3. Version 3 also has the longer header, 1328 bytes against 1072.
  for (int version : {0, 3}) {
    RunDescription r = sim::StandardRun(ModelThird, 3);
    r.third.formatVersion = version;
    r.third.firmwareBuild = version == 0 ? 0 : 1;
    r.third.firmwareRelease = version == 0 ? 0 : 3;
    r.instructions[1].channelSet = 0x0003;
    cases.push_back({r, version == 0 ? 1072u : 1328u});
  }
  cases.push_back({sim::StandardRun(ModelSecond, 3), 1072});
  cases.push_back({sim::StandardRun(ModelFirst, 3), 560});
  for (const Case& c : cases) {
    test::TempDir dir;
    // The file name needs the run's extension before anything is written, so the run is first
    // synthesized in memory just to ask for it.
    const sim::SynthesizedRun probe = sim::Synthesize(c.run);
    const std::string path = dir.file(std::string("run") + probe.Extension());
    const sim::SynthesizedRun run = sim::SynthesizeRun(c.run, c.run.model, path, dir.file("rez"));
    SCOPED_TRACE(path);
    // The file is the header followed directly by the image, with nothing after it; a version 0
    // file is exactly 1072 bytes longer than its image.
    EXPECT_EQ(std::filesystem::file_size(path), c.header + run.image.size());
    EXPECT_TRUE(std::filesystem::exists(dir.file("rez") + "/" + run.calibrationFileName));

    test::ScriptedServices services;
    Services s = services.services();
    DataSet ds;
    RawChannelSet fromFile;
    DataSetHooks hooks;
    // The split happens inside OpenDataFile, through this hook, and its result leaves by
    // reference. fromFile therefore has to be declared outside the lambda and is filled only once
    // the open has reached the hook.
    hooks.split = [&](DataSet& d) {
      fromFile = SplitImage(d.CurrentModel, d.CharBuf.data(), d.StatusBuf.data(), d.MemImage, d.MemLength, {}, s);
    };
    ASSERT_TRUE(ds.OpenDataFile(path, s, hooks)) << (services.notifier.texts().empty() ? "" : services.notifier.texts()[0]);
    EXPECT_EQ(ds.CurrentModel, c.run.model);
    EXPECT_EQ(ds.HeaderLength(), c.header);
    const RawChannelSet inMemory = SplitImage(c.run.model, run.charBuf.data(), run.statusBuf.data(),
                                              run.image.data(), run.image.size(), {}, {});
    // Without this check two empty sets would compare equal and the loop below would prove
    // nothing.
    ASSERT_TRUE(inMemory.AnyFragments());
    for (int slot = 0; slot < kRawSlotCount; ++slot) {
      const TPriborChanel* a = fromFile.Slot(slot);
      const TPriborChanel* b = inMemory.Slot(slot);
      // A slot must be present in both sets or absent from both, so testing only a for null is
      // enough afterwards.
      ASSERT_EQ(a == nullptr, b == nullptr);
      if (!a) continue;
      ASSERT_EQ(a->fragments.size(), b->fragments.size()) << slot;
      for (size_t i = 0; i < a->fragments.size(); ++i) {
        EXPECT_EQ(a->fragments[i].start, b->fragments[i].start);
        ASSERT_EQ(a->fragments[i].Count(), b->fragments[i].Count());
        // memcmp counts bytes, hence the sample count times the sample size. The counts were
        // asserted equal just before, which keeps the comparison within both fragments.
        EXPECT_EQ(0, std::memcmp(a->fragments[i].Data(), b->fragments[i].Data(),
                                 static_cast<size_t>(a->fragments[i].Count()) * a->fragments[i].sampleSize));
      }
    }
  }
}

TEST(Synthesizer, CalibrationTablesReadTheSynthesizedCalibration) {
  struct Case {
    InstrumentModel model;
    uint32_t number;
    bool four;
    int variant;
  } cases[] = {{ModelThird, 1201, false, calib::kFileFastThermometer},
               {ModelThird, 1202, true, calib::kFile},
               {ModelFirst, 1500, false, calib::kFirstModelFile},
               {ModelFirst, 1501, true, calib::kFirstModelFile},
               {ModelFirst, 300, false, calib::kStored}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    test::TempDir dir;
    const sim::SynthCalibration cal = sim::MakeCalibration(c.model, c.number, c.four, 9);
    EXPECT_EQ(cal.stored, c.variant == calib::kStored);
    // For the file variants the area stays zeroed and the values come from the file written below;
    // only the stored variant fills it from the synthesizer.
    std::vector<uint8_t> area(512, 0);
    if (cal.stored) {
      area = cal.StoredArea();
    } else {
      const std::string text = cal.FileText();
      // The file goes where CTable itself looks for this instrument number, and it must exist
      // before the table is constructed from the same directory.
      test::WriteFileBytes(CTable::FilePath(dir.path().string(), c.number),
                           std::vector<uint8_t>(text.begin(), text.end()));
    }
    const CTable table(c.number, c.variant, area, dir.path().string());
    EXPECT_EQ(table.FiveColumn(), !c.four);
    // Pressures and temperatures over the tool's range come back through the codes.
    for (double p : {0.5, 7.0, 19.9, 38.0})
      for (double t : {-5.0, 20.0, 85.0, 120.0}) {
        // The expected values are computed back from the codes, not taken from p and t, so the
        // 0.002 limit measures the table alone. The comparisons with p and t use the synthesizer's
        // own tolerances, which cover the trip through the codes.
        const auto codes = cal.Codes(p, t);
        const auto expect = cal.Values(codes[0], codes[1]);
        const PressureTemperature got = table.Convert(codes[0], codes[1]);
        EXPECT_NEAR(got.p, expect[0], 0.002) << p << " " << t;
        EXPECT_NEAR(got.t, expect[1], 0.002) << p << " " << t;
        EXPECT_NEAR(got.p, p, cal.PressureTolerance());
        EXPECT_NEAR(got.t, t, cal.TemperatureTolerance());
      }
    if (c.variant == calib::kFileFastThermometer) {
      EXPECT_NEAR(table.FastThermometer(cal.FastCode(42.0)), 42.0, cal.fastA);
      EXPECT_NEAR(table.Rist()(100), 100 * cal.ristK + cal.ristB, 1e-9);
      EXPECT_EQ(table.SupplyVoltage(128), 502);
    }
  }
}

TEST(Synthesizer, ImagesFromAFewPagesToWholeMemories) {
  RunDescription r = sim::StandardRun(ModelThird, 1);
  sim::SynthInstruction shortLog;
  shortLog.durationS = 20;
  r.instructions = {shortLog};
  r.pauses.clear();
  EXPECT_EQ(sim::Synthesize(r).image.size(), 256u);
  // The same 20 s log is now placed in a 67,108,864-byte image. The splitter must still find just
  // 20 samples, one per second, and take nothing from the erased remainder.
  r.imageBytes = 64LL << 20;
  const auto big = sim::Synthesize(r);
  ASSERT_EQ(big.image.size(), static_cast<size_t>(64) << 20);
  EXPECT_EQ(big.image.back(), 0xFF);  // erased memory
  const RawChannelSet set = SplitImage(ModelThird, big.charBuf.data(), big.statusBuf.data(), big.image.data(),
                                       big.image.size(), {}, {});
  EXPECT_EQ(set.Slot(kSlotManometer)->SampleCount(), 20);
}

TEST(Synthesizer, RefusesRunsTheInstrumentCannotCarryOut) {
  // Each call starts from a fresh standard run, which synthesizes without error elsewhere in these
  // tests, so the refusal comes from the change made in that row.
  auto third = [](auto change) {
    RunDescription r = sim::StandardRun(ModelThird, 1);
    change(r);
    return r;
  };
  const struct {
    const char* what;
    RunDescription run;
  } cases[] = {
      {"format version 8", third([](RunDescription& r) { r.third.formatVersion = 8; })},
      {"block size", third([](RunDescription& r) { r.third.blockSize = 300; })},
      {"build 0 with stamps", third([](RunDescription& r) { r.third.firmwareBuild = 0; })},
      {"32-byte records in version 3", third([](RunDescription& r) { r.third.firmwareRelease = 0; })},
      {"release 2 before version 3", third([](RunDescription& r) {
         r.third.formatVersion = 2;
         r.third.firmwareRelease = 2;
       })},
      {"too many instructions", third([](RunDescription& r) { r.instructions.resize(15, r.instructions[1]); })},
      {"a noise meter on a plain tool", third([](RunDescription& r) { r.instructions[1].channelSet |= 0x1000; })},
      {"ГК with a half-second manometer", third([](RunDescription& r) { r.instructions[1].pressureIntervalS = 0; })},
      {"second model divider 0", [] {
         // The helper above builds only third-model runs, so rows for the other models use a
         // lambda called on the spot.
         RunDescription r = sim::StandardRun(ModelSecond, 1);
         r.instructions[1].divider = 0;
         return r;
       }()},
      {"first model five digits", [] {
         RunDescription r = sim::StandardRun(ModelFirst, 1);
         r.instrumentNumber = 12345;
         return r;
       }()},
  };
  for (const auto& c : cases) EXPECT_THROW(sim::Synthesize(c.run), std::invalid_argument) << c.what;
}

TEST(Synthesizer, SampleDataOpensAndComputes) {
  test::TempDir dir;
  const auto files = sim::WriteSampleData(dir.file("Bank"), dir.file("Cdata"));
  // Guards the loop below, which would pass without checking anything if no files were written.
  ASSERT_GE(files.size(), 6u);
  CXQVLparams params;
  for (const std::string& path : files) {
    SCOPED_TRACE(path);
    test::ScriptedServices services;
    Services s = services.services();
    DataSet ds;
    RawChannelSet raw;
    DataSetHooks hooks;
    hooks.split = [&](DataSet& d) {
      raw = SplitImage(d.CurrentModel, d.CharBuf.data(), d.StatusBuf.data(), d.MemImage, d.MemLength,
                       SplitOptions::FromSettings(params), s);
    };
    ASSERT_TRUE(ds.OpenDataFile(path, s, hooks));
    // The source points into the data set's own buffers, so it is built after the open and used
    // while ds is alive.
    CalculationSource src{ds.CurrentModel, ds.CharBuf.data(), ds.StatusBuf.data(), dir.file("Cdata")};
    std::shared_ptr<CTable> table;
    DisplayChannels channels;
    EXPECT_TRUE(RunCalculation(raw, src, params, table, channels, s).ok);
    // The message is evaluated only when the expectation fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(services.notifier.texts().empty()) << services.notifier.texts().front();
    ASSERT_NE(channels[0], nullptr);
    EXPECT_GT(channels[0]->series.Count(), 0);
  }
}

TEST(SynthesizerSlow, FullMemoryLeavesTheInstructionRunningAtTheWritePointer) {
  // Long enough to run past the last page that 16-bit page numbers reach.
  RunDescription r = sim::StandardRun(ModelThird, 1);
  sim::SynthInstruction log;
  // Thirty days at one record a second is 2,592,000 records. At 145 whole records per 1 KiB page
  // that needs about 17,876 pages, or 18.3 million bytes, for the first instruction alone.
  log.durationS = 86400LL * 30;
  log.channelSet = 0x0003;
  log.channelIntervalsS = {1, 1, 1, 1};
  // A second, identical instruction makes the last check meaningful: the status byte could have
  // moved on to it, but must still name the first.
  r.instructions = {log, log};
  r.pauses.clear();
  r.third.blockSize = 1024;
  // Nothing here reads the truth, so it is not kept for these millions of records.
  r.keepTruth = false;
  const auto run = sim::Synthesize(r);
  EXPECT_GT(run.image.size(), 16000000u);
  const RawChannelSet set = SplitImage(ModelThird, run.charBuf.data(), run.statusBuf.data(), run.image.data(),
                                       run.image.size(), {}, {});
  const TPriborChanel* man = set.Slot(kSlotManometer);
  // One unbroken fragment is expected, since a single instruction fills the memory. In the
  // estimate below 1018 / 7 is integer division, giving 145; the margin of 2000 samples is about
  // 14 pages.
  ASSERT_EQ(man->fragments.size(), 1u);
  // 7 bytes a second (flag, pressure, temperature, thermometer) of 1018 per 1 KiB page.
  EXPECT_NEAR(static_cast<double>(man->SampleCount()), run.image.size() / 1024.0 * (1018 / 7), 2000);
  EXPECT_EQ(run.statusBuf[512 + 4], 0);  // still the first instruction
}

}  // namespace
}  // namespace qv
