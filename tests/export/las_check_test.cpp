// The LAS check on hand-written files, each breaking one rule, and on the
// files our writers produce.
#include <gtest/gtest.h>

#include <set>

#include "common/last_error.h"
#include "export/las_check.h"
#include "export/las_fixtures.h"

namespace qv {
namespace {

using test::LasGraph;

// A good file, written as UTF-8 here and stored in code page 866.
const char kGood[] =
    "~Version information\r\n"
    " VERS.                  2.0: CWLS LAS - VERSION 2.0\r\n"
    " WRAP.                   NO: One line per depth step\r\n"
    "~Well information\r\n"
    "#MNEM.UNIT       DATA        : INFORMATION\r\n"
    " STRT.M              100.000 : First depth in file\r\n"
    " STOP.M              100.300 : Last depth in file\r\n"
    " STEP.M                0.100 : Depth increment\r\n"
    " NULL.                 -9999 : Null values\r\n"
    " WELL.               Скв. 12 : WELL\r\n"
    " DATE.            17.05.2023 : LOG DATE\r\n"
    "~Curve information\r\n"
    " DEPT.M                      : Глубина\r\n"
    " P   .МПа                    : Давление\r\n"
    " T   .°C                     : Температура\r\n"
    "~Other\r\n"
    "Свободный текст без точек и двоеточий\r\n"
    "~ASCII Log Data\r\n"
    " 100.000 10.5 20.25\r\n"
    " 100.100 10.6 -9999\r\n"
    " 100.200 1.2E+01 20.5\r\n"
    " 100.300\t10.8 +20.75\r\n";

// Replaces the first match only. A pattern that is not found fails the test and gives the text
// back unchanged, so a mistyped pattern cannot pass off the good file as a broken one.
std::string Replace(std::string s, const std::string& from, const std::string& to) {
  const size_t at = s.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) s.replace(at, from.size(), to);
  return s;
}

std::set<LasRule> Rules(const LasCheckResult& r) {
  std::set<LasRule> out;
  for (const auto& d : r.deviations) out.insert(d.rule);
  return out;
}

TEST(LasCheck, GoodFileInEveryForm) {
  const std::string good = Utf8ToCp866(kGood);
  for (const std::string& file : {good, Replace(good, "\r\n", "\n"),
                                  // STEP 0: an irregular index is allowed.
                                  Replace(Replace(good, "0.100 : Depth", "0.000 : Depth"), " 100.200 ", " 100.250 "),
                                  // no CR LF after the last line
                                  good.substr(0, good.size() - 2)}) {
    const LasCheckResult r = CheckLas(file);
    EXPECT_TRUE(r.ok()) << LasCheckReport(r);
    EXPECT_EQ(r.curves, 3);
    EXPECT_EQ(r.dataRows, 4);
  }
}

TEST(LasCheck, EachRuleBrokenOnce) {
  struct Case {
    const char* what;
    std::string file;  // 866 bytes
    std::set<LasRule> rules;
    // 0 when something is absent from the file and no line can be named, as with a missing ~A,
    // NULL item or data.
    int64_t line;          // of the first deviation
    const char* text;      // part of its text
  };
  const std::string good = Utf8ToCp866(kGood);
  // The source literals are UTF-8 while the good file is already in 866, so both patterns are
  // converted before the search.
  auto with = [&](const char* from, const char* to) { return Replace(good, Utf8ToCp866(from), Utf8ToCp866(to)); };
  // Turns the index round to run from 100.300 down to 100.000 while STEP stays at 0.100; the other
  // columns keep their order.
  std::string reversed = with(" 100.000 10.5 20.25\r\n 100.100 10.6 -9999\r\n 100.200 1.2E+01 20.5\r\n 100.300",
                              " 100.300 10.5 20.25\r\n 100.200 10.6 -9999\r\n 100.100 1.2E+01 20.5\r\n 100.000");
  // STRT and STOP are swapped to match, otherwise IndexRange would report as well. The words after
  // the numbers keep the second replacement from hitting the line the first one has just changed.
  reversed = Replace(Replace(reversed, "100.000 : First", "100.300 : First"), "100.300 : Last", "100.000 : Last");
  const Case cases[] = {
      {"well text in 1251", Replace(good, Utf8ToCp866("Скв. 12"), Utf8ToCp1251("Скв. 12")), {LasRule::Bytes}, 10,
       "байт 0xD1"},
      {"control byte in a comment", with("#MNEM.UNIT", "#MNEM\a.UNIT"), {LasRule::Bytes}, 5, "управляющий"},
      {"another section first", "~Other\r\n" + good, {LasRule::VersionFirst}, 1, "первым должен идти раздел ~V"},
      {"version 1.2", with("2.0: CWLS", "1.2: CWLS"), {LasRule::Version}, 2, "VERS = «1.2»"},
      {"wrapped", with("NO: One", "YES: One"), {LasRule::Wrap}, 3, "WRAP = «YES»"},
      {"two curve sections", with("~Other\r\nСвободный текст без точек и двоеточий", "~Curve again"), {LasRule::Sections}, 16, "раздел ~C повторяется"},
      {"no ~A", good.substr(0, good.find("~ASCII")), {LasRule::Sections}, 0, "нет раздела ~A"},
      {"line without a colon", with(" 12 : WELL", " 12   WELL"), {LasRule::HeaderLine}, 10, "не в виде"},
      {"no NULL", with(" NULL.                 -9999 : Null values\r\n", ""), {LasRule::WellItems}, 0,
       "в разделе ~W нет NULL"},
      {"STEP not a number", with("0.100 : Depth", "0,100 : Depth"), {LasRule::WellItems}, 8, "«0,100» — не число"},
      {"index curve not first", with(" DEPT.M", " DPTH.M"), {LasRule::IndexCurve}, 13, "«DPTH»"},
      {"index curve in feet", with(" DEPT.M", " DEPT.F"), {LasRule::IndexCurve}, 13, "«F» не та, что у STRT «M»"},
      {"a value missing", with(" 100.100 10.6 -9999", " 100.100 10.6"), {LasRule::Columns}, 20,
       "2 значения, а кривых в разделе ~C — 3"},
      {"NAN", with("10.8", "NAN"), {LasRule::Numbers}, 22, "«NAN» — не число"},
      {"null index", with(" 100.300\t", " -9999\t"), {LasRule::IndexNull, LasRule::IndexRange}, 22, "NULL -9999"},
      {"STRT", with("100.000 : First", "99.900 : First"), {LasRule::IndexRange}, 19,
       "первое значение индекса 100.000, а STRT = 99.900"},
      {"STOP", with("100.300 : Last", "100.400 : Last"), {LasRule::IndexRange}, 22,
       "последнее значение индекса 100.300, а STOP = 100.400"},
      {"depth reversed", reversed, {LasRule::Step}, 20, "индекс изменился на -0.100 (с 100.300 на 100.200), а STEP = 0.100"},
      {"no data", good.substr(0, good.find(" 100.000 10.5")), {LasRule::NoData}, 0, "нет ни одной строки"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const LasCheckResult r = CheckLas(c.file);
    EXPECT_EQ(Rules(r), c.rules) << LasCheckReport(r);
    // The comparison above has already failed then; this keeps deviations[0] from reading an empty
    // list.
    if (r.deviations.empty()) continue;
    EXPECT_EQ(r.deviations[0].line, c.line);
    EXPECT_NE(r.deviations[0].text.find(c.text), std::string::npos) << r.deviations[0].text;
    // A run per line finds the same.
    EXPECT_EQ(LasCheckReport(CheckLas(c.file, 1)), LasCheckReport(r));
  }
}

TEST(LasCheck, RepeatedBreachesCountedWhateverTheRuns) {
  // 200 000 rows of 1 cm from 0 with faults spread over the file: a bad value
  // on rows 10, 150 000 and 199 999, a jump at 100 000, a short row at 7.
  std::string file = Utf8ToCp866(kGood);
  // STRT, STOP and STEP are set to agree with the rows written below: row 0 is at 0.000 and row
  // 199 999, past the jump, at 200 000 x 0.01 = 2000.000. IndexRange therefore stays quiet.
  file = Replace(file, "100.000 : First", "0.000 : First");
  file = Replace(file, "100.300 : Last", "2000.000 : Last");
  file = Replace(file, "0.100 : Depth", "0.010 : Depth");
  // Keeps the header up to and including the 17 bytes of the ~ASCII line with its CR LF, and drops
  // the four sample rows.
  file.resize(file.find("~ASCII") + 17);
  const int64_t firstDataLine = 19;
  char buf[64];
  for (int r = 0; r < 200000; ++r) {
    // Row 99 999 is at 999.99 and row 100 000 at 1000.01, a change of 0.02. After it the rows are
    // 0.01 apart again, so Step breaks just once.
    const double depth = (r < 100000 ? r : r + 1) * 0.01;
    if (r == 7) {
      std::snprintf(buf, sizeof buf, " %.3f 1.5\r\n", depth);
    } else {
      // A decimal comma leaves the number of columns right, so these rows break Numbers and not
      // Columns.
      std::snprintf(buf, sizeof buf, " %.3f %s 2.25\r\n", depth, r == 10 || r == 150000 || r == 199999 ? "1,5" : "1.5");
    }
    file += buf;
  }
  // The run size exceeds the file, so this result, made in one piece, is the reference for the
  // smaller runs below.
  LasCheckResult whole = CheckLas(file, size_t{1} << 40);
  ASSERT_EQ(Rules(whole), (std::set<LasRule>{LasRule::Columns, LasRule::Numbers, LasRule::Step}))
      << LasCheckReport(whole);
  EXPECT_EQ(whole.dataRows, 200000);
  // In the order of the rules: where each breaks first, and how often more.
  const std::vector<std::pair<int64_t, int64_t>> expected = {
      {firstDataLine + 7, 0}, {firstDataLine + 10, 2}, {firstDataLine + 100000, 0}};
  std::vector<std::pair<int64_t, int64_t>> got;
  for (const auto& d : whole.deviations) got.emplace_back(d.line, d.more);
  EXPECT_EQ(got, expected);
  EXPECT_NE(LasCheckReport(whole).find("(и ещё 2 строки)"), std::string::npos);
  // The same in runs of every size, the jump falling inside a run or on the
  // boundary between two.
  for (size_t runBytes : {size_t{4096}, size_t{1} << 20, size_t{2400000}}) {
    LasCheckResult runs = CheckLas(file, runBytes);
    EXPECT_EQ(LasCheckReport(runs), LasCheckReport(whole)) << runBytes;
    EXPECT_EQ(runs.dataRows, whole.dataRows);
  }
}

// Graph, services and folder live as long as the object, so the exported file is still there for
// the check after Export returns. path is made from dir, so dir must stay declared before it.
struct ExportedLas {
  LasGraph g;
  test::ScriptedServices ss;
  test::TempDir dir;
  std::string path = dir.file("out.las");
  // Exports 100 s of the test graph, by depth (lasStep >= 0) or by time.
  LasResult Export(int lasStep, bool marks, int64_t end) {
    // 401 samples of 250 ms end at 100 s, while the depth rises from 50 m to 55.2 m. At 1.3 cm a
    // sample, nine samples in ten lie off the 1 cm grid of the finest export.
    g.Build(401, [](size_t i) { return 50 + i * 0.013; });
    g.source.intervalEnd = end;
    g.settings.LasStep = lasStep;
    g.settings.LasMarks = marks;
    // Time exports need this to succeed too, so the depth has to cover the interval; otherwise
    // NotRun fails the caller's assertion.
    if (!g.setup.Prepare(g.source, g.settings, ss.notifier)) return LasResult::NotRun;
    Services s = ss.services();
    return lasStep >= 0 ? ExportLasByDepth(path, g.setup.well, g.setup.curves, g.setup.params, s)
                        : ExportLasByTime(path, g.setup.well, g.setup.curves, g.setup.params, s);
  }
};

TEST(LasCheck, OurExportsAreClean) {
  struct Case {
    const char* what;
    // Zero and above choose a depth step (0 is 1 cm, 2 is 1 dm), negative values a time step (-1
    // is 1 s, -3 is 0.1 min).
    int lasStep;
    bool marks;
  } cases[] = {{"depth 1 дм with marks", 2, true}, {"depth 1 см", 0, false}, {"time 1 c", -1, true},
               {"time 0,1 мин", -3, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ExportedLas e;
    // 99 500 ms falls between two time steps, so the last row is less than a step from the end of
    // the interval. At 100 000 ms it would be a whole step away, which is the case of the next
    // test.
    ASSERT_EQ(e.Export(c.lasStep, c.marks, 99500), LasResult::Done);
    const LasCheckResult check = CheckLasFile(e.path);
    EXPECT_TRUE(check.ok()) << LasCheckReport(check);
    EXPECT_GT(check.dataRows, 10);
  }
}

TEST(LasCheck, TimeExportEndingOnAStep) {
  // The interval ends at 100 s, a whole number of steps: STOP says 100 s of
  // the day's time while the last row is the step before it.
  ExportedLas e;
  ASSERT_EQ(e.Export(-1, false, 100000), LasResult::Done);
  const LasCheckResult check = CheckLasFile(e.path);
  ASSERT_EQ(Rules(check), std::set<LasRule>{LasRule::IndexRange}) << LasCheckReport(check);
  // The graph starts at 10:00:00, second 36000 of the day, so the row at 99 s reads 36099 and the
  // end at 100 s reads 36100.000.
  EXPECT_EQ(check.deviations[0].text, "последнее значение индекса 36099, а STOP = 36100.000");
}

TEST(LasCheck, UnreadableFile) {
  test::TempDir dir;
  // A missing file is an exception rather than a deviation, so a caller cannot take it for a badly
  // written LAS file.
  EXPECT_THROW(CheckLasFile(dir.file("missing.las")), LastErrorMsg);
}

}  // namespace
}  // namespace qv
