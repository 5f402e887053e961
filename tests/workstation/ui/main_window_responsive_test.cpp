// The window keeps answering while the link is set up: against an instrument
// that never answers, through the real serial link on a pseudo-terminal, a
// timer of the window thread keeps ticking and a key brings the abort
// question at once.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QTest>
#include <QTimer>

#include "support/pty_instrument.h"
#include "support/scripted_services.h"
#include "workstation/ui/logo_app_form.h"

namespace qv {
namespace {

constexpr const char* kAbortQuestion = "Прервать обращение к прибору";

// Answers the abort question with Yes and notes when it was asked.
class TimedNotifier : public test::ScriptedNotifier {
 public:
  explicit TimedNotifier(const QElapsedTimer& clock) : clock_(clock) {}
  MsgAnswer Message(const MessageRequest& r) override {
    if (r.text == kAbortQuestion) {
      askedAtMs = clock_.elapsed();
      Answer(MsgAnswer::Yes);
    }
    return ScriptedNotifier::Message(r);
  }
  qint64 askedAtMs = -1;

 private:
  const QElapsedTimer& clock_;
};

TEST(MainWindowResponsiveGui, TheWindowAnswersDuringASilentInstrumentSetUp) {
  auto instrument = test::PtyInstrument::Sample(5, 8, true);
  instrument->AddFault({test::PtyFault::Silence, -1, -1, -1});
  ASSERT_TRUE(instrument->Start()) << instrument->error();
  test::TempDir dir;
  CXQVLparams params;
  params.AutoReadState = false;
  params.PortName = instrument->SlavePath();
  params.PortSerial = "RS-232C";
  params.RezDir = dir.path().string();
  QElapsedTimer clock;
  clock.start();
  TimedNotifier notifier(clock);
  test::ScriptedFileDialogs dialogs;
  TLogoAppForm form(params);
  form.SetServices(&notifier, &dialogs);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));

  // A 10-ms timer of the window thread: the longest gap between its ticks
  // while the set-up runs is how long the window could not answer.
  bool settingUp = false;
  qint64 lastTick = 0, worstGap = 0, keyPostedAt = -1, endedAt = -1;
  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, [&] {
    const qint64 now = clock.elapsed();
    if (settingUp) worstGap = std::max(worstGap, now - lastTick);
    lastTick = now;
  });
  tick.start(10);
  // After 1.5 s of set-up a key is pressed: the question comes, Yes stops it.
  QTimer::singleShot(1500, &form, [&] {
    keyPostedAt = clock.elapsed();
    QCoreApplication::postEvent(form.centralWidget(), new QKeyEvent(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier));
  });
  QTimer::singleShot(0, &form, [&] {
    lastTick = clock.elapsed();
    settingUp = true;
    form.ReadStateAction();
    settingUp = false;
    endedAt = clock.elapsed();
  });
  ASSERT_TRUE(QTest::qWaitFor([&] { return keyPostedAt >= 0 && !settingUp && lastTick > keyPostedAt; }, 30000));

  EXPECT_LT(worstGap, 100) << "ms without handling an event during the set-up";
  ASSERT_GE(notifier.askedAtMs, 0);
  EXPECT_LT(notifier.askedAtMs - keyPostedAt, 100) << "ms from the key to the question";
  // The exchange under way stops at once: no further wait for an answer.
  EXPECT_LT(endedAt - notifier.askedAtMs, 1200) << "ms from Yes to the end of the set-up";
  EXPECT_EQ(form.findChild<QLabel*>("StatusPanel1")->text(), QString::fromUtf8("Инициализация не выполнена"));
  EXPECT_FALSE(form.context().link);
  const auto beeps = notifier.beeps();
  EXPECT_NE(std::find(beeps.begin(), beeps.end(), BeepKind::Error), beeps.end());
  instrument->Stop();
}

TEST(MainWindowResponsiveGui, ClosingDuringTheSetUpStopsItAndThenCloses) {
  auto instrument = test::PtyInstrument::Sample(5, 8, true);
  instrument->AddFault({test::PtyFault::Silence, -1, -1, -1});
  ASSERT_TRUE(instrument->Start()) << instrument->error();
  test::TempDir dir;
  CXQVLparams params;
  params.AutoReadState = false;
  params.PortName = instrument->SlavePath();
  params.PortSerial = "RS-232C";
  params.RezDir = dir.path().string();
  test::ScriptedServices s;
  TLogoAppForm form(params);
  form.SetServices(&s.notifier, &s.dialogs);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  QElapsedTimer clock;
  qint64 closedAt = -1, endedAt = -1;
  QTimer::singleShot(500, &form, [&] {
    closedAt = clock.elapsed();
    form.close();
    EXPECT_TRUE(form.isVisible()) << "closed under the running set-up";
  });
  QTimer::singleShot(0, &form, [&] {
    clock.start();
    form.ReadStateAction();
    endedAt = clock.elapsed();
  });
  ASSERT_TRUE(QTest::qWaitFor([&] { return endedAt >= 0 && !form.isVisible(); }, 10000));
  EXPECT_LT(endedAt - closedAt, 1200) << "ms from closing to the end of the set-up";
  EXPECT_FALSE(form.context().link);
  instrument->Stop();
}

}  // namespace
}  // namespace qv
