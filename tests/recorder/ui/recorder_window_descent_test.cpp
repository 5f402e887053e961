// A two-hour descent through the recorder window, time-compressed: the
// counter simulator and the window's timer run on one virtual clock, the
// window repaints as it goes. Every record reaches the file, and the memory
// of the process stays flat.
#include <gtest/gtest.h>

#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <cmath>

#include "depth/depth_log.h"
#include "recorder/ui/recorder_dialogs.h"
#include "window_rig.h"

namespace qv {
namespace {

// Resident and peak resident memory of this process, kB (Linux; 0 elsewhere).
struct Memory {
  int64_t rssKb = 0, peakKb = 0;
};
Memory ProcessMemory() {
  Memory m;
  QFile f("/proc/self/status");
  if (!f.open(QIODevice::ReadOnly)) return m;
  for (const QByteArray& line : f.readAll().split('\n')) {
    const QList<QByteArray> parts = line.simplified().split(' ');
    if (parts.size() < 2) continue;
    if (parts[0] == "VmRSS:") m.rssKb = parts[1].toLongLong();
    if (parts[0] == "VmHWM:") m.peakKb = parts[1].toLongLong();
  }
  return m;
}

TEST(RecorderWindowSlow, ATwoHourDescentWritesEveryRecordInFlatMemory) {
  constexpr int64_t kRunMs = 2 * 3600 * 1000;
  sim::CounterSimConfig cfg;
  cfg.framePeriodMs = 100;
  cfg.longEvery = 1;  // (a read with short frames only would be ignored)
  cfg.startTime = 2000;
  cfg.motion = {{30000, 0}, {kRunMs, 80.0}};  // 0.8 m/s: 5760 m in two hours
  cfg.wheelScale = 1.003;                      // the wheel counts 0.3 % too much
  cfg.markSpacingCm = 1000;
  cfg.firstMarkCm = 1000;
  test::WindowRig rig(cfg);
  rig.form->resize(500, 290);
  rig.Connect();
  rig.form->SetupDlg()->MMEd->setText(test::Q("10"));
  rig.form->SetupDlg()->SetMMBtn->click();
  rig.RunMs(1500);
  rig.Record("descent.log");
  ASSERT_TRUE(rig.form->Core().Recording());
  const std::string file = rig.dir.file("descent.0.log");

  Memory early;
  int64_t ticks = 0;
  const int64_t endMs = rig.svc.pacer.NowMs() + kRunMs;
  while (rig.svc.pacer.NowMs() < endMs) {
    rig.Tick();
    if (++ticks % 64 == 0) QApplication::processEvents();  // the window repaints
    if (ticks == 24000) early = ProcessMemory();             // one hour in
  }
  const int32_t fileStart = rig.form->Core().FileStartCounterTime();
  rig.form->findChild<QToolButton*>("WriteTbtn")->click();
  const Memory late = ProcessMemory();

  TDepthLog log;
  test::ScriptedNotifier n;
  ASSERT_TRUE(log.LoadFromFile(file, n)) << (n.texts().empty() ? "" : n.texts().back());
  // Every record written is in the file; moving, the count changes on every
  // tick: one record a tick.
  EXPECT_EQ(log.count(), rig.form->RecordsWritten());
  EXPECT_GE(log.count(), ticks * 98 / 100) << ticks << " ticks";
  EXPECT_GT(log.maxDepth(), 570000);
  double worst = 0;
  for (int i = 0; i < log.count(); ++i) {
    const DepthFileRecord& r = log.records()[i];
    if (i > 0) {
      ASSERT_GE(r.timeWord, log.records()[i - 1].timeWord) << i;
      ASSERT_LE(r.timeWord - log.records()[i - 1].timeWord, 2200) << "a record at least every 2 s, " << i;
    }
    // Where the tool was at the record's counter time, the wheel's error
    // taken out at each mark.
    const int64_t counterTime = fileStart + r.timeWord / 10;
    const double truth = rig.model.TrueDepthCm((counterTime - cfg.startTime) * 10);
    worst = std::max(worst, std::fabs(r.DepthCm() - truth));
  }
  EXPECT_LT(worst, 8.0) << "cm";
  EXPECT_GE(rig.model.Marks().size(), 570u) << "a mark every 10 m";
  for (const auto& m : rig.model.Marks()) EXPECT_TRUE(m.corrected) << "the window met the mark at " << m.markCm;

  const int64_t growthKb = late.rssKb - early.rssKb;
  RecordProperty("peak_rss_kb", static_cast<int>(late.peakKb));
  RecordProperty("rss_growth_kb_second_hour", static_cast<int>(growthKb));
  std::printf("two-hour descent: %lld ticks, %d records, peak RSS %lld kB, RSS %lld kB after one hour, %lld kB at the end\n",
              static_cast<long long>(ticks), log.count(), static_cast<long long>(late.peakKb),
              static_cast<long long>(early.rssKb), static_cast<long long>(late.rssKb));
  if (early.rssKb > 0) {
    EXPECT_LT(growthKb, 4096) << "the second hour must not grow the process";
  }
}

}  // namespace
}  // namespace qv
