// quorvel table, las and plot on the bundled sample run and its depth file:
// the files are those the core's writers make from the same inputs, byte for
// byte, and the pictures are real PNG and PDF files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>

#include "cli/cli_fixture_posix.h"
#include "data/channel_computation.h"
#include "export/las_export.h"
#include "export/table_files.h"
#include "export/table_layout.h"

namespace qv::test {
namespace {

const std::string kRun = "run-b3.b3d";
const std::string kLog = "run-b3.0.log";

class QuorvelOutputs : public CliTest {
 protected:
  // The order matters: the depth channels are added to a run that is already open and calculated.
  // The last assertion lets the tests dereference the depth channel without checking it again. The
  // session is new for each test, so changed parameters do not carry over.
  void SetUp() override {
    core = std::make_unique<CoreSession>(SampleFile("Cdata"));
    ASSERT_TRUE(core->Open(SampleFile(kRun)));
    ASSERT_TRUE(core->Calculate());
    core->AddDepth(SampleFile(kLog));
    ASSERT_TRUE(core->ws->channels[kPosDepth]);
  }
  // The run and its options without the subcommand, which each test puts in front.
  std::vector<std::string> Common() const {
    return {SampleFile(kRun), "--rez-dir", SampleFile("Cdata"), "--depth", SampleFile(kLog)};
  }
  std::unique_ptr<CoreSession> core;
};

TEST_F(QuorvelOutputs, TableIsTheTableWindowsFile) {
  struct Case {
    const char* name;
    bool old;
    int step;  // 0: automatic
    int64_t from, to;  // -1: the whole range
  } cases[] = {
      {"aligned.tbl", false, 0, -1, -1},
      {"old.lst", true, 0, -1, -1},
      {"stepped.tbl", false, 30, 600000, 4000000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"table"};
    for (const auto& a : Common()) args.push_back(a);
    if (c.old) args.push_back("--old");
    // A zero step leaves the option out, and the reference gets the same zero as minStep, so both
    // sides choose the step automatically.
    if (c.step) args.insert(args.end(), {"--step", std::to_string(c.step)});
    // A negative start leaves out both limits; the reference then takes the workstation's
    // timeStart and timeEnd instead.
    if (c.from >= 0) args.insert(args.end(), {"--from", std::to_string(c.from), "--to", std::to_string(c.to)});
    const std::string out = dir.file(c.name);
    args.insert(args.end(), {"-o", out});
    const ProcessResult r = Quorvel(args);
    ASSERT_EQ(r.exitCode, 0) << r.err;

    // A copy, so the step of one case does not reach the next through the session's parameters.
    TableProp prop = core->params.TableProp;
    prop.minStep = c.step;
    TTableLayout table;
    table.Build(core->Channels(), c.from >= 0 ? c.from : core->ws->timeStart, c.from >= 0 ? c.to : core->ws->timeEnd,
                prop, core->params.PropChan);
    const std::string ref = dir.file(std::string("ref-") + c.name);
    Services s = core->svc.services();
    ASSERT_EQ(c.old ? SaveOldFormatTable(table, ref, s) : SaveAlignedTable(table, ref, '|', s), TableSaveResult::Saved);
    const auto got = ReadFileBytes(out);
    // The size check keeps two empty or nearly empty files from passing as equal.
    EXPECT_GT(got.size(), 1000u);
    EXPECT_TRUE(got == ReadFileBytes(ref));
  }
}

// The file the export dialog writes for the same choices, into `path`.
void ReferenceLas(CoreSession& core, bool byDepth, int entry, bool marks, bool points, int64_t from, int64_t to,
                  const std::string& path) {
  CXQVLparams p = core.params;
  // One number carries both the axis and the list entry: depth entries are stored as they are,
  // time entries as -entry - 1. Time entry 5 becomes -6, and time entry 0 becomes -1, which keeps
  // it apart from depth entry 0.
  p.LasStep = byDepth ? entry : -entry - 1;
  p.LasMarks = marks;
  p.LasRecordPoints = points;
  LasSource source;
  // Positions without a channel and channels with a negative number are left out of the export.
  for (const TChanel* ch : core.Channels())
    if (ch && ch->number >= 0) source.channels.push_back(ch);
  source.intervalStart = from;
  source.intervalEnd = to;
  source.graphStartMs = core.ws->ReferenceTimeMs();
  // Reads the first fragment of the depth channel without a check, also for an export by time, so
  // the session must have had AddDepth called.
  source.depthOffset = core.ws->channels[kPosDepth]->series[0].start;
  TLasExportSetup setup;
  // Prepare fills the well, curves and parameters that the export calls below use, so it has to
  // run for both axes. Its result matters only by depth.
  const bool byDepthPossible = setup.Prepare(source, p, core.svc.notifier);
  if (byDepth) {
    ASSERT_TRUE(byDepthPossible);
  }
  Services s = core.svc.services();
  const LasResult done = byDepth ? ExportLasByDepth(path, setup.well, setup.curves, setup.params, s)
                                 : ExportLasByTime(path, setup.well, setup.curves, setup.params, s);
  // ASSERT macros return from the function they stand in, so this helper has to stay void, and a
  // failure here does not end the calling test.
  ASSERT_EQ(done, LasResult::Done);
}

TEST_F(QuorvelOutputs, LasIsTheExportDialogsFile) {
  // The descent: from where depth begins to the bottom of the run.
  const TChanel& depth = *core->ws->channels[kPosDepth];
  const int64_t depthStart = depth.series[0].start;
  const int64_t bottom = 3600000;  // the tool stands at 1500 m by then
  // The step in options and entry describe the same choice and have to change together: 0.1 m goes
  // with entry 2, 0.2 m with 3, 5 s with 1 and 60 s with 5. Likewise marks and points must match
  // the flags given to the tool.
  struct Case {
    const char* name;
    std::vector<std::string> options;
    bool byDepth;
    int entry;  // LasStep list entry
    bool marks, points;
    int64_t from, to;
  } cases[] = {
      {"depth.las", {"--by-depth", "0.1", "--marks"}, true, 2, true, false, depthStart, bottom},
      {"points.las", {"--by-depth", "0.2", "--recording-points"}, true, 3, false, true, depthStart, bottom},
      {"time.las", {"--by-time", "60", "--marks"}, false, 5, true, false, 0, core->ws->timeEnd},
      {"seconds.las", {"--by-time", "5"}, false, 1, false, false, 300000, 900000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"las"};
    for (const auto& a : Common()) args.push_back(a);
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.insert(args.end(), {"--from", std::to_string(c.from), "--to", std::to_string(c.to)});
    const std::string out = dir.file(c.name);
    args.insert(args.end(), {"-o", out});
    const ProcessResult r = Quorvel(args);
    ASSERT_EQ(r.exitCode, 0) << r.err;

    const std::string ref = dir.file(std::string("ref-") + c.name);
    ReferenceLas(*core, c.byDepth, c.entry, c.marks, c.points, c.from, c.to, ref);
    const auto got = ReadFileBytes(out);
    EXPECT_GT(got.size(), 2000u);
    EXPECT_TRUE(got == ReadFileBytes(ref));
  }
}

// The refusal has to name the common depth, point to --descent as a way out and leave no file
// behind.
TEST_F(QuorvelOutputs, LasByDepthOfARecordThatEndsWhereItStartsIsRefused) {
  // The bundled run starts and ends at the surface: by depth the whole record
  // would be one row at 0 m.
  const std::string out = dir.file("whole.las");
  std::vector<std::string> args = {"las"};
  for (const auto& a : Common()) args.push_back(a);
  args.insert(args.end(), {"--by-depth", "0.1", "-o", out});
  const ProcessResult r = Quorvel(args);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("одна и та же (0.00 м)"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("--descent"), std::string::npos) << r.err;
  EXPECT_FALSE(std::filesystem::exists(out));
}

TEST_F(QuorvelOutputs, LasDescentAndAscentAreChosenFromTheDepthRecord) {
  // The depth channel's first and last samples and the first and last times
  // of its deepest value.
  const TChanel& depth = *core->ws->channels[kPosDepth];
  // The starting values lose to the first sample: any time replaces the two extremes, and a depth
  // of 0 is already greater than -1.
  int64_t first = INT64_MAX, last = INT64_MIN, deepFirst = 0, deepLast = 0;
  double deepest = -1;
  for (int32_t f = 0; f < depth.series.ValidCount(); ++f)
    for (int32_t i = 0; i < depth.series[f].Count(); ++i) {
      const double d = depth.series[f].ValueAt(i);
      const int64_t t = depth.series[f].TimeAt(i);
      first = std::min(first, t);
      last = std::max(last, t);
      // The strict comparison keeps the first time of the greatest depth, the other one the last,
      // and both must run before deepest is updated. For depths 0, 1500, 1500, 0 at times 1 to 4,
      // deepFirst becomes 2 and deepLast 3.
      if (d > deepest) deepFirst = t;
      if (d >= deepest) deepLast = t;
      deepest = std::max(deepest, d);
    }
  ASSERT_NEAR(deepest, 1500.0, 0.01);
  // The descent ends at the first deepest sample and the ascent begins at the last one, so the
  // stay at the bottom belongs to neither. Each end lies 1 ms past its last sample. From 0 to 1500
  // m at 0.1 m there are 15001 rows; from 1499.9 m up to 0 there are 15000, with a negative step.
  struct Case {
    const char* option;
    int64_t from, to;
    const char* strt;
    const char* stop;
    const char* step;
  } cases[] = {
      {"--descent", first, deepFirst + 1, "0.000", "1500.000", "0.100"},
      {"--ascent", deepLast, last + 1, "1499.900", "0.000", "-0.100"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    // Adding 2 skips the dashes, so --descent writes descent.las.
    const std::string out = dir.file(std::string(c.option + 2) + ".las");
    std::vector<std::string> args = {"las"};
    for (const auto& a : Common()) args.push_back(a);
    args.insert(args.end(), {"--by-depth", "0.1", "--marks", c.option, "-o", out});
    const ProcessResult r = Quorvel(args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto bytes = ReadFileBytes(out);
    const std::string text(bytes.begin(), bytes.end());
    // Builds a header line up to the end of its value, which is right-aligned in 31 columns:
    // "0.000" gets 26 spaces before it. The subtraction is unsigned, so a value may not be longer
    // than 31 characters.
    auto line = [](const char* mnem, const char* value) {
      return std::string("  ") + mnem + ".M" + std::string(31 - std::strlen(value), ' ') + value;
    };
    EXPECT_NE(text.find(line("STRT", c.strt)), std::string::npos) << text.substr(0, 600);
    EXPECT_NE(text.find(line("STOP", c.stop)), std::string::npos);
    EXPECT_NE(text.find(line("STEP", c.step)), std::string::npos);
    // Some 15 000 rows of 0.1 m, the same file the dialog writes for that interval.
    EXPECT_GT(std::count(text.begin(), text.end(), '\n'), 14900);
    const std::string ref = dir.file(std::string("ref-") + (c.option + 2) + ".las");
    // Entry 2 is the 0.1 m step asked of the tool above, and the interval is the one found from
    // the samples, so equal bytes show that the tool chose the same leg.
    ReferenceLas(*core, true, 2, true, false, c.from, c.to, ref);
    EXPECT_TRUE(bytes == ReadFileBytes(ref));
  }

  // The legs need a depth record and choose the interval themselves.
  const struct {
    std::vector<std::string> args;
    int exitCode;
  } refusals[] = {
      {{"las", SampleFile(kRun), "--rez-dir", SampleFile("Cdata"), "--by-depth", "0.1", "--descent", "-o", dir.file("x.las")}, 1},
      {{"las", SampleFile(kRun), "--by-depth", "0.1", "--descent", "--ascent", "-o", dir.file("x.las")}, 2},
      {{"las", SampleFile(kRun), "--by-depth", "0.1", "--ascent", "--from", "0", "-o", dir.file("x.las")}, 2},
  };
  // A leg without a depth record is refused with 1; two legs together, or a leg with --from, are
  // contradictory options and give 2. The cases share one output name, which none of them may
  // create.
  for (const auto& c : refusals) {
    const ProcessResult r = Quorvel(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir.file("x.las")));
  }
}

#ifdef QUORVEL_CLI_HAS_PLOT
TEST_F(QuorvelOutputs, PlotWritesAPngAndAPdf) {
  struct Case {
    const char* name;
    bool vertical;
  } cases[] = {{"graph.png", false}, {"graph.pdf", false}, {"vertical.png", true}, {"vertical.pdf", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"plot"};
    for (const auto& a : Common()) args.push_back(a);
    if (c.vertical) args.push_back("--vertical");
    const std::string out = dir.file(c.name);
    args.insert(args.end(), {"-o", out});
    const ProcessResult r = Quorvel(args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto bytes = ReadFileBytes(out);
    ASSERT_GT(bytes.size(), 5000u);
    // Built from the byte range, so zero bytes inside the picture do not cut the text short for
    // the searches below.
    const std::string text(bytes.begin(), bytes.end());
    if (std::string(c.name).ends_with(".png")) {
      ASSERT_EQ(text.substr(0, 8), "\x89PNG\r\n\x1a\n");
      // IHDR: width and height, big-endian. Three tracks of the bundled run
      // (seven channels, the depth ones included) across or down the page.
      auto be32 = [&](size_t at) {
        // The bytes are widened to unsigned 32 bits before the shift; as plain int, a byte of 128
        // or more shifted by 24 would reach the sign bit.
        return (uint32_t(bytes[at]) << 24) | (uint32_t(bytes[at + 1]) << 16) | (uint32_t(bytes[at + 2]) << 8) | bytes[at + 3];
      };
      // The width follows the 8-byte signature, the 4-byte chunk length and the 4-byte chunk name,
      // so it starts at 16 and the height at 20. The size asserted above keeps these reads in
      // range.
      const uint32_t w = be32(16), h = be32(20);
      if (c.vertical)
        EXPECT_GT(w, h);
      else
        EXPECT_GT(h, 900u);
    } else {
      EXPECT_EQ(text.substr(0, 5), "%PDF-");
      // The end marker shows that the document was written through to its trailer and not only
      // begun.
      EXPECT_NE(text.find("%%EOF"), std::string::npos);
    }
  }
}
#endif

}  // namespace
}  // namespace qv::test
