// The recorder window in real time with its worker thread and the real serial
// link on a pseudo-terminal, against the counter simulator: a run end to end,
// the window's timer while the line misbehaves, and the mervik program killed
// while it records.
#include <gtest/gtest.h>

#include <QAction>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cmath>
#include <random>

#include "common/binary.h"
#include "depth/depth_import.h"
#include "depth/depth_log.h"
#include "recorder/ui/recorder_dialogs.h"
#include "settings/settings.h"
#include "window_rig.h"

namespace qv {
namespace {

using test::Q;

// The window on a counter simulator whose port is a stable link path, with
// scripted services and a settings store of its own, timer and worker real.
struct PtyWindow {
  test::TempDir dir;
  test::ScriptedNotifier notifier;
  test::ScriptedFileDialogs dialogs;
  RealPacer pacer;
  std::unique_ptr<RegistryStore> store;
  sim::CounterPtySim counter;
  std::unique_ptr<TForm1> form;

  // The port is a link in the test's folder, so that it keeps its name.
  explicit PtyWindow(sim::CounterSimConfig config) : counter(std::move(config), dir.file("counter-port")) {}

  bool Start() {
    if (!counter.ok()) {
      ADD_FAILURE() << counter.error();
      return false;
    }
    test::WriteRecorderSettings(dir.path() / "settings", "\"LinkName\"=\"" + counter.SlavePath() + "\"\n");
    store = CreateFileRegistryStore(dir.path() / "settings");
    RecorderWindowSetup setup;
    setup.notifier = &notifier;
    setup.dialogs = &dialogs;
    setup.pacer = &pacer;
    setup.store = store.get();
    setup.decimalSeparator = '.';
    form = std::make_unique<TForm1>(std::move(setup));
    counter.Start();
    form->resize(500, 290);
    form->show();
    const bool open = QTest::qWaitFor([&] { return form->Core().StatusTag() == LabelTag::Usable; }, 10000);
    EXPECT_TRUE(open) << form->findChild<QLabel*>("Label1")->toolTip().toStdString();
    return open;
  }
  QString Status() const { return form->findChild<QLabel*>("Label1")->toolTip(); }
  StatusColour Colour() const {
    return static_cast<StatusColour>(form->findChild<QLabel*>("Label1")->property("colour").toInt());
  }
  void Record(const std::string& name) {
    dialogs.NextFile(dir.file(name));
    form->findChild<QToolButton*>("WriteTbtn")->click();
    ASSERT_TRUE(form->Core().Recording());
  }
  ~PtyWindow() {
    form.reset();
    counter.Stop();
  }
};

// Loads a depth file through the workstation's own depth import.
TDepthLog Import(const std::string& path) {
  TDepthLog log;
  test::ScriptedServices s;
  s.dialogs.NextFile(path);
  CXQVLparams params;
  auto services = s.services();
  const DepthImportResult r = ImportDepth(log, params, services);
  EXPECT_EQ(r.outcome, DepthImportOutcome::Loaded) << path << (s.notifier.texts().empty() ? "" : s.notifier.texts().back());
  return log;
}

TEST(RecorderWindowIntegration, ARunIsRecordedIntoAFileSeriesThatTheWorkstationImports) {
  sim::CounterSimConfig cfg;
  cfg.framePeriodMs = 100;
  cfg.longEvery = 2;
  cfg.stepCm = 2.0;             // 2 cm a count
  cfg.startTime = 3000;
  cfg.startDepthCm = 15000;     // the tool hangs at 150 m; the counter still says 0
  cfg.motion = {{1500, 0}, {60000, 150.0}};
  PtyWindow w(cfg);
  ASSERT_TRUE(w.Start());
  RecorderCore& core = w.form->Core();

  // The constants, then the depth where the tool is.
  w.form->findChild<QAction*>("TPXSetupMi")->trigger();
  TSetupDlg* setup = w.form->SetupDlg();
  setup->StepEd->setText(Q("2"));
  setup->SetParamBtn->click();
  setup->DepthEd->setText(Q("150,00"));
  setup->SetDepthBtn->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return w.counter.Model().Count() >= 7500; }, 3000));

  w.Record("run.log");
  ASSERT_TRUE(QTest::qWaitFor([&] { return w.Status().startsWith(Q("Регистрация ведется в файл ")); }, 3000));
  QTest::qWait(8000);
  const int32_t start0 = core.FileStartCounterTime();
  w.form->findChild<QAction*>("NextMi")->trigger();  // "Начать следующий"
  ASSERT_TRUE(core.Recording());
  ASSERT_TRUE(QTest::qWaitFor([&] { return w.Status().endsWith(Q("run.1.log")); }, 3000));
  QTest::qWait(6000);
  const int32_t start1 = core.FileStartCounterTime();
  w.form->findChild<QToolButton*>("WriteTbtn")->click();  // "  Стоп  "
  EXPECT_FALSE(core.Recording());
  EXPECT_EQ(w.Status(), Q("Регистрация в файл не ведется"));
  EXPECT_TRUE(w.notifier.messages().empty()) << w.notifier.texts().front();

  // Each record is where the tool was at its counter time, within the step.
  const std::pair<const char*, int32_t> files[] = {{"run.0.log", start0}, {"run.1.log", start1}};
  for (const auto& [name, fileStart] : files) {
    const TDepthLog log = Import(w.dir.file(name));
    ASSERT_GT(log.count(), 20) << name;
    for (int i = 0; i < log.count(); ++i) {
      const DepthFileRecord& r = log.records()[i];
      const int64_t counterTime = fileStart + r.timeWord / 10;  // hundredths
      const double truth = w.counter.Model().TrueDepthCm((counterTime - cfg.startTime) * 10);
      ASSERT_NEAR(r.DepthCm(), truth, cfg.stepCm + 0.5) << name << " record " << i;
    }
  }
  EXPECT_FALSE(std::filesystem::exists(w.dir.file("run.2.log")));
}

// The window's timer while the counter misbehaves: ticks never stop for
// longer than 300 ms over 30 s, the status says what is wrong, and the
// recording goes on in the same file once the counter is back.
enum class Trouble { Silent, Garbling, LineGone };

class RecorderWindowSlow : public ::testing::TestWithParam<Trouble> {};

TEST_P(RecorderWindowSlow, TheTimerKeepsTickingWhileTheCounterMisbehaves) {
  sim::CounterSimConfig cfg;
  cfg.framePeriodMs = 100;
  cfg.motion = {{600000, 80.0}};
  PtyWindow w(cfg);
  ASSERT_TRUE(w.Start());
  w.Record("trouble.log");
  const std::string file = w.dir.file("trouble.0.log");

  auto* timer = w.form->findChild<QTimer*>("Timer1");
  ASSERT_NE(timer, nullptr);
  QElapsedTimer clock;
  clock.start();
  int64_t last = 0, worst = 0, ticks = 0;
  QObject::connect(timer, &QTimer::timeout, w.form.get(), [&] {
    const int64_t now = clock.elapsed();
    if (ticks++ > 0) worst = std::max(worst, now - last);
    last = now;
  });

  QStringList seen;  // status texts while in trouble
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (!seen.contains(w.Status())) seen << w.Status();
  });
  QTest::qWait(3000);
  const auto before = std::filesystem::file_size(file);
  const Trouble trouble = GetParam();
  switch (trouble) {
    case Trouble::Silent: w.counter.Model().SetSilent(true); break;
    case Trouble::Garbling: break;
    case Trouble::LineGone: ASSERT_TRUE(w.counter.HangUp()); break;
  }
  watch.start(50);
  QElapsedTimer troubleClock;
  troubleClock.start();
  std::mt19937 random(7);
  while (troubleClock.elapsed() < 20000) {
    if (trouble == Trouble::Garbling) {
      // Wrong checksums and line noise, a burst every 200 ms.
      w.counter.Model().CorruptFrames(1);
      std::vector<uint8_t> junk(40);
      for (auto& b : junk) b = static_cast<uint8_t>(random());
      w.counter.Model().InjectBytes(junk);
    }
    QTest::qWait(200);
  }
  watch.stop();
  switch (trouble) {
    case Trouble::Silent: w.counter.Model().SetSilent(false); break;
    case Trouble::Garbling: break;
    case Trouble::LineGone: ASSERT_TRUE(w.counter.ComeBack()); break;
  }
  const double depthBack = w.form->Core().DepthCm();
  QTest::qWait(7000);

  EXPECT_GT(ticks, 170) << "30 s of 150 ms ticks";
  EXPECT_LE(worst, 300) << "the largest gap between two ticks, ms";
  RecordProperty("largest_tick_gap_ms", static_cast<int>(worst));
  std::printf("largest gap between timer ticks: %lld ms over %lld ticks\n", static_cast<long long>(worst),
              static_cast<long long>(ticks));

  const QString recording = Q("Регистрация ведется в файл ") + QString::fromStdString(file);
  switch (trouble) {
    case Trouble::Silent:
      EXPECT_TRUE(seen.contains(Q("Нет данных от счетчика импульсов глубины"))) << seen.join(" | ").toStdString();
      break;
    case Trouble::Garbling:
      EXPECT_EQ(seen, QStringList{recording}) << "garbage is only heard, never stops the recording";
      break;
    case Trouble::LineGone:
      EXPECT_TRUE(seen.contains(Q("Последовательный порт ") + QString::fromStdString(w.counter.SlavePath()) +
                                Q(" не может использоваться программой")))
          << seen.join(" | ").toStdString();
      break;
  }
  // Back: the same file goes on, with the counter's depth again.
  EXPECT_TRUE(w.form->Core().Recording());
  EXPECT_EQ(w.Status(), recording);
  EXPECT_EQ(w.Colour(), StatusColour::Green);
  EXPECT_GT(w.form->Core().DepthCm(), depthBack + 300) << "7 s at 0.8 m/s after the counter came back";
  EXPECT_GT(std::filesystem::file_size(file), before);
  EXPECT_FALSE(std::filesystem::exists(w.dir.file("trouble.1.log")));
  w.form->findChild<QToolButton*>("WriteTbtn")->click();
  TDepthLog log;
  test::ScriptedNotifier n;
  ASSERT_TRUE(log.LoadFromFile(file, n));
  for (int i = 1; i < log.count(); ++i) {
    EXPECT_GE(log.records()[i].timeWord, log.records()[i - 1].timeWord) << i;
    EXPECT_GE(log.records()[i].DepthCm(), log.records()[i - 1].DepthCm()) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Counter, RecorderWindowSlow,
                         ::testing::Values(Trouble::Silent, Trouble::Garbling, Trouble::LineGone),
                         [](const auto& info) {
                           switch (info.param) {
                             case Trouble::Silent: return std::string("Silent");
                             case Trouble::Garbling: return std::string("Garbling");
                             case Trouble::LineGone: return std::string("LineGone");
                           }
                           return std::string();
                         });

// mervik itself, recording from the command line, killed at a random moment:
// every record that had reached the file before the kill loads.
TEST(RecorderWindowIntegration, EveryRecordWrittenBeforeTheProgramIsKilledLoads) {
  std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<int> moment(300, 2500);
  for (int round = 0; round < 3; ++round) {
    sim::CounterSimConfig cfg;
    cfg.framePeriodMs = 50;
    cfg.motion = {{600000, 150.0}};
    cfg.markSpacingCm = 500;
    cfg.firstMarkCm = 500;
    sim::CounterPtySim counter(cfg);
    ASSERT_TRUE(counter.ok()) << counter.error();
    ASSERT_TRUE(counter.Start());
    test::TempDir dir;
    test::WriteRecorderSettings(dir.path() / "settings", "\"LinkName\"=\"" + counter.SlavePath() + "\"\n");

    QProcess mervik;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_CONFIG_HOME", QString::fromStdString((dir.path() / "settings").string()));
    mervik.setProcessEnvironment(env);
    mervik.setProcessChannelMode(QProcess::MergedChannels);
    const std::string chosen = dir.file("kill.log");
    const std::string file = dir.file("kill.0.log");
    mervik.start(QString::fromUtf8(MERVIK_PROGRAM), {QString::fromStdString(chosen)});
    ASSERT_TRUE(mervik.waitForStarted(10000));

    // Watch the file as the workstation would see it if the program died now.
    const int killAfter = moment(random);
    QElapsedTimer clock;
    clock.start();
    int64_t firstRecordAt = -1;
    std::vector<uint8_t> seen;
    while (clock.elapsed() < 20000) {
      QFile f(QString::fromStdString(file));
      if (f.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = f.readAll();
        if (bytes.size() >= 136 + 8) {
          const size_t whole = 136 + (static_cast<size_t>(bytes.size()) - 136) / 8 * 8;
          seen.assign(bytes.begin(), bytes.begin() + static_cast<long>(whole));
          if (firstRecordAt < 0) firstRecordAt = clock.elapsed();
        }
      }
      if (firstRecordAt >= 0 && clock.elapsed() >= firstRecordAt + killAfter) break;
      QTest::qWait(10);
    }
    ASSERT_GE(firstRecordAt, 0) << "no record in 20 s: " << mervik.readAll().toStdString();
    mervik.kill();  // SIGKILL
    ASSERT_TRUE(mervik.waitForFinished(10000));
    EXPECT_EQ(mervik.exitStatus(), QProcess::CrashExit);
    counter.Stop();

    const auto bytes = test::ReadFileBytes(file);
    EXPECT_EQ((bytes.size() - 136) % 8, 0u) << "no half record at the end";
    ASSERT_GE(bytes.size(), seen.size());
    EXPECT_TRUE(std::equal(seen.begin(), seen.end(), bytes.begin())) << "what was written stays as it was";
    TDepthLog log;
    test::ScriptedNotifier n;
    ASSERT_TRUE(log.LoadFromFile(file, n)) << (n.texts().empty() ? "" : n.texts().back());
    EXPECT_EQ(static_cast<size_t>(log.count()), (bytes.size() - 136) / 8);
    EXPECT_GE(static_cast<size_t>(log.count()), (seen.size() - 136) / 8) << "killed " << killAfter << " ms in";
    EXPECT_GT(log.maxDepth(), 0);
  }
}

}  // namespace
}  // namespace qv
