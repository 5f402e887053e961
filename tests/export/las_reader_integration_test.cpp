// Our LAS files read by an independent LAS 2.0 reader (the npm package
// las-js, run by node from tools/node): the curves, values and nulls it
// finds must be ours.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>

#if defined(_WIN32)
// The Windows C runtime has these two under names with an underscore; with the macros Read is
// written once for both systems.
#define popen _popen
#define pclose _pclose
#else
#include <sys/wait.h>
#endif

#include "common/text.h"
#include "export/las_fixtures.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using test::LasGraph;

// Searches the folders of PATH in order, as a shell does, and returns the first match. An empty
// result means no node, and the fixture then skips its tests.
std::string FindNode() {
  const char* path = std::getenv("PATH");
  if (!path) return {};
#if defined(_WIN32)
  const char separator = ';';
  const char* names[] = {"node.exe"};
#else
  const char separator = ':';
  // Some Linux distributions install it as nodejs.
  const char* names[] = {"node", "nodejs"};
#endif
  std::stringstream dirs(path);
  std::string dir;
  while (std::getline(dirs, dir, separator)) {
    for (const char* name : names) {
      fs::path p = fs::path(dir) / name;
      // With an error code an unreadable folder counts as no match instead of throwing.
      std::error_code ec;
      if (fs::is_regular_file(p, ec)) return p.string();
    }
  }
  return {};
}

struct ReaderOutput {
  // Stays -1 when the command could not be started, so the tests' check for 0 fails.
  int exitCode = -1;
  std::vector<std::string> lines;
  std::map<std::string, std::string> items;  // first word -> rest, for the single items
  std::vector<std::vector<double>> rows;
  std::map<std::string, std::string> well, curves;  // MNEM -> value|unit|description
};

class LasReaderIntegration : public ::testing::Test {
 protected:
  // A skip here leaves SetUp and keeps the test body from running, so a machine without node or
  // the package reports skipped tests, not failures.
  void SetUp() override {
    node_ = FindNode();
    if (node_.empty()) GTEST_SKIP() << "node is not installed (scripts/setup installs it)";
    tools_ = fs::path(QUORVEL_SOURCE_DIR) / "tools" / "node";
    if (!fs::exists(tools_ / "node_modules" / "las-js" / "package.json"))
      GTEST_SKIP() << "the npm package las-js is not installed in " << tools_.string()
                   << " (scripts/setup runs npm install there)";
  }

  // Runs check_las.js on the file and sorts its output by the first word of each line: row, well
  // and curve lines go to their own members, the rest to items.
  ReaderOutput Read(const std::string& lasPath) {
    ReaderOutput out;
    // Quotes allow blanks in the paths. Error output joins the normal output, so it shows up in
    // the failure message made by All.
    std::string cmd = "\"" + node_ + "\" \"" + (tools_ / "check_las.js").string() + "\" \"" + lasPath + "\" 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return out;
    std::string all;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) all.append(buf, n);
    // POSIX returns a wait status that has to be taken apart, Windows the exit code itself. A
    // reader ended by a signal gives -1.
    int status = pclose(p);
#if defined(_WIN32)
    out.exitCode = status;
#else
    out.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
    std::stringstream ss(all);
    std::string line;
    while (std::getline(ss, line)) {
      out.lines.push_back(line);
      size_t sp = line.find(' ');
      std::string key = line.substr(0, sp), rest = sp == std::string::npos ? "" : line.substr(sp + 1);
      if (key == "row") {
        // Skips the word between the key and the values: "row 3 99.6|1" leaves "99.6|1".
        std::string values = rest.substr(rest.find(' ') + 1);
        std::vector<double> row;
        std::stringstream vs(values);
        std::string v;
        while (std::getline(vs, v, '|')) row.push_back(std::strtod(v.c_str(), nullptr));
        out.rows.push_back(row);
      } else if (key == "well" || key == "curve") {
        size_t eq = rest.find('=');
        (key == "well" ? out.well : out.curves)[rest.substr(0, eq)] = rest.substr(eq + 1);
      } else {
        out.items[key] = rest;
      }
    }
    return out;
  }

  static std::string All(const ReaderOutput& r) {
    std::string s;
    for (const auto& l : r.lines) s += l + "\n";
    return s;
  }

  // Our own data lines as numbers ("-9999" included).
  static std::vector<std::vector<double>> OurRows(const std::string& path) {
    // The same strtod as in Read turns equal digits into equal doubles, so the tests can compare
    // rows exactly.
    std::vector<std::vector<double>> rows;
    for (const auto& l : test::LasData(test::LasLines(path))) {
      std::vector<double> row;
      std::stringstream ss(l);
      std::string v;
      while (ss >> v) row.push_back(std::strtod(v.c_str(), nullptr));
      rows.push_back(row);
    }
    return rows;
  }

  std::string node_;
  fs::path tools_;
};

TEST_F(LasReaderIntegration, ByDepthCurvesValuesAndWellInformation) {
  LasGraph g;
  // 100.00 m falling 1 cm a sample to 99.00 m at 25 s, so STRT is above STOP and STEP is negative.
  g.Build(101, [](size_t i) { return (10000.0 - i) / 100.0; });
  g.settings.LasStep = 2;  // "1 дм"
  g.settings.LasMarks = true;
  g.settings.Company = "Нефтегаз";
  g.settings.Well = "Скважина 1234 куст 56, Северная площадь";
  g.settings.PropChan[0].SetComment("Давление");
  g.source.intervalEnd = 25000;
  test::ScriptedNotifier n;
  ASSERT_TRUE(g.setup.Prepare(g.source, g.settings, n));
  test::ScriptedServices ss;
  Services s = ss.services();
  test::TempDir dir;
  std::string path = dir.file("depth.las");
  ASSERT_EQ(ExportLasByDepth(path, g.setup.well, g.setup.curves, g.setup.params, s), LasResult::Done);

  ReaderOutput r = Read(path);
  ASSERT_EQ(r.exitCode, 0) << All(r);
  EXPECT_EQ(r.items["version"], "2") << All(r);
  EXPECT_EQ(r.items["wrap"], "false");
  EXPECT_EQ(r.items["header"], "DEPT|MM|P|Tман|V");
  auto ours = OurRows(path);
  ASSERT_EQ(ours.size(), 10u);
  ASSERT_EQ(r.rows.size(), ours.size()) << All(r);
  for (size_t i = 0; i < ours.size(); ++i) EXPECT_EQ(r.rows[i], ours[i]) << i;
  EXPECT_DOUBLE_EQ(r.rows[0][0], 99.9);
  // Row 3 is 99.60 m, taken at sample 31, where Build puts its only mark.
  EXPECT_DOUBLE_EQ(r.rows[3][1], 1.0);  // the mark
  EXPECT_EQ(r.well["STRT"].substr(0, r.well["STRT"].find('|')), "99.900");
  EXPECT_EQ(r.well["STEP"].substr(0, r.well["STEP"].find('|')), "-0.100");
  EXPECT_EQ(r.well["NULL"].substr(0, r.well["NULL"].find('|')), "-9999");
  EXPECT_NE(r.well["COMP"].find("Нефтегаз"), std::string::npos) << r.well["COMP"];
  EXPECT_NE(r.well["WELL"].find("Скважина 1234 куст 56, Северная площадь"), std::string::npos) << r.well["WELL"];
  // value|unit|description: the recording point stands in the description,
  // the depth's without a blank; an empty unit reads as "none".
  EXPECT_EQ(r.curves["P"], "|none|0.00 Давление");
  EXPECT_EQ(r.curves["DEPT"], "|M|0.00Глубина");
  EXPECT_EQ(r.curves["MM"], "|none|0.00 Магн.Метки");
  // No null value in a depth export without recording points.
  EXPECT_EQ(r.items["stripped"], "10");
}

TEST_F(LasReaderIntegration, ByDepthNullsOfTheRecordingPointShift) {
  LasGraph g;
  // Rises 1 cm a sample from 100.00 m to 102.00 m at sample 200 (50 s), then stands. Steps of 0.20
  // m give the 11 rows.
  g.Build(205, [](size_t i) { return std::min<double>(10000.0 + i, 10200.0) / 100.0; });
  g.settings.LasStep = 3;  // "2 дм"
  g.settings.LasRecordPoints = true;
  g.settings.PropChan[0].recordPoint = 1000;
  g.source.intervalEnd = 50500;
  test::ScriptedNotifier n;
  ASSERT_TRUE(g.setup.Prepare(g.source, g.settings, n));
  test::ScriptedServices ss;
  Services s = ss.services();
  test::TempDir dir;
  std::string path = dir.file("shift.las");
  ASSERT_EQ(ExportLasByDepth(path, g.setup.well, g.setup.curves, g.setup.params, s), LasResult::Done);
  ReaderOutput r = Read(path);
  ASSERT_EQ(r.exitCode, 0) << All(r);
  EXPECT_EQ(r.items["header"], "DEPT|P|Tман|V");
  ASSERT_EQ(r.rows.size(), 11u) << All(r);
  // The recording point of 1000 is 1.00 m, five steps of 0.20 m, so P starts five rows late and
  // row 5 holds its first sample, 10.0.
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(r.rows[i][1], -9999) << i;
  EXPECT_DOUBLE_EQ(r.rows[5][1], 10.0);
  // The reader drops the rows that hold the null value.
  EXPECT_EQ(r.items["stripped"], "6");
  EXPECT_EQ(r.rows, OurRows(path));
}

TEST_F(LasReaderIntegration, ByTimeIndexAndNulls) {
  LasGraph g;
  g.Build(101, [](size_t i) { return 1000 + i * 0.01; });
  g.settings.LasStep = -2;  // "5 c"
  g.settings.LasMarks = true;
  g.source.intervalEnd = 40000;  // depth and marks end at 25 s
  test::ScriptedNotifier n;
  // The result is not asserted: without depth at the end of the interval it is false, but the
  // setup is filled far enough for a time export.
  g.setup.Prepare(g.source, g.settings, n);
  test::ScriptedServices ss;
  Services s = ss.services();
  test::TempDir dir;
  std::string path = dir.file("time.las");
  ASSERT_EQ(ExportLasByTime(path, g.setup.well, g.setup.curves, g.setup.params, s), LasResult::Done);
  ReaderOutput r = Read(path);
  ASSERT_EQ(r.exitCode, 0) << All(r);
  EXPECT_EQ(r.items["header"], "TIME|DEPT|MM|P|Tман|V");
  auto ours = OurRows(path);
  ASSERT_EQ(r.rows.size(), ours.size()) << All(r);
  EXPECT_EQ(r.rows, ours);
  // Seconds of the day: the graph starts at 10:00:00.
  EXPECT_DOUBLE_EQ(r.rows[0][0], 36000);
  EXPECT_DOUBLE_EQ(r.rows[1][0], 36005);
  // The last row lies past 25 s, where the depth and mark channels have no samples.
  EXPECT_DOUBLE_EQ(r.rows.back()[1], -9999);
  EXPECT_DOUBLE_EQ(r.rows.back()[2], -9999);
  EXPECT_EQ(r.items["stripped"], "6");  // the rows at 0..25 s have depth and marks
  EXPECT_NE(r.curves["TIME"].find("Время от начала суток"), std::string::npos) << r.curves["TIME"];
}

}  // namespace
}  // namespace qv
