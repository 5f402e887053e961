// The status bar's progress bar: it follows the percent panel's text, from
// the window thread and from a worker, and hides when the job has ended.
#include <gtest/gtest.h>

#include <QLabel>
#include <QMainWindow>
#include <QStatusBar>
#include <QTest>
#include <thread>

#include "common/ui/progress_bar_panel.h"
#include "common/ui/qt_services.h"

namespace qv {
namespace {

// A shown window with three text panels, a bar in its status bar and the sink that feeds both. The
// widgets belong to the window, and the sink is declared last so that it is destroyed before the
// widgets it points to.
class ProgressBarPanelGui : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < 3; ++i) {
      panels.append(new QLabel(&window));
      window.statusBar()->addWidget(panels.back());
    }
    bar = new ProgressBarPanel(window.statusBar());
    window.statusBar()->addPermanentWidget(bar);
    sink = std::make_unique<QtStatusSink>(&window, panels);
    // Ties the bar to panel 2; texts for panels 0 and 1 must leave it alone.
    sink->FollowProgress(2, bar);
    window.show();
  }
  QMainWindow window;
  QList<QLabel*> panels;
  ProgressBarPanel* bar = nullptr;
  std::unique_ptr<QtStatusSink> sink;
};

TEST_F(ProgressBarPanelGui, FollowsThePercentPanelAndKeepsItsText) {
  // The window is already shown, so this is the bar's own hidden state and not that of its parent.
  EXPECT_FALSE(bar->isVisible()) << "hidden until a job starts";
  struct Step {
    int panel;
    const char* text;
    double percent;  // -1: hidden
  } steps[] = {
      {1, "Инициализация связи с прибором КВЕР-Б3 через COM1", -1},  // the text alone starts nothing
      {2, "0 %", 0},
      {2, "25 %", 25},
      {1, "Выполняется разденение данных по каналам. Инструкция №1", 25},
      {2, "12.3 %", 12.3},
      {2, "", -1},  // the job ended: the panel is cleared
      {2, "7 %", 7},
      {2, "Чтение завершилось с ошибкой", -1},
  };
  // The steps share one bar, so their order matters: the text on panel 1 after "25 %" must leave
  // the bar at 25, and "7 %" must bring it back after the clearing.
  for (const Step& s : steps) {
    sink->Status(s.panel, s.text);
    EXPECT_NEAR(bar->Percent(), s.percent, 0.05) << s.text;
    EXPECT_EQ(bar->isVisible(), s.percent >= 0) << s.text;
    EXPECT_EQ(panels[s.panel]->text(), QString::fromUtf8(s.text));
  }
}

TEST_F(ProgressBarPanelGui, AReportFromAWorkerThreadReachesTheBar) {
  std::thread worker([&] { sink->Status(2, "40 %"); });
  // The window thread handles no events while it waits here, so Status must queue its update and
  // return; if it waited for the window thread, both would hang.
  worker.join();
  ASSERT_TRUE(QTest::qWaitFor([&] { return bar->isVisible(); }, 2000));
  EXPECT_DOUBLE_EQ(bar->Percent(), 40);
  EXPECT_EQ(panels[2]->text(), "40 %");
}

TEST_F(ProgressBarPanelGui, AFullBarStaysAMomentUnlessTheNextJobGoesOn) {
  sink->Status(2, "100 %");
  EXPECT_TRUE(bar->isVisible());
  QTest::qWait(ProgressBarPanel::kDoneShownMs / 2);
  sink->Status(2, "3 %");  // the next job has begun: the bar stays
  // One and a half times kDoneShownMs has now passed since "100 %", so a hide still pending from
  // the finished job would have struck.
  QTest::qWait(ProgressBarPanel::kDoneShownMs);
  EXPECT_TRUE(bar->isVisible());
  EXPECT_DOUBLE_EQ(bar->Percent(), 3);
  sink->Status(2, "100 %");
  EXPECT_TRUE(QTest::qWaitFor([&] { return !bar->isVisible(); }, ProgressBarPanel::kDoneShownMs * 4));
  EXPECT_EQ(panels[2]->text(), "100 %") << "the panel keeps the job's last word";
}

TEST_F(ProgressBarPanelGui, TheTimeLeftShowsBesideTheBarAndGoesWithIt) {
  auto* left = bar->findChild<QLabel*>("RemainingLbl");
  ASSERT_NE(left, nullptr);
  sink->Status(2, "50 %");
  bar->SetRemainingMs(-1);
  EXPECT_FALSE(left->isVisible()) << "nothing known yet";
  // 750000 ms are 750 s, that is 12 min 30 s.
  bar->SetRemainingMs(750000);
  EXPECT_TRUE(left->isVisible());
  EXPECT_EQ(left->text(), QString::fromUtf8("осталось 12 мин. 30 c."));
  sink->Status(2, "");
  EXPECT_FALSE(left->isVisible());
  // Clearing the panel also resets the estimate to -1; otherwise the next job's "1 %" would bring
  // the old time back.
  EXPECT_EQ(bar->RemainingMs(), -1);
  sink->Status(2, "1 %");
  EXPECT_FALSE(left->isVisible()) << "a new job does not show the old estimate";
}

}  // namespace
}  // namespace qv
