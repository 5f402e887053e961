#include <gtest/gtest.h>

#include <cmath>

#include "common/last_error.h"
#include "depth/depth_channels.h"
#include "depth/depth_fixtures.h"
#include "depth/depth_log.h"
#include "settings/settings.h"
#include "support/scripted_services.h"

namespace qv {
namespace {

const int64_t kL0 = ToFileTimeMs(test::Civil(2023, 5, 17, 10, 0, 0));

// A version-20 log has exact tick times; version 24 words are 0.99865 ms, so
// the tests give times as words of the version they use.
TDepthLog LogOf(const std::vector<test::RecordSpec>& recs, int version = 24) {
  std::vector<DepthFileRecord> r;
  for (const auto& s : recs) r.push_back(test::MakeRecord(s));
  TDepthLog log;
  log.Assign(std::move(r), kL0, version);
  return log;
}

// Words of version 24 for a time in ms (rounded up so that the converted
// time is not below it).
int32_t W(int64_t ms) { return static_cast<int32_t>(std::ceil(ms / 0.99864533126907597)); }

std::vector<float> Samples(const TChanel& ch) {
  std::vector<float> v;
  for (int32_t f = 0; f < ch.series.Count(); ++f)
    for (int32_t i = 0; i < ch.series[f].Count(); ++i) v.push_back(static_cast<float>(ch.series[f].ValueAt(i)));
  return v;
}

TEST(DepthResample, StepsAndInterpolation) {
  // Records every 250 ms going down 10 cm each, then a 2 s gap with a mark at
  // its end.
  TDepthLog log = LogOf({{1000, W(0)}, {1010, W(250)}, {1020, W(500)}, {1100, W(2500), true}, {1110, W(2750)}});
  SampledSeries d = ResampleDepthLog(log, 5000, ResampleKind::Depth, 1);
  EXPECT_EQ(d.start, 5000);
  EXPECT_EQ(d.period, 250);
  // n = 2750 / 250 = 11 samples, all filled; a record exactly on a sample
  // time adds nothing, the next one fills that sample on the line to it.
  // The gap from 500 ms to 2500 ms is bridged on the straight line to 11.0 m.
  ASSERT_EQ(d.samples.size(), 11u);
  for (int i = 0; i < 11; ++i) EXPECT_NEAR(d.samples[i], 10.0 + 0.1 * i, 1e-4) << i;

  SampledSeries m = ResampleDepthLog(log, 5000, ResampleKind::Marks, 1);
  ASSERT_EQ(m.samples.size(), 11u);
  // Zero marks in the gap; the mark of the record at 2500 ms is sample 9,
  // the one that record fills.
  for (int i = 0; i < 11; ++i) EXPECT_EQ(m.samples[i], i == 9 ? 1.0f : 0.0f) << i;
}

TEST(DepthResample, RecordsInsideOneSampleAddNothing) {
  TDepthLog log = LogOf({{100, W(0)}, {200, W(100), true}, {300, W(200)}, {400, W(260)}, {500, W(510)}});
  SampledSeries m = ResampleDepthLog(log, 0, ResampleKind::Marks, 1);
  // Samples at 0 and 250 (the record at 260 ms); the mark at 100 ms is lost.
  ASSERT_EQ(m.samples.size(), 2u);
  EXPECT_EQ(m.samples[1], 0.0f);
  SampledSeries d = ResampleDepthLog(log, 0, ResampleKind::Depth, -1);  // k <= 0 counts as 1
  EXPECT_FLOAT_EQ(d.samples[0], 1.0f);
}

TEST(DepthResample, ShortAndBrokenLogs) {
  // All records less than 250 ms after the first: no samples.
  EXPECT_TRUE(ResampleDepthLog(LogOf({{0, 0}, {10, W(100)}, {20, W(249)}}), 0, ResampleKind::Depth, 1).samples.empty());
  EXPECT_THROW(ResampleDepthLog(LogOf({}), 0, ResampleKind::Depth, 1), TextError);
  try {
    ResampleDepthLog(LogOf({{0, 500}, {10, 400}}), 0, ResampleKind::Depth, 1);
    FAIL();
  } catch (const TextError& e) {
    EXPECT_EQ(e.Message(), "Время конца записи меньше времени начала");
  }
  // The multiplier scales depth, not marks.
  auto log = LogOf({{100, 0}, {200, W(250)}, {300, W(500), true}});
  EXPECT_FLOAT_EQ(ResampleDepthLog(log, 0, ResampleKind::Depth, 2).samples[1], 4.0f);
  EXPECT_EQ(ResampleDepthLog(log, 0, ResampleKind::Marks, 2).samples[1], 1.0f);
}

SampledSeries DepthRamp(size_t n, double metresPerSample) {
  SampledSeries s;
  s.start = 777;
  s.period = 250;
  for (size_t i = 0; i < n; ++i) s.samples.push_back(static_cast<float>(i * metresPerSample));
  return s;
}

TEST(DepthSpeed, FromDepthSamples) {
  // 19 samples: too few.
  try {
    SpeedFromDepth(DepthRamp(19, 0.25), 1, 1, "Глуб.,м");
    FAIL();
  } catch (const TextError& e) {
    EXPECT_EQ(e.Message(), "Слишком мало исходных точек в канале 'Глуб.,м' для расчета");
  }
  // 20 samples of 1 m/s: 5 speed samples, 3600 m/h after the first.
  SampledSeries s = SpeedFromDepth(DepthRamp(20, 0.25), 1, 1, "x");
  EXPECT_EQ(s.start, 777);
  EXPECT_EQ(s.period, 1000);
  EXPECT_EQ(s.samples, (std::vector<float>{0, 3600, 3600, 3600, 3600}));
  // Over the last 5 s once there are more than 5 s of depth: a step in depth
  // shows for 5 s.
  SampledSeries step;
  step.samples.assign(60, 0.0f);
  for (size_t i = 28; i < 60; ++i) step.samples[i] = 10.0f;
  s = SpeedFromDepth(step, 1, 1, "x");
  ASSERT_EQ(s.samples.size(), 15u);
  std::vector<float> expected = {0, 0, 0, 0, 0, 0, 0, 7200, 7200, 7200, 7200, 7200, 0, 0, 0};
  EXPECT_EQ(s.samples, expected);
  // Multiplier 2, and averaging 3 smooths with alpha 0.5 from 0.
  s = SpeedFromDepth(DepthRamp(24, 0.25), 2, 3, "x");
  EXPECT_EQ(s.samples, (std::vector<float>{0, 3600, 5400, 6300, 6750, 6975}));
  // Averaging 1 (and 0) leaves it unsmoothed.
  EXPECT_EQ(SpeedFromDepth(DepthRamp(24, 0.25), 1, 0, "x").samples,
            (std::vector<float>{0, 3600, 3600, 3600, 3600, 3600}));
}

TEST(DepthChannelsBuild, LabelsSeriesAndFailures) {
  CXQVLparams params;
  params.PropChan[kDepthChannel].scale = -1;  // counts as 1
  test::ScriptedNotifier n;
  std::vector<test::RecordSpec> recs;
  for (int i = 0; i <= 40; ++i) recs.push_back({i * 25, W(i * 250), i == 20});
  TDepthLog log = LogOf(recs);
  DepthChannels ch = BuildDepthChannels(log, 60000, params, n);
  EXPECT_TRUE(n.messages().empty());
  ASSERT_TRUE(ch.depth && ch.marks && ch.speed);
  EXPECT_EQ(ch.depth->number, 14);
  EXPECT_EQ(ch.depth->caption, "Глуб.,м");
  EXPECT_EQ(ch.depth->text, "Глубина");
  EXPECT_EQ(ch.depth->ComponentName(), "Chanel14Mi");
  EXPECT_EQ(ch.marks->caption, "ММ");
  EXPECT_EQ(ch.speed->caption, "V,м/ч");
  EXPECT_FALSE(ch.depth->checked);
  ASSERT_EQ(ch.depth->series.Count(), 1);
  EXPECT_EQ(ch.depth->series[0].start, 60000);
  EXPECT_EQ(ch.depth->series[0].period, 250);
  auto depth = Samples(*ch.depth);
  ASSERT_EQ(depth.size(), 40u);
  EXPECT_FLOAT_EQ(depth[39], 9.75f);
  auto marks = Samples(*ch.marks);
  EXPECT_EQ(marks[19], 1.0f);
  EXPECT_EQ(std::count(marks.begin(), marks.end(), 1.0f), 1);
  auto speed = Samples(*ch.speed);
  ASSERT_EQ(speed.size(), 10u);
  EXPECT_NEAR(speed[9], 3600, 1);  // 1 m/s
  EXPECT_EQ(ch.speed->series[0].period, 1000);

  // A log too short for speed: depth and marks, an empty speed channel and
  // the speed's failure message.
  n.Clear();
  ch = BuildDepthChannels(LogOf({{0, 0}, {10, W(250)}, {20, W(500)}}), 0, params, n);
  EXPECT_EQ(Samples(*ch.depth).size(), 2u);
  EXPECT_EQ(ch.speed->series.Count(), 0);
  ASSERT_EQ(n.messages().size(), 1u);
  EXPECT_EQ(n.messages()[0].request.caption, "Сбой");
  EXPECT_EQ(n.messages()[0].request.icon, MsgIcon::Information);
  EXPECT_EQ(n.messages()[0].request.text,
            "При вычислении данных по каналу Скорость произошёл сбой с программе:\n"
            "Слишком мало исходных точек в канале 'Глуб.,м' для расчета");

  // Times that go backwards: depth and marks fail, each reported, then speed.
  n.Clear();
  ch = BuildDepthChannels(LogOf({{0, 1000}, {10, 10}}), 0, params, n);
  ASSERT_EQ(n.texts().size(), 3u);
  EXPECT_EQ(n.texts()[0],
            "При вычислении данных по каналу Глубина произошёл сбой с программе:\nВремя конца записи меньше времени "
            "начала");
  EXPECT_EQ(n.texts()[1].rfind("При вычислении данных по каналу Магн.Метки", 0), 0u);
  EXPECT_EQ(ch.depth->series.Count(), 0);

  // No log, no channels and no message.
  n.Clear();
  ch = BuildDepthChannels(TDepthLog(), 0, params, n);
  EXPECT_FALSE(ch.depth);
  EXPECT_TRUE(n.messages().empty());
}

TEST(DepthChannelsBuild, LongLogsSpanSeveralFragments) {
  SampledSeries s;
  s.start = 100;
  s.period = 250;
  s.samples.assign(kMaxFragmentSamples + 10, 1.5f);
  TYTFragmentList list = SeriesOf(s);
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list[0].Count(), kMaxFragmentSamples);
  EXPECT_EQ(list[1].Count(), 10);
  EXPECT_EQ(list[1].start, 100 + 250LL * kMaxFragmentSamples);
  EXPECT_EQ(SeriesOf(SampledSeries{}).Count(), 0);
}

}  // namespace
}  // namespace qv
