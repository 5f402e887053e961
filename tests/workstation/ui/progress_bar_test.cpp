// The main window's progress bar around the long jobs: a memory reading
// against the paced instrument simulator (with the time it still needs), a
// reading that fails, and the splitting and calculation of a data file.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QTest>
#include <QToolButton>

#include "common/ui/progress_bar_panel.h"
#include "instrument/memory_reader.h"
#include "sim/synth.h"
#include "support/pty_instrument.h"
#include "support/scripted_services.h"
#include "graph/ui/graph_form.h"
#include "workstation/ui/graph_windows.h"
#include "workstation/ui/logo_app_form.h"

namespace qv {
namespace {

QString Q(const char* s) { return QString::fromUtf8(s); }

class MainWindowProgressGui : public ::testing::Test {
 protected:
  void SetUp() override {
    params.AutoReadState = false;
    params.RezDir = dir.path().string();
    params.BankDir = dir.path().string();
    params.TempFile = dir.file("pribdata.tmp");
  }
  void StartInstrument(bool pace) {
    sim::RunDescription run = sim::StandardRun(ModelThird, 3);
    run.third.formatVersion = 5;
    run.third.firmwareBuild = 4;
    const sim::SynthesizedRun r = sim::Synthesize(run);
    instrument = std::make_unique<test::PtyInstrument>(std::vector<uint8_t>(r.charBuf.begin(), r.charBuf.end()),
                                                       std::vector<uint8_t>(r.statusBuf.begin(), r.statusBuf.end()),
                                                       r.image, 0, pace);
    ASSERT_TRUE(instrument->Start()) << instrument->error();
    params.PortName = instrument->SlavePath();
    params.PortSerial = "RS-232C";
  }
  void ShowWindow() {
    form = std::make_unique<TLogoAppForm>(params);
    form->SetServices(&s.notifier, &s.dialogs);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    bar = form->progressPanel();
    ASSERT_NE(bar, nullptr);
    // Every value the bar takes, and whether it was shown then.
    QObject::connect(bar->findChild<QProgressBar*>("ProgressBar"), &QProgressBar::valueChanged, [this](int v) {
      values.push_back(v);
      if (bar->isVisible()) shownValues.push_back(v);
    });
  }
  void TearDown() override {
    form.reset();
    if (instrument) instrument->Stop();
  }
  bool Idle() {
    return !form->operations().stateReader() && !form->operations().dataReader() &&
           form->findChild<QAction*>("PribReadStat")->isEnabled();
  }
  QString Panel(int i) { return form->findChild<QLabel*>(QString("StatusPanel%1").arg(i))->text(); }

  test::TempDir dir;
  CXQVLparams params;
  test::ScriptedServices s;
  std::unique_ptr<test::PtyInstrument> instrument;
  std::unique_ptr<TLogoAppForm> form;
  ProgressBarPanel* bar = nullptr;
  std::vector<int> values, shownValues;
};

TEST_F(MainWindowProgressGui, AMemoryReadingShowsTheBarAndTheTimeItStillNeeds) {
  StartInstrument(true);
  ShowWindow();
  EXPECT_FALSE(bar->isVisible()) << "no job yet";
  s.dialogs.NextFile(dir.file("run.b3d"));
  QTest::keyClick(form.get(), Qt::Key_F9);
  ASSERT_TRUE(QTest::qWaitFor([&] { return form->operations().dataReader() != nullptr; }, 30000))
      << (s.notifier.texts().empty() ? "no message" : s.notifier.texts().back());

  // At half of the pages: the bar is up beside the panel's own percentage,
  // and its estimate is measured against the time the rest really takes.
  const TPribMemReadTrd* reader = form->operations().dataReader();
  const size_t total = reader->TotalBytes();
  ASSERT_GT(total, 40u * 256) << "a reading long enough to estimate";
  ASSERT_TRUE(QTest::qWaitFor([&] { return reader->BytesRead() * 2 >= total; }, 120000));
  QElapsedTimer clock;
  clock.start();
  const qint64 told = bar->RemainingMs();
  EXPECT_TRUE(bar->isVisible());
  EXPECT_TRUE(Panel(2).endsWith(" %")) << Panel(2).toStdString();
  EXPECT_NEAR(bar->Percent(), Panel(2).section(' ', 0, 0).toDouble(), 2.0) << "the bar shows the panel's figure";
  EXPECT_TRUE(bar->findChild<QLabel*>("RemainingLbl")->isVisible());
  EXPECT_TRUE(bar->findChild<QLabel*>("RemainingLbl")->text().startsWith(Q("осталось ")));
  // The window as the crew sees it now, at its designed size and at the
  // smallest (QT_SCALE_FACTOR=2: the pictures at 200 %): the bar and the time
  // left stand beside the panels, none over another.
  auto* left = bar->findChild<QLabel*>("RemainingLbl");
  for (QSize size : {QSize(TLogoAppForm::kMinWidth, TLogoAppForm::kMinHeight), QSize(760, 560)}) {
    form->resize(size);
    QApplication::processEvents();
    const QRect barRect(bar->mapTo(form.get(), QPoint(0, 0)), bar->size());
    EXPECT_LE(form->findChild<QLabel*>("StatusPanel2")->geometry().right(), bar->geometry().left()) << size.width();
    EXPECT_LE(barRect.right(), form->width()) << size.width();
    EXPECT_GE(left->width(), left->sizeHint().width()) << "the time left is not cut";
  }
  const QString shot = QString::fromUtf8(QUORVEL_BINARY_DIR) + "/screenshot_main_window_reading" +
                       (form->devicePixelRatio() > 1.5 ? "_200" : "") + ".png";
  EXPECT_TRUE(form->grab().save(shot));
  ASSERT_TRUE(QTest::qWaitFor([&] { return reader->BytesRead() >= total; }, 120000));
  const qint64 real = clock.elapsed();
  ASSERT_GT(told, 0);
  EXPECT_LE(std::abs(told - real), real / 5) << "told " << told << " ms, the rest took " << real << " ms";

  ASSERT_TRUE(QTest::qWaitFor([&] { return form->workstation().data.DataFileName == dir.file("run.b3d"); }, 30000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return Idle() && !bar->isVisible(); }, 10000));
  EXPECT_FALSE(bar->findChild<QLabel*>("RemainingLbl")->isVisible());
  EXPECT_EQ(bar->RemainingMs(), -1);
  // The link set-ups and the reading went up to the end on the bar.
  EXPECT_FALSE(shownValues.empty());
  EXPECT_EQ(*std::max_element(shownValues.begin(), shownValues.end()), ProgressBarPanel::kBarSteps);
}

TEST_F(MainWindowProgressGui, TheBarOfAReadingThatFailsGoesWithIt) {
  StartInstrument(false);
  // The memory pages never come; the state does.
  instrument->AddFault({test::PtyFault::Silence, 0xE0, -1, -1, 0, 0, 0});
  ShowWindow();
  QTest::keyClick(form.get(), Qt::Key_F9);
  ASSERT_TRUE(QTest::qWaitFor([&] { return form->operations().dataReader() != nullptr; }, 30000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return Idle(); }, 60000)) << Panel(1).toStdString();
  EXPECT_EQ(Panel(1), Q("Чтение завершилось с ошибкой"));
  EXPECT_EQ(Panel(2), "");
  EXPECT_FALSE(bar->isVisible());
  EXPECT_FALSE(bar->findChild<QLabel*>("RemainingLbl")->isVisible());
  // The set-ups (0 %, 10 %, 25 %, 100 %) and the reading's first steps were on the bar.
  ASSERT_GE(shownValues.size(), 4u);
  EXPECT_EQ(shownValues.front(), 0);
  EXPECT_EQ(shownValues[1], 100);
  EXPECT_EQ(shownValues[2], 250);
}

TEST_F(MainWindowProgressGui, SplittingAndCalculationShowTheBarAndHideIt) {
  ShowWindow();
  const std::string path = dir.file("run.b3d");
  sim::SynthesizeRun(sim::StandardRun(ModelThird, 7), ModelThird, path, dir.path().string());
  ASSERT_TRUE(form->OpenDataFileNamed(path));
  EXPECT_FALSE(shownValues.empty()) << "the splitting was on the bar";
  EXPECT_FALSE(bar->isVisible()) << "and it went with the splitting's texts";

  values.clear();
  shownValues.clear();
  form->findChild<QToolButton*>("VGraphBtn")->click();  // the calculation (no graph window here)
  ASSERT_GE(shownValues.size(), 3u);
  EXPECT_EQ(shownValues.front(), 0);
  EXPECT_EQ(shownValues.back(), ProgressBarPanel::kBarSteps);
  EXPECT_TRUE(std::is_sorted(shownValues.begin(), shownValues.end()));
  // The calculation's last word stays in the panels; the full bar goes soon.
  EXPECT_EQ(Panel(2), "100 %");
  EXPECT_TRUE(QTest::qWaitFor([&] { return !bar->isVisible(); }, ProgressBarPanel::kDoneShownMs * 4));
  EXPECT_EQ(Panel(2), "100 %");
}

TEST_F(MainWindowProgressGui, TheGraphWindowsBarFollowsTheCalculation) {
  ShowWindow();
  WorkstationWindows windows(*form, params);
  const std::string path = dir.file("run.b3d");
  sim::SynthesizeRun(sim::StandardRun(ModelThird, 7), ModelThird, path, dir.path().string());
  ASSERT_TRUE(form->OpenDataFileNamed(path));
  ProgressBarPanel* graphBar = windows.Graph().progressPanel();
  ASSERT_NE(graphBar, nullptr);
  std::vector<int> seen;
  QObject::connect(graphBar->findChild<QProgressBar*>("ProgressBar"), &QProgressBar::valueChanged,
                   [&](int v) { seen.push_back(v); });
  form->GraphAction(1);
  ASSERT_TRUE(windows.GraphShown());
  ASSERT_GE(seen.size(), 3u) << "the calculation was on the graph window's bar as well";
  EXPECT_EQ(seen.front(), 0);
  EXPECT_EQ(seen.back(), ProgressBarPanel::kBarSteps);
  EXPECT_TRUE(QTest::qWaitFor([&] { return graphBar->isHidden(); }, ProgressBarPanel::kDoneShownMs * 4));
  windows.CloseAll();
}

}  // namespace
}  // namespace qv
