#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "depth/depth_log.h"
#include "recorder_rig.h"
#include "sim/counter_sim.h"

namespace qv {
namespace {

// The recorder with the real serial link on a pseudo-terminal, against the
// counter simulator at 19200-baud pacing, in real time: a descent of 72 m
// with a magnetic mark every 10 m and a wheel that counts 0.4 % too much.
TEST(RecorderPtyIntegration, ADescentWithMarksBecomesADepthFileSeries) {
  sim::CounterSimConfig cfg;
  cfg.counterType = 1;
  cfg.longEvery = 3;  // short frames between the long ones
  cfg.framePeriodMs = 100;
  cfg.stepCm = 1.0;
  cfg.startTime = 5000;
  cfg.motion = {{3000, 0}, {36000, 200.0}, {2000, 0}};
  cfg.wheelScale = 1.004;
  cfg.markSpacingCm = 1000;
  cfg.firstMarkCm = 1000;
  sim::CounterPtySim counter(cfg);
  ASSERT_TRUE(counter.ok()) << counter.error();

  test::TempDir dir;
  test::ScriptedNotifier notifier;
  test::ScriptedFileDialogs dialogs;
  RealPacer pacer;
  test::RecordingDisplay display;
  RecorderSettings settings;
  settings.linkKind = LinkKind::Serial;
  settings.port = PortEntry(counter.SlavePath(), "");
  RecorderCore core(Services{&notifier, &dialogs, nullptr, &pacer}, &display, settings);

  ASSERT_TRUE(counter.Start());
  core.Start();
  for (int i = 0; i < 40 && core.StatusTag() != LabelTag::Usable; ++i) core.Run(150);
  ASSERT_EQ(core.StatusTag(), LabelTag::Usable) << display.LastStatus().text;
  // The tool stands at 0 m; the first mark is expected at 10 m.
  core.SetDepth("0");
  core.SetExpectedMark("10,0");
  core.Run(450);
  ASSERT_EQ(counter.Model().ExpectedMark(), 1000);
  ASSERT_EQ(counter.Model().HalfWidth(), 50);

  dialogs.NextFile(dir.file("run.log"));
  core.RecordTo();
  ASSERT_TRUE(core.Recording());
  while (counter.ElapsedMs() < 41000) core.Run(500);
  const int32_t fileStart = core.FileStartCounterTime();
  core.StopRecording();
  counter.Stop();

  EXPECT_TRUE(notifier.messages().empty()) << notifier.messages().front().request.text;
  for (const auto& s : notifier.sounds()) EXPECT_NE(s, "SystemHand");
  EXPECT_GT(counter.BytesSent(), 0);
  // The line carried no more than 19200 baud allows.
  EXPECT_LE(counter.BytesSent(), 1920 * (counter.ElapsedMs() / 1000 + 1));

  TDepthLog log;
  ASSERT_TRUE(log.LoadFromFile(dir.file("run.0.log"), notifier));
  EXPECT_FALSE(std::filesystem::exists(dir.file("run.1.log")));
  ASSERT_GT(log.count(), 100) << "a record at every new count";
  EXPECT_GT(log.maxDepth(), 7000);

  // Every record is where the tool was at its counter time: the wheel's
  // error (4 cm in 10 m) is taken out at each mark.
  double worst = 0;
  for (int i = 0; i < log.count(); ++i) {
    const DepthFileRecord& r = log.records()[i];
    const int64_t counterTime = fileStart + r.timeWord / 10;  // hundredths
    const double truth = counter.Model().TrueDepthCm((counterTime - cfg.startTime) * 10);
    worst = std::max(worst, std::fabs(r.DepthCm() - truth));
    ASSERT_NEAR(r.DepthCm(), truth, 8.0) << "record " << i << " at " << counterTime;
  }
  RecordProperty("worst_depth_error_cm", std::to_string(worst));

  // The correction window followed the marks: every mark fell into the
  // window it was expected in and corrected the count.
  const auto marks = counter.Model().Marks();
  ASSERT_EQ(marks.size(), 7u);
  for (size_t k = 0; k < marks.size(); ++k) {
    EXPECT_DOUBLE_EQ(marks[k].markCm, 1000.0 * (k + 1));
    EXPECT_EQ(marks[k].expected, static_cast<int32_t>(1000 * (k + 1))) << k;
    EXPECT_TRUE(marks[k].corrected) << k;
    EXPECT_NEAR(marks[k].countBefore, 1000.0 * (k + 1), 6) << "the wheel's error before the mark";
  }
  EXPECT_EQ(counter.Model().ExpectedMark(), 8000);

  // And each mark is in the file, close after its depth.
  for (const auto& m : marks) {
    bool found = false;
    for (const auto& r : log.records())
      if (r.Mark() && r.DepthCm() >= m.markCm - 5 && r.DepthCm() <= m.markCm + 120) found = true;
    EXPECT_TRUE(found) << "mark at " << m.markCm;
  }
}

// The counter falls silent and comes back; it sends garbage; its port
// vanishes: the recorder keeps going and says what happened.
TEST(RecorderPtyIntegration, SilenceAndGarbageNeverStopTheRecorder) {
  sim::CounterSimConfig cfg;
  cfg.framePeriodMs = 100;
  cfg.motion = {{60000, 50.0}};
  sim::CounterPtySim counter(cfg);
  ASSERT_TRUE(counter.ok()) << counter.error();
  test::TempDir dir;
  test::ScriptedNotifier notifier;
  test::ScriptedFileDialogs dialogs;
  RealPacer pacer;
  test::RecordingDisplay display;
  RecorderSettings settings;
  settings.port = PortEntry(counter.SlavePath(), "");
  RecorderCore core(Services{&notifier, &dialogs, nullptr, &pacer}, &display, settings);
  ASSERT_TRUE(counter.Start());
  core.Start();
  for (int i = 0; i < 40 && core.StatusTag() != LabelTag::Usable; ++i) core.Run(150);
  ASSERT_EQ(core.StatusTag(), LabelTag::Usable);
  dialogs.NextFile(dir.file("quiet.log"));
  core.RecordTo();
  ASSERT_TRUE(core.Recording());
  core.Run(1500);

  counter.Model().SetSilent(true);
  core.Run(3000);
  EXPECT_TRUE(core.Recording()) << "silence does not stop recording";
  const double before = core.DepthCm();
  std::vector<uint8_t> junk(3000);
  for (size_t i = 0; i < junk.size(); ++i) junk[i] = static_cast<uint8_t>((i * 37 + 11) ^ (i >> 3));
  counter.Model().InjectBytes(junk);
  counter.Model().SetSilent(false);
  core.Run(4000);
  EXPECT_TRUE(core.Recording());
  EXPECT_GT(core.DepthCm(), before + 100) << "frames are found again after the garbage";
  EXPECT_FALSE(core.Worker().Ended());
  core.StopRecording();

  TDepthLog log;
  ASSERT_TRUE(log.LoadFromFile(dir.file("quiet.0.log"), notifier));
  EXPECT_GT(log.count(), 10);
}

}  // namespace
}  // namespace qv
