/*
 * Checks the depth channel generated from two typed points, and the reading of the typed shift and
 * stretch fields. A request built by TimeOnly, or filled in by hand, goes through GenerateDepth,
 * which either returns a channel or reports its refusal to the scripted notifier, so the tests
 * compare both the samples and the exact message. The stretch fields are first read one instant at
 * a time; StretchFromFields is then compared with a direct Stretch on a copy of the same log.
 */
#include <gtest/gtest.h>

#include "common/last_error.h"
#include "depth/depth_channels.h"
#include "depth/depth_fixtures.h"
#include "depth/depth_log.h"
#include "settings/settings.h"
#include "support/scripted_services.h"

namespace qv {
namespace {

// As the graph starts at 10:00 and not at midnight, the two formats give different instants for
// the same fields: 10:30:15 lies 30 min 15 s after it as a date and time, but 10 h 30 min 15 s
// after it as time only.
const int64_t kGraphStart = ToFileTimeMs(test::Civil(2023, 5, 17, 10, 0, 0));

// Month and day stay empty because with dateFormat false the rest is an offset from the graph
// start: "0", "1", "0" means 60000 ms after it. The hour may exceed 23, as the 480 in
// RefusedInputs does.
GeneratorRequest TimeOnly(const char* h1, const char* m1, const char* s1, const char* d1, const char* h2,
                          const char* m2, const char* s2, const char* d2, const char* step) {
  GeneratorRequest r;
  r.dateFormat = false;
  r.graphStartMs = kGraphStart;
  r.point1 = {"", "", h1, m1, s1, d1};
  r.point2 = {"", "", h2, m2, s2, d2};
  r.step = step;
  return r;
}

std::vector<float> Values(const TChanel& ch) {
  std::vector<float> v;
  for (int32_t i = 0; i < ch.series[0].Count(); ++i) v.push_back(static_cast<float>(ch.series[0].ValueAt(i)));
  return v;
}

TEST(DepthGenerator, StraightLineFourStepsPastPointTwo) {
  CXQVLparams params;
  test::ScriptedNotifier n;
  // 0 m to 1000 m over 1000 s at 1 s.
  GeneratedDepth g = GenerateDepth(TimeOnly("0", "1", "0", "0", "0", "17", "40", "1000", "1"), params, n);
  // On failure the first notifier text is printed; the empty check is needed because a refusal
  // without a message leaves no element 0 to read.
  ASSERT_TRUE(g.depth) << (n.texts().empty() ? "" : n.texts()[0]);
  EXPECT_TRUE(n.messages().empty());
  EXPECT_EQ(g.time1, 60000);
  EXPECT_EQ(g.depth->number, 14);
  EXPECT_EQ(g.depth->caption, "Глуб.,м");
  const TYTFragment& f = g.depth->series[0];
  EXPECT_EQ(f.start, 60000);
  EXPECT_EQ(f.period, 1000);
  auto v = Values(*g.depth);
  // From 60 s to 1060 s there are 1000 steps, so 1001 samples with both ends, plus 4 beyond point
  // 2. The slope is 1 m per step, which makes sample i equal to i metres.
  ASSERT_EQ(v.size(), 1005u);
  EXPECT_EQ(v[0], 0.0f);
  EXPECT_EQ(v[500], 500.0f);
  EXPECT_EQ(v[1000], 1000.0f);
  EXPECT_EQ(v[1004], 1004.0f);

  // Point 2 before point 1: the same line.
  GeneratedDepth sw = GenerateDepth(TimeOnly("0", "17", "40", "1000", "0", "1", "0", "0", "1"), params, n);
  ASSERT_TRUE(sw.depth);
  EXPECT_EQ(sw.time1, 60000);
  EXPECT_EQ(Values(*sw.depth), v);

  // Step "30": a 30 s period; "0.25" and an unknown step: 250 ms.
  EXPECT_EQ(GenerateDepth(TimeOnly("0", "0", "0", "0", "1", "0", "0", "100", "30"), params, n).depth->series[0].period,
            30000);
  EXPECT_EQ(GenerateDepth(TimeOnly("0", "0", "0", "0", "1", "0", "0", "100", ""), params, n).depth->series[0].period,
            250);
}

TEST(DepthGenerator, DateFormatUsesTheGraphYear) {
  CXQVLparams params;
  test::ScriptedNotifier n;
  GeneratorRequest r;
  r.dateFormat = true;
  r.graphStartMs = kGraphStart;
  r.point1 = {"5", "17", "10", "30", "0", "100"};
  r.point2 = {"5", "17", "11", "30", "0", "200"};
  r.step = "5";
  GeneratedDepth g = GenerateDepth(r, params, n);
  ASSERT_TRUE(g.depth);
  // 10:30 less the graph's 10:00. The request has no field for a year, so the result depends on
  // taking it from graphStartMs.
  EXPECT_EQ(g.time1, 30 * 60000);
  // One hour at 5 s is 720 steps; the closing sample and the four extra steps add 5.
  EXPECT_EQ(g.depth->series[0].Count(), 720 + 5);
  // Sample 360 of 720 is halfway: 100 + (200 - 100) / 2 = 150.
  EXPECT_FLOAT_EQ(Values(*g.depth)[360], 150.0f);
  // A date that does not exist is a generation failure.
  r.point2.day = "31";
  r.point2.month = "6";
  g = GenerateDepth(r, params, n);
  EXPECT_FALSE(g.depth);
  EXPECT_EQ(n.texts().back(),
            "При генерации данных по каналу Глубина произошёл сбой с программе:\nНеправильная дата или время точки 2");
  EXPECT_EQ(n.messages().back().request.caption, "Сбой");
}

// The caption tells two kinds of refusal apart: one for unreadable fields and oversized requests,
// the other for readable points that cannot form a line. 480 h is 1,728,000 s, or 6,912,000 steps
// of 0.25 s; points 4 s apart do not fill one 5 s step.
TEST(DepthGenerator, RefusedInputs) {
  CXQVLparams params;
  struct Case {
    const char* what;
    GeneratorRequest request;
    const char* caption;
    const char* text;
  } cases[] = {
      {"20 days at 0.25 s", TimeOnly("0", "0", "0", "0", "480", "0", "0", "10", "0.25"), "Ошибка",
       kGenerationTooLarge},
      {"bad hour of point 1", TimeOnly("x", "0", "0", "0", "1", "0", "0", "10", "1"), "Ошибка",
       "В поле Точка1.час неправильное число"},
      {"bad depth of point 2", TimeOnly("0", "0", "0", "0", "1", "0", "0", "1.5", "1"), "Ошибка",
       "В поле Точка2.глубина неправильное число"},
      {"points less than a step apart", TimeOnly("0", "0", "0", "0", "0", "0", "4", "10", "5"), "Сбой",
       "При генерации данных по каналу Глубина произошёл сбой с программе:\n"
       "Точки отстоят друг от друга меньше чем на шаг по времени"},
  };
  for (const auto& c : cases) {
    // A new notifier for each case keeps the count of exactly one message free of earlier cases.
    test::ScriptedNotifier n;
    GeneratedDepth g = GenerateDepth(c.request, params, n);
    EXPECT_FALSE(g.depth) << c.what;
    ASSERT_EQ(n.messages().size(), 1u) << c.what;
    EXPECT_EQ(n.messages()[0].request.caption, c.caption) << c.what;
    EXPECT_EQ(n.messages()[0].request.text, c.text) << c.what;
  }
  // In the date format the month is read first.
  GeneratorRequest r;
  // dateFormat is not set here, so this check also relies on the date format being the default of
  // GeneratorRequest.
  r.point1 = {"май", "1", "0", "0", "0", "0"};
  r.point2 = {"5", "1", "1", "0", "0", "10"};
  test::ScriptedNotifier n;
  EXPECT_FALSE(GenerateDepth(r, params, n).depth);
  EXPECT_EQ(n.texts()[0], "В поле Точка1.месяц неправильное число");
}

// Unit 0 is seconds, 1 minutes and 2 hours: "-3" in hours gives -3 * 3600000 = -10800000 ms.
// Unreadable or empty text becomes a shift of 0, and the text handed back for the field is then
// "0"; spaces are trimmed.
TEST(DepthShiftAmount, UnitsAndBadText) {
  struct Case {
    const char* field;
    int unit;
    int64_t ms;
    const char* shown;
  } cases[] = {{"5", 1, 300000, "5"}, {"abc", 0, 0, "0"}, {"-3", 2, -10800000, "-3"}, {" 7 ", 0, 7000, "7"},
               {"", 1, 0, "0"}};
  for (const auto& c : cases) {
    DepthShift s = ReadDepthShift(c.field, c.unit);
    EXPECT_EQ(s.shiftMs, c.ms) << c.field;
    EXPECT_EQ(s.fieldText, c.shown) << c.field;
  }
}

TEST(DepthStretchFields, LimitsAndMessages) {
  StretchFields ok{"5", "17", "10", "30", "15"};
  EXPECT_EQ(ReadStretchInstant(ok, 1, true, kGraphStart), ToFileTimeMs(test::Civil(2023, 5, 17, 10, 30, 15)));
  // Without the date format the month and day in the fields are ignored.
  EXPECT_EQ(ReadStretchInstant(ok, 3, false, kGraphStart), kGraphStart + (10 * 3600 + 30 * 60 + 15) * 1000LL);
  // The number selects the interval end named in the message. 30 February has a month and a day
  // that are each plausible, and it is the day that gets reported.
  struct Case {
    StretchFields f;
    int field;
    const char* text;
  } cases[] = {
      {{"5", "17", "24", "0", "0"}, 1, "В поле Исходный интервал-От-час неправильное число"},
      {{"13", "1", "0", "0", "0"}, 2, "В поле Исходный интервал-До-месяц неправильное число"},
      {{"5", "17", "1", "-1", "0"}, 3, "В поле Необходимый интервал-От-минута неправильное число"},
      {{"5", "17", "1", "1", "60"}, 4, "В поле Необходимый интервал-До-секунда неправильное число"},
      {{"2", "30", "1", "1", "1"}, 1, "В поле Исходный интервал-От-день неправильное число"},
  };
  for (const auto& c : cases) {
    try {
      ReadStretchInstant(c.f, c.field, true, kGraphStart);
      // Reached only when nothing was thrown; without it a bad field that is accepted would pass
      // unnoticed.
      ADD_FAILURE() << c.text;
    } catch (const TextError& e) {
      EXPECT_EQ(e.Message(), c.text);
    }
  }
}

TEST(DepthStretchFields, StretchInOrderOrRefused) {
  // A log from 10:00:00 to 10:00:10 (words in ms of version 24: 0.99865 ms).
  TDepthLog log;
  std::vector<DepthFileRecord> recs;
  for (int i = 0; i <= 10; ++i) recs.push_back(test::MakeRecord({i * 100, i * 1001}));
  log.Assign(recs, kGraphStart, 24);
  test::ScriptedNotifier n;
  // Time-only fields: source 0:00:02..0:00:06, required entered backwards.
  StretchFields f[4] = {{"", "", "0", "0", "2"}, {"", "", "0", "0", "6"}, {"", "", "0", "0", "12"}, {"", "", "0", "0", "4"}};
  // Copied before either stretch, so both start from the same records.
  TDepthLog expected = log;
  // Source from and to, then required from and to in rising order: 4 s to 12 s, although the
  // fields hold 12 and then 4.
  ASSERT_TRUE(expected.Stretch(kGraphStart + 2000, kGraphStart + 6000, kGraphStart + 4000, kGraphStart + 12000));
  ASSERT_TRUE(StretchFromFields(log, f, false, kGraphStart, n));
  EXPECT_TRUE(n.messages().empty());
  EXPECT_EQ(log.records(), expected.records());
  // A source end past the log's end is refused and changes nothing.
  StretchFields late[4] = {f[0], {"", "", "0", "0", "30"}, f[2], f[3]};
  EXPECT_FALSE(StretchFromFields(log, late, false, kGraphStart, n));
  EXPECT_EQ(log.records(), expected.records());
  ASSERT_EQ(n.messages().size(), 1u);
  EXPECT_EQ(n.messages()[0].request.caption, "Ошибка");
  EXPECT_EQ(n.texts()[0], kStretchRefused);
  // A bad field: its message, no stretch.
  StretchFields bad[4] = {{"", "", "24", "0", "0"}, f[1], f[2], f[3]};
  // Hour 24 is refused here even as time only, unlike in the generator's points.
  EXPECT_FALSE(StretchFromFields(log, bad, false, kGraphStart, n));
  EXPECT_EQ(n.texts().back(), "В поле Исходный интервал-От-час неправильное число");
}

}  // namespace
}  // namespace qv
