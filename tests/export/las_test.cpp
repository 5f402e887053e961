#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <limits>
#include <sstream>

#include "common/last_error.h"
#include "common/text.h"
#include "export/las_fixtures.h"

namespace qv {
namespace {

using test::LasData;
using test::LasGraph;
using test::LasLines;

// Fills a printf template of the header, for comparing the lines we write
// with the templates exactly.
template <class... A>
std::string Tpl(const char* fmt, A... args) {
  char buf[512];
  std::snprintf(buf, sizeof buf, fmt, args...);
  std::string s = buf;
  return s.substr(0, s.size() - 2);  // without CR LF
}

struct LasRun {
  test::ScriptedServices ss;
  test::TempDir dir;
  std::string path = dir.file("out.las");
  std::vector<int> positions;
  LasProgress progress{[this](int p) { positions.push_back(p); }, {}};

  LasResult ByDepth(LasGraph& g) {
    Services s = ss.services();
    return ExportLasByDepth(path, g.setup.well, g.setup.curves, g.setup.params, s, progress);
  }
  LasResult ByTime(LasGraph& g) {
    Services s = ss.services();
    return ExportLasByTime(path, g.setup.well, g.setup.curves, g.setup.params, s, progress);
  }
};

TEST(LasMnemonics, FromCaptions) {
  struct Case {
    const char* caption;
    const char* mnemonic;
  } cases[] = {{"P,МПа", "P"},     {"T ман.", "Tман"},   {"Глуб.,м", "Глуб"}, {"T ман.,°C", "Tман"},
               {"F31.5,V", "F31"}, {"F1000,V", "F100"}, {"Шум Пик,V", "ШумП"}, {"V,м/ч", "V"},
               {"  ab", "ab"},     {"ГК", "ГК"}};
  for (const auto& c : cases) EXPECT_EQ(LasMnemonic(c.caption), c.mnemonic) << c.caption;
}

TEST(LasExport, ByDepthFallingOneDecimetre) {
  LasGraph g;
  // 100.00 m falling 1 cm every 250 ms to 99.00 m at 25 s.
  g.Build(101, [](size_t i) { return (10000.0 - i) / 100.0; });
  g.settings.LasStep = 2;  // "1 дм"
  g.settings.LasMarks = true;
  g.settings.Company = "Тест";
  g.source.intervalStart = 0;
  g.source.intervalEnd = 25000;
  test::ScriptedNotifier n;
  ASSERT_TRUE(g.setup.Prepare(g.source, g.settings, n));
  EXPECT_TRUE(n.messages().empty());
  EXPECT_FLOAT_EQ(g.setup.well.startDepth, 100.0f);
  EXPECT_FLOAT_EQ(g.setup.well.endDepth, 99.0f);
  LasRun run;
  ASSERT_EQ(run.ByDepth(g), LasResult::Done);
  auto lines = LasLines(run.path);
  ASSERT_GT(lines.size(), 30u);
  // Block 1, exactly.
  EXPECT_EQ(lines[0], "~Version information");
  EXPECT_EQ(lines[1], "  VERS.                             2.0: CWLS LAS  -  VERSION 2.0");
  EXPECT_EQ(lines[2], "  WRAP.                              NO: One line per depth step ");
  EXPECT_EQ(lines[3], "~Well information");
  EXPECT_EQ(lines[4], "# MNEM.UNIT                   DATA TYPE  INFORMATION");
  EXPECT_EQ(lines[5], "# ====.================================: ===================");
  // first 9995 cut to 9990, last 9895 cut to 9890 (11 rows); the depth
  // reaches 99.00 m, so the file runs from 99.90 to 99.00.
  EXPECT_EQ(lines[6], Tpl("  STRT.%c      %25.3f: First %s in file\r\n", 'M', 99.9, "depth"));
  EXPECT_EQ(lines[7], Tpl("  STOP.%c      %25.3f: Last  %s in file\r\n", 'M', 99.0, "depth"));
  EXPECT_EQ(lines[8], Tpl("  STEP.%c      %25.3f: %s increment\r\n", 'M', -0.1, "Depth"));
  EXPECT_EQ(lines[8].substr(lines[8].find('-')), "-0.100: Depth increment");
  EXPECT_EQ(lines[9], "  NULL.M                          -9999: Null  values");
  EXPECT_EQ(lines[10], "  COMP.       " + std::string(21, ' ') + "Тест: COMPANY");
  EXPECT_EQ(lines[14], "  CNTY.                                : COUNTY");
  EXPECT_EQ(lines[16], "  CTRY.       " + std::string(5, ' ') + "Российская Федерация: COUNTRY");
  EXPECT_EQ(lines[18], "  DATE.                      17.05.2023: LOG DATE");
  EXPECT_EQ(lines[19], "  API .                                : API NUMBER");
  EXPECT_EQ(lines[20], "~Curve information");
  EXPECT_EQ(lines[23], Tpl("  DEPT.M                               : %s%s\r\n", "0.00", "") + "Глубина");
  EXPECT_EQ(lines[24], Tpl("  %-4s.                                : %5.2f %s\r\n", "MM", 0.0, "") + "Магн.Метки");
  EXPECT_EQ(lines[25], Tpl("  %-4s.                                : %5.2f %s\r\n", "P", 0.0, "Манометр"));
  EXPECT_EQ(lines[26].rfind("  Tман.   ", 0), 0u) << lines[26];
  EXPECT_EQ(lines[28], "# ==========================================================");
  EXPECT_EQ(lines[29], "~ASCII Log Data");

  auto data = LasData(lines);
  ASSERT_EQ(data.size(), 10u);
  // Depths are cut down to the step, so row k (99.90 - 0.1 k m) is taken as
  // soon as the depth is below the step above it: at sample 10 k + 1; the
  // values are those of that instant.
  for (size_t k = 0; k < data.size(); ++k) {
    int64_t t = 250 * (10 * static_cast<int64_t>(k) + 1);
    double p = static_cast<float>(10 + (t / 1000) * 0.5), temp = static_cast<float>(20 + (t / 1000) * 0.3);
    std::string mark = k == 3 ? "1" : "0";  // the mark at sample 31 (7.75 s)
    EXPECT_EQ(data[k], Format(" %.3f %s %.3f %.3f 144.000", 99.9 - 0.1 * k, mark.c_str(), p, temp)) << k;
  }
  EXPECT_EQ(run.positions.front(), 0);
  EXPECT_EQ(run.positions[1], 5);
  EXPECT_EQ(run.positions.back(), 100);
  EXPECT_TRUE(std::is_sorted(run.positions.begin(), run.positions.end()));
  EXPECT_GT(run.ss.pacer.pumps(), 10);
}

TEST(LasExport, RecordingPointShiftsRows) {
  LasGraph g;
  // 100.00 m rising 1 cm every 250 ms to 102.00 m, then standing.
  g.Build(205, [](size_t i) { return std::min<double>(10000.0 + i, 10200.0) / 100.0; });
  g.settings.LasStep = 3;  // "2 дм"
  g.settings.LasRecordPoints = true;
  g.settings.PropChan[0].recordPoint = 1000;  // 1.00 m
  g.settings.PropChan[1].decimals = 1;
  g.source.intervalEnd = 50500;
  test::ScriptedNotifier n;
  ASSERT_TRUE(g.setup.Prepare(g.source, g.settings, n));
  LasRun run;
  ASSERT_EQ(run.ByDepth(g), LasResult::Done);
  auto lines = LasLines(run.path);
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      Tpl("  %-4s.                                : %5.2f %s\r\n", "P", 1.0, "") + "Манометр"),
            lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), Tpl("  STEP.%c      %25.3f: %s increment\r\n", 'M', 0.2, "Depth")),
            lines.end());
  auto data = LasData(lines);
  ASSERT_EQ(data.size(), 11u);
  for (size_t k = 0; k < 11; ++k) {
    // Row k at 5 s × k; P shifted 5 rows down (1.00 m / 0.20 m).
    int64_t t = 5000 * static_cast<int64_t>(k);
    std::string p = k < 5 ? "-9999" : Format("%.3f", 10 + (5000 * (k - 5) / 1000) * 0.5);
    EXPECT_EQ(data[k], Format(" %.3f %s %.1f 144.000", 100 + 0.2 * k, p.c_str(),
                              static_cast<float>(20 + (t / 1000) * 0.3)))
        << k;
  }
}

TEST(LasExport, StandingDepthKeepsTheCursor) {
  LasGraph g;
  // 100.00 m, stands at 100.05 for 20 s, then on to 100.20.
  g.Build(200, [](size_t i) { return i < 5 ? 100 + i * 0.01 : i < 85 ? 100.05 : std::min(100.05 + (i - 85) * 0.01, 100.2); });
  g.settings.LasStep = 1;  // "5 см"
  g.source.intervalEnd = 49000;
  test::ScriptedNotifier n;
  ASSERT_TRUE(g.setup.Prepare(g.source, g.settings, n));
  LasRun run;
  ASSERT_EQ(run.ByDepth(g), LasResult::Done);
  auto data = LasData(LasLines(run.path));
  // 100.00, 100.05 (at 1.25 s), nothing while standing, 100.10 at 22.5 s...
  ASSERT_EQ(data.size(), 5u);
  EXPECT_EQ(data[1].substr(0, 9), " 100.050 ");
  EXPECT_EQ(data[1].substr(9, 6), "10.500");  // P at 1.25 s
  EXPECT_EQ(data[2].substr(0, 9), " 100.100 ");
  EXPECT_EQ(data[2].substr(9, 6), "21.000");  // P at 22.5 s
}

TEST(LasExport, ByTimeUnitsAndNulls) {
  struct Case {
    int lasStep;
    const char* unitLine;
    const char* first;
    const char* second;
    double step;
  } cases[] = {{-2, "  TIME.S                               : Время от начала суток", " 36000", " 36005", 5.0},
               {-3, "  TIME.M                               : Время от начала суток", " 600.0", " 600.1", 0.1}};
  for (const auto& c : cases) {
    LasGraph g;
    g.Build(101, [](size_t i) { return 1000 + i * 0.01; });
    g.settings.LasStep = c.lasStep;
    g.settings.LasMarks = true;
    // The depth and marks end at 25 s; the interval goes on to 40 s.
    g.source.intervalEnd = 40000;
    test::ScriptedNotifier n;
    EXPECT_FALSE(g.setup.Prepare(g.source, g.settings, n));  // no depth at the end: by time only
    EXPECT_EQ(n.texts(), std::vector<std::string>{"В выбранном интервале в конце графика нет информации о глубине"});
    LasRun run;
    ASSERT_EQ(run.ByTime(g), LasResult::Done);
    auto lines = LasLines(run.path);
    char unit = c.unitLine[7];
    EXPECT_EQ(lines[6], Tpl("  STRT.%c      %25.3f: First %s in file\r\n", unit, unit == 'S' ? 36000.0 : 600.0, "time"));
    EXPECT_EQ(lines[8], Tpl("  STEP.%c      %25.3f: %s increment\r\n", unit, c.step, "Time"));
    EXPECT_EQ(lines[23], c.unitLine);
    EXPECT_EQ(lines[24], "  DEPT.M                               : Глубина");
    EXPECT_EQ(lines[25], "  MM  .                                : Магн.Метки");
    EXPECT_EQ(lines[26], "  P   .                                : Манометр");
    auto data = LasData(lines);
    ASSERT_FALSE(data.empty());
    EXPECT_EQ(data[0].substr(0, 6), c.first);
    EXPECT_EQ(data[1].substr(0, 6), c.second);
    // Past 25 s: no depth and no mark.
    EXPECT_NE(data.back().find(" -9999 -9999 "), std::string::npos) << data.back();
    EXPECT_EQ(data[0].substr(6, 11), " 1000.000 0");
  }
}

TEST(LasExport, GraphWithoutDepth) {
  LasGraph g;
  g.Build(101, [](size_t) { return 0.0; }, false);
  g.settings.LasStep = 3;  // by depth in the settings, by time here
  g.source.intervalEnd = 10000;
  test::ScriptedNotifier n;
  EXPECT_FALSE(g.setup.Prepare(g.source, g.settings, n));
  EXPECT_TRUE(n.messages().empty());
  EXPECT_EQ(g.setup.params.timeStepS, 6);  // entry 2 when "LasStep" is not negative
  LasRun run;
  ASSERT_EQ(run.ByTime(g), LasResult::Done);
  auto lines = LasLines(run.path);
  for (const auto& l : lines) EXPECT_EQ(l.find("DEPT"), std::string::npos) << l;
  EXPECT_EQ(LasData(lines)[0], " 600.0 10.000 20.000");
}

TEST(LasExport, LongWellTextsAndCyrillicIn866) {
  LasGraph g;
  g.Build(101, [](size_t i) { return 10 + i * 0.01; });
  g.settings.Well = "Скважина номер 1234 куст 56 Северная";
  g.settings.PropChan[0].SetComment("Давление на забое");
  g.source.intervalEnd = 25000;
  test::ScriptedNotifier n;
  ASSERT_TRUE(g.setup.Prepare(g.source, g.settings, n));
  LasRun run;
  ASSERT_EQ(run.ByDepth(g), LasResult::Done);
  auto lines = LasLines(run.path);
  EXPECT_EQ(lines[11], "  WELL.       Скважина номер 1234 куст 56 Северная: WELL");
  auto raw = test::ReadFileBytes(run.path);
  std::string bytes(raw.begin(), raw.end());
  EXPECT_NE(bytes.find(Utf8ToCp866("  P   .                                :  0.00 Давление на забое\r\n")),
            std::string::npos);
  EXPECT_EQ(bytes.find("\xD0"), std::string::npos);  // no UTF-8 lead bytes of Cyrillic
}

TEST(LasExport, FailuresAndCancel) {
  LasGraph g;
  g.Build(101, [](size_t i) { return 10 + i * 0.01; });
  g.source.intervalEnd = 25000;
  test::ScriptedNotifier n;
  ASSERT_TRUE(g.setup.Prepare(g.source, g.settings, n));
  {
    LasRun run;
    run.path = run.dir.file("no/such/dir.las");
    EXPECT_EQ(run.ByDepth(g), LasResult::Failed);
    ASSERT_EQ(run.ss.notifier.messages().size(), 1u);
    EXPECT_EQ(run.ss.notifier.messages()[0].request.caption, "Преобразование в LAS");
    EXPECT_EQ(run.ss.notifier.texts()[0], "Произошла ошибка:\n" + SystemErrorText(test::kNoSuchDirectory));
  }
  {
    // A depth range of 10 000 km at 1 cm does not fit in memory.
    LasRun run;
    TLasWellInformation well = g.setup.well;
    well.endDepth = 1.0e7f;
    well.depthStep = 0.01f;
    Services s = run.ss.services();
    EXPECT_EQ(ExportLasByDepth(run.path, well, g.setup.curves, g.setup.params, s), LasResult::Failed);
    ASSERT_EQ(run.ss.notifier.texts().size(), 1u);
    EXPECT_EQ(run.ss.notifier.texts()[0].rfind("Ошибка:\nНе хватает памяти для сохранения всех данных, необходимо ", 0),
              0u);
    EXPECT_EQ(run.ss.notifier.texts()[0].back(), 'K');
    EXPECT_FALSE(std::filesystem::exists(run.path));
  }
  {
    // The bar is asked at 0 and 5 %, for every line while the lines are
    // counted, then after every line written. Cancelled after the first line
    // written: no message, the partial file stays with whole lines.
    LasRun full;
    ASSERT_EQ(full.ByDepth(g), LasResult::Done);
    const int lines = static_cast<int>(LasData(LasLines(full.path)).size());
    ASSERT_GT(lines, 2);
    for (int cancelAt : {2, 2 + lines, 2 + lines + 1}) {
      LasRun run;
      int steps = 0;
      run.progress.cancelled = [&] { return ++steps >= cancelAt; };
      EXPECT_EQ(run.ByDepth(g), LasResult::Cancelled);
      EXPECT_TRUE(run.ss.notifier.messages().empty());
      auto got = LasLines(run.path);
      EXPECT_EQ(LasData(got).size(), cancelAt == 2 + lines + 1 ? 1u : 0u) << cancelAt;
      // Cancelled at 5 %: block 1 only.
      if (cancelAt == 2) {
        EXPECT_EQ(got.back(), "# ====.================================: ===================");
      }
    }
  }
  {
    // Without inputs nothing happens.
    LasRun run;
    LasExportParams none = g.setup.params;
    none.engine = nullptr;
    Services s = run.ss.services();
    EXPECT_EQ(ExportLasByDepth(run.path, g.setup.well, g.setup.curves, none, s), LasResult::NotRun);
    EXPECT_EQ(ExportLasByTime("", g.setup.well, g.setup.curves, g.setup.params, s), LasResult::NotRun);
    EXPECT_FALSE(std::filesystem::exists(run.path));
    EXPECT_TRUE(run.ss.notifier.messages().empty());
  }
}

TEST(LasExport, LargeExportOnWorkerThreads) {
  // 20 001 rows of 1 cm and 6 columns: formatted in blocks on worker threads.
  LasGraph g;
  g.Build(20001, [](size_t i) { return i * 0.01; });
  g.settings.LasStep = 0;  // "1 см"
  g.settings.LasMarks = true;
  g.source.intervalEnd = 20000 * 250;
  test::ScriptedNotifier n;
  ASSERT_TRUE(g.setup.Prepare(g.source, g.settings, n));
  LasRun run;
  ASSERT_EQ(run.ByDepth(g), LasResult::Done);
  auto data = LasData(LasLines(run.path));
  ASSERT_EQ(data.size(), 20000u);
  for (size_t r = 0; r < data.size(); ++r) {
    // Row r at sample r (250 r ms): P and T of that second, the mark at 31.
    int64_t sec = static_cast<int64_t>(r) / 4;
    std::string expected = Format(" %.3f %s %.3f %.3f 144.000", static_cast<double>(static_cast<float>(r * 0.01)),
                                  r == 31 ? "1" : "0", static_cast<double>(static_cast<float>(10 + sec * 0.5)),
                                  static_cast<double>(static_cast<float>(20 + sec * 0.3)));
    ASSERT_EQ(data[r], expected) << r;
  }
  EXPECT_EQ(run.positions.back(), 100);
}

TEST(LasExport, PrepareReportsMissingDepthAtTheStart) {
  LasGraph g;
  g.Build(101, [](size_t i) { return 10 + i * 0.01; });
  g.source.depthOffset = 5000;  // depth starts 5 s into the graph
  g.source.intervalEnd = 20000;
  test::ScriptedNotifier n;
  EXPECT_FALSE(g.setup.Prepare(g.source, g.settings, n));
  ASSERT_EQ(n.messages().size(), 1u);
  EXPECT_EQ(n.messages()[0].request.caption, "Экспорт по глубине невозможен");
  EXPECT_EQ(n.texts()[0], "В выбранном интервале в начале графика нет информации о глубине");
  // The depth channels moved; the others did not.
  float v;
  EXPECT_TRUE(g.setup.engine.ValueAt(g.setup.params.depthCurve, 5000, v));
  EXPECT_FLOAT_EQ(v, 10.0f);
  EXPECT_TRUE(g.setup.engine.ValueAt(0, 0, v));
  EXPECT_EQ(g.setup.curves.mnemonics, (std::vector<std::string>{"P", "Tман", "V", "Глуб", "ММ"}));
  EXPECT_EQ(g.setup.curves.comments[0], "Манометр");
}


TEST(LasExport, NonFiniteValuesAreTheNullValue) {
  // A value that overflowed float (a huge calibration coefficient or scale)
  // is written as the null value like a missing one, by time and by depth.
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (bool byDepth : {false, true}) {
    SCOPED_TRACE(byDepth ? "by depth" : "by time");
    LasGraph g;
    g.Build(101, [](size_t i) { return 10 + i * 0.01; });
    g.owned[0]->series.Clear();
    g.owned[0]->series.Add(test::MakeChannel(0, "P", {{0, 1000, {inf, -inf, nan, 1.5f}}})->series[0]);
    g.settings.LasStep = byDepth ? 0 : -1;  // "1 см" / "1 c"
    g.settings.LasMarks = true;
    g.source.intervalEnd = 4000;
    test::ScriptedNotifier n;
    g.setup.Prepare(g.source, g.settings, n);
    LasRun run;
    ASSERT_EQ(byDepth ? run.ByDepth(g) : run.ByTime(g), LasResult::Done);
    const auto data = LasData(LasLines(run.path));
    ASSERT_GE(data.size(), 4u);
    std::vector<std::string> pressure;
    for (const auto& line : data) {
      for (const char* bad : {"INF", "inf", "NAN", "nan"}) EXPECT_EQ(line.find(bad), std::string::npos) << line;
      // P follows the depth and the mark (by time also the time of day).
      std::istringstream fields(line);
      std::string f;
      for (int k = 0; k <= (byDepth ? 2 : 3) && fields >> f;) ++k;
      pressure.push_back(f);
    }
    EXPECT_EQ(pressure.front(), "-9999");
    EXPECT_NE(std::find(pressure.begin(), pressure.end(), "1.500"), pressure.end());
  }
}


TEST(LasExport, ByTimeRefusesMillionsOfRowsTheDataCannotFill) {
  // The samples lie ten years after the graph's start (a damaged reference
  // time): a line per second would be 315 million lines of nulls.
  LasGraph g;
  g.Build(101, [](size_t i) { return 10 + i * 0.01; }, false);
  for (auto& ch : g.owned) {
    for (int32_t f = 0; f < ch->series.ValidCount(); ++f) ch->series[f].start += 315360000000LL;
  }
  g.settings.LasStep = -1;  // "1 c"
  g.source.intervalEnd = 315360025000LL;
  test::ScriptedNotifier n;
  g.setup.Prepare(g.source, g.settings, n);
  LasRun run;
  EXPECT_EQ(run.ByTime(g), LasResult::Failed);
  ASSERT_EQ(run.ss.notifier.texts().size(), 1u);
  EXPECT_EQ(run.ss.notifier.messages()[0].request.caption, "Преобразование в LAS");
  EXPECT_EQ(run.ss.notifier.texts()[0].rfind("Ошибка:\nСтрок получилось бы 315360026", 0), 0u) << run.ss.notifier.texts()[0];
  EXPECT_FALSE(std::filesystem::exists(run.path));
}

}  // namespace
}  // namespace qv
