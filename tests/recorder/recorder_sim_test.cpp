#include <gtest/gtest.h>

#include <cmath>

#include "depth/depth_log.h"
#include "recorder_rig.h"

namespace qv {
namespace {

// An ascent from 105 m in virtual time with the counter simulator in
// memory: type-0 counter, short frames between long ones, a wheel that
// counts 0.4 % too little, a mark every 10 m.
sim::CounterSimConfig Ascent() {
  sim::CounterSimConfig cfg;
  cfg.counterType = 0;
  cfg.longEvery = 4;
  cfg.startDepthCm = 10500;
  cfg.startCount = 10500;
  cfg.motion = {{3000, 0}, {40000, -200.0}, {3000, 0}};
  cfg.wheelScale = 0.996;
  cfg.markSpacingCm = 1000;
  cfg.firstMarkCm = 0;
  return cfg;
}

TEST(RecorderSim, AnAscentKeepsTheWindowOnTheMarksAbove) {
  test::SimRig rig(Ascent());
  test::TempDir dir;
  rig.core->SetDepth("105");
  rig.core->SetExpectedMark("100");
  rig.RunMs(600);
  ASSERT_EQ(rig.model.ExpectedMark(), 10000);
  rig.svc.dialogs.NextFile(dir.file("up.log"));
  rig.core->RecordTo();
  ASSERT_TRUE(rig.core->Recording());
  rig.RunMs(46000);
  const int32_t fileStart = rig.core->FileStartCounterTime();
  rig.core->StopRecording();

  const auto marks = rig.model.Marks();
  ASSERT_EQ(marks.size(), 8u);  // 100 m up to 30 m
  for (size_t k = 0; k < marks.size(); ++k) {
    EXPECT_DOUBLE_EQ(marks[k].markCm, 10000 - 1000.0 * k);
    EXPECT_EQ(marks[k].expected, static_cast<int32_t>(10000 - 1000 * k)) << k;
    EXPECT_TRUE(marks[k].corrected) << k;
  }
  EXPECT_EQ(rig.display.direction, "ОСТАНОВКА");
  EXPECT_TRUE(rig.svc.notifier.messages().empty());

  TDepthLog log;
  ASSERT_TRUE(log.LoadFromFile(dir.file("up.0.log"), rig.svc.notifier));
  EXPECT_EQ(log.startDepth(), 10500);
  EXPECT_NEAR(log.endDepth(), 2500, 8);
  int marked = 0;
  for (const auto& r : log.records()) {
    const int64_t counterTime = fileStart + r.timeWord / 10;
    ASSERT_NEAR(r.DepthCm(), rig.model.TrueDepthCm(counterTime * 10), 8.0);
    marked += r.Mark();
  }
  EXPECT_GE(marked, 8);
}

TEST(RecorderSim, ACounterClockThatJumpsBackStopsRecordingAtTheThirdFrame) {
  sim::CounterSimConfig cfg;
  cfg.framePeriodMs = 150;  // one frame per tick
  cfg.motion = {{60000, 20.0}};
  test::SimRig rig(cfg);
  test::TempDir dir;
  rig.RunMs(600);
  rig.svc.dialogs.NextFile(dir.file("clock.log"));
  rig.core->RecordTo();
  rig.RunMs(3000);
  ASSERT_TRUE(rig.core->Recording());
  const int32_t before = rig.core->CounterTime();
  rig.model.JumpClock(-500);
  for (int i = 0; i < 12 && rig.core->Recording(); ++i) rig.Tick();
  EXPECT_FALSE(rig.core->Recording());
  EXPECT_EQ(rig.display.LastStatus().colour, StatusColour::Yellow);
  // Frames already on their way carry the old clock; none from after the
  // jump reaches the file.
  TDepthLog log;
  ASSERT_TRUE(log.LoadFromFile(dir.file("clock.0.log"), rig.svc.notifier));
  for (int i = 1; i < log.count(); ++i) EXPECT_GT(log.records()[i].timeWord, log.records()[i - 1].timeWord) << i;
  // Polling goes on: the clock is taken as it now is.
  rig.RunMs(1500);
  EXPECT_LT(rig.core->CounterTime(), before);
  EXPECT_FALSE(rig.core->Recording());
  EXPECT_GT(rig.core->DepthCm(), 70);
}

}  // namespace
}  // namespace qv
