// The depth operations of the graph without a window: the shift and the
// generated line as common options, and `quorvel depth stretch`.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli/cli_fixture_posix.h"
#include "common/filetime.h"
#include "depth/depth_channels.h"
#include "depth/depth_log.h"

namespace qv::test {
namespace {

// One parsed row: time holds the CSV's time_ms column in milliseconds, value its last column.
struct Row {
  int64_t time;
  double value;
};

// The samples of one displayable position in a `quorvel samples` CSV.
std::vector<Row> Samples(const std::string& csv, int position) {
  std::vector<Row> rows;
  std::ifstream in(csv);
  std::string line;
  // The comma belongs to the prefix: with "1" alone, position 1 would also collect the rows of 13,
  // 14 and 15. The heading line starts with letters and fails the same test.
  const std::string prefix = std::to_string(position) + ",";
  while (std::getline(in, line)) {
    if (line.rfind(prefix, 0) != 0) continue;
    // position,name,fragment,time_ms,value
    const size_t v = line.rfind(','), t = line.rfind(',', v - 1);
    // Both commas were found from the right, so a comma inside the name could not displace these
    // two fields. In a row ending ",100000,2.5" the text between t and v gives 100000 and the text
    // after v gives 2.5. A field that is no number makes stoll or stod throw, which fails the
    // test.
    rows.push_back({std::stoll(line.substr(t + 1, v - t - 1)), std::stod(line.substr(v + 1))});
  }
  return rows;
}

class QuorvelDepth : public CliTest {
 protected:
  // Only builds the argument list and starts nothing; the result goes to Quorvel(). The extra
  // options follow the fixed ones, so a test can add a depth file, a shift or an output path.
  std::vector<std::string> Run(std::vector<std::string> extra) {
    std::vector<std::string> args = {"samples", SampleFile("run-b3.b3d"), "--rez-dir", SampleFile("Cdata")};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  }
  std::string Log() const { return SampleFile("run-b3.0.log"); }
};

TEST_F(QuorvelDepth, TheShiftMovesDepthMarksAndSpeedBySeconds) {
  const std::string plain = dir.file("plain.csv"), shifted = dir.file("shifted.csv");
  ASSERT_EQ(Quorvel(Run({"--depth", Log(), "-o", plain})).exitCode, 0);
  const ProcessResult r = Quorvel(Run({"--depth", Log(), "--depth-shift", "-90", "-o", shifted}));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  for (int pos : {13, 14, 15}) {
    const auto a = Samples(plain, pos), b = Samples(shifted, pos);
    ASSERT_FALSE(a.empty()) << pos;
    ASSERT_EQ(a.size(), b.size()) << pos;
    // The option is in seconds and the CSV in milliseconds, so -90 must appear as -90000.
    EXPECT_EQ(b.front().time, a.front().time - 90000) << pos;
    // The shift changes times only: the last sample keeps its value, just as the sample count
    // above stays equal.
    EXPECT_EQ(b.back().value, a.back().value) << pos;
  }
  // Channels 13, 14 and 15 start together at the depth reference + the shift.
  EXPECT_EQ(Samples(shifted, 13).front().time, Samples(shifted, 14).front().time);
  EXPECT_EQ(Samples(shifted, 15).front().time, Samples(shifted, 14).front().time);
  EXPECT_EQ(Samples(shifted, 0).front().time, Samples(plain, 0).front().time) << "the instrument's channels stay";
}

TEST_F(QuorvelDepth, TheGeneratedLineReplacesDepthAndMarksAndLeavesNoSpeed) {
  const std::string csv = dir.file("line.csv");
  const ProcessResult r = Quorvel(Run({"--depth", Log(), "--depth-line", "100=0,1100=1000@1", "-o", csv}));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const auto depth = Samples(csv, 14);
  // From 100 s to 1100 s at a 1 s step there are 1000 steps, hence 1001 samples including both
  // ends; the expected 1005 holds four more past the second point.
  ASSERT_EQ(depth.size(), 1005u);
  EXPECT_EQ(depth.front().time, 100000);
  EXPECT_EQ(depth[1].time - depth[0].time, 1000);
  // Index 1000 is 1000 steps of 1 s after 100 s, which is the second given point, 1100 s at 1000
  // m. The samples behind it go on deeper.
  EXPECT_DOUBLE_EQ(depth[1000].value, 1000);
  EXPECT_GT(depth.back().value, 1000);
  EXPECT_TRUE(Samples(csv, 13).empty());
  EXPECT_TRUE(Samples(csv, 15).empty());

  // The default step is a quarter of a second, and a shift moves the line.
  ASSERT_EQ(Quorvel(Run({"--depth-line", "0=0,10=5", "--depth-shift", "30", "-o", csv})).exitCode, 0);
  const auto quarter = Samples(csv, 14);
  // The same count at the default step: 10 s / 0.25 s = 40 steps, 41 samples with both ends, and
  // again four beyond the second point. No depth file is given here, so the line does not need
  // one.
  ASSERT_EQ(quarter.size(), 45u);
  EXPECT_EQ(quarter[1].time - quarter[0].time, 250);
  EXPECT_EQ(quarter.front().time, 30000);
}

// Exit code 2 stands for an option whose form or step is not accepted, 1 for a well-formed line
// that the generation refuses. In the last case 864000000 s at the default 0.25 s would take
// 3456000000 steps.
TEST_F(QuorvelDepth, WrongValuesOfTheDepthOptions) {
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    const char* message;
  } cases[] = {
      {{"--depth-shift", "1.5"}, 2, "--depth-shift"},
      {{"--depth-line", "0=0"}, 2, "T1=D1,T2=D2[@STEP]"},
      {{"--depth-line", "0=0,10=5@2"}, 2, "0.25, 1, 5 или 30"},
      {{"--depth-line", "0=x,10=5"}, 1, "В поле Точка1.глубина неправильное число"},
      {{"--depth-line", "0=0,864000000=5"}, 1, kGenerationTooLarge},
  };
  for (const Case& c : cases) {
    std::vector<std::string> extra = c.args;
    extra.push_back("-o");
    extra.push_back(dir.file("x.csv"));
    const ProcessResult r = Quorvel(Run(extra));
    // args[1] is the option's value, which tells the cases apart in a failure message.
    EXPECT_EQ(r.exitCode, c.exitCode) << c.args[1];
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args[1] << ": " << r.err;
  }
}

class QuorvelDepthStretch : public CliTest {
 protected:
  // The instants of the bundled log, as the command takes them.
  static std::string Iso(int64_t ms) {
    // The format has no place for milliseconds, so an instant is cut to its whole second on the
    // way to the command. Expected values have to be cut in the same way.
    const CivilTime t = FromFileTimeMs(ms);
    char s[32];
    std::snprintf(s, sizeof s, "%04d-%02d-%02dT%02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
    return s;
  }
  void SetUp() override {
    ScriptedNotifier n;
    ASSERT_TRUE(log.LoadFromFile(SampleFile("run-b3.0.log"), n));
  }
  TDepthLog log;
};

TEST_F(QuorvelDepthStretch, StretchesAsTheDialogDoesAndSavesANewFile) {
  // Ten minutes and one hour into the log. The target is the same interval moved on by 60 s, so
  // its length stays the same.
  const int64_t s1 = log.start() + 600000, s2 = log.start() + 3600000;
  const std::string out = dir.file("stretched.log");
  // The intervals given backwards are put in order.
  const ProcessResult r = Quorvel({"depth", "stretch", SampleFile("run-b3.0.log"), "--source",
                                   Iso(s2) + "," + Iso(s1), "--target", Iso(s1 + 60000) + "," + Iso(s2 + 60000),
                                   "-o", out});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // Stretch works on a copy, because the untouched log is still needed for the start time compared
  // at the end. Its arguments are the ordered instants cut to seconds as Iso() cuts them: 5437 /
  // 1000 * 1000 gives 5000.
  TDepthLog expected = log;
  ASSERT_TRUE(expected.Stretch(s1 / 1000 * 1000, s2 / 1000 * 1000, (s1 + 60000) / 1000 * 1000,
                               (s2 + 60000) / 1000 * 1000));
  ScriptedNotifier n;
  TDepthLog got;
  ASSERT_TRUE(got.LoadFromFile(out, n));
  EXPECT_EQ(got.version(), 24);
  ASSERT_EQ(got.count(), expected.count());
  // The raw time words are compared, not derived times, and the loop stops at the first record
  // that differs. The equal counts asserted above keep both indexes in range.
  for (int32_t i = 0; i < got.count(); ++i) ASSERT_EQ(got.records()[i].timeWord, expected.records()[i].timeWord) << i;
  // The header keeps the start in whole seconds, and the first time word counts once more on loading.
  EXPECT_EQ(got.start(), log.start() / 1000 * 1000 + got.TimeMs(0));
}

// The first source interval begins an hour before the log does and is refused with exit code 1.
// The second call fails earlier, on the text of the instants (month 13, and "x,y"), with exit code
// 2 and the expected format in the message. Neither may leave an output file.
TEST_F(QuorvelDepthStretch, ARefusedStretchWritesNothing) {
  const std::string out = dir.file("never.log");
  const ProcessResult r = Quorvel({"depth", "stretch", SampleFile("run-b3.0.log"), "--source",
                                   Iso(log.start() - 3600000) + "," + Iso(log.start() + 60000), "--target",
                                   Iso(log.start()) + "," + Iso(log.start() + 120000), "-o", out});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find(kStretchRefused), std::string::npos) << r.err;
  EXPECT_FALSE(std::filesystem::exists(out));

  const ProcessResult bad = Quorvel({"depth", "stretch", SampleFile("run-b3.0.log"), "--source",
                                     "2024-13-01T00:00:00,2024-01-01T00:00:00", "--target", "x,y", "-o", out});
  EXPECT_EQ(bad.exitCode, 2);
  EXPECT_NE(bad.err.find("ГГГГ-ММ-ДДTЧЧ:ММ:СС"), std::string::npos) << bad.err;
  EXPECT_FALSE(std::filesystem::exists(out));
}

}  // namespace
}  // namespace qv::test
