// The main window against the instrument simulator on a pseudo-terminal,
// through the real serial link: choosing the port, F8, F9 and the abort.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include "workstation/ui/logo_app_form.h"
#include "settings/ui/params_dlg.h"
#include "sim/synth.h"
#include "support/pty_instrument.h"
#include "support/scripted_services.h"
#include "support/ui/modal.h"

namespace qv {
namespace {

QString Q(const char* s) { return QString::fromUtf8(s); }

// Pairs a simulated instrument on a pseudo-terminal with the real main window. Nothing is built in
// a SetUp, so each test begins with Start. The port stays unchosen until ChoosePortInTheDialog
// goes through the parameters dialog.
class MainWindowInstrumentGui : public ::testing::Test {
 protected:
  // An instrument holding a synthesized run (format version 5).
  void Start(bool pace) {
    sim::RunDescription run = sim::StandardRun(ModelThird, 3);
    run.third.formatVersion = 5;
    run.third.firmwareBuild = 4;
    const sim::SynthesizedRun r = sim::Synthesize(run);
    std::vector<uint8_t> chars(r.charBuf.begin(), r.charBuf.end());
    std::vector<uint8_t> status(r.statusBuf.begin(), r.statusBuf.end());
    sim = std::make_unique<test::PtyInstrument>(chars, status, r.image, 0, pace);
    ASSERT_TRUE(sim->Start()) << sim->error();
    // The environment variable adds the pseudo-terminal to the ports offered for choice; it has to
    // be set before the parameters dialog lists them. It belongs to the whole process, so TearDown
    // takes it away again for the tests that follow.
    qputenv("QUORVEL_EXTRA_PORTS", sim->SlavePath().c_str());
    // With this on, showing the window would start a state reading by itself, and the tests here
    // start their readings with a key.
    params.AutoReadState = false;
    params.RezDir = dir.path().string();
    params.BankDir = dir.path().string();
    params.TempFile = dir.file("pribdata.tmp");
    form = std::make_unique<TLogoAppForm>(params);
    form->SetServices(&s.notifier, &s.dialogs);
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  }
  void TearDown() override {
    // The window goes first, while the simulator at the other end of its link still runs.
    form.reset();
    if (sim) sim->Stop();
    qunsetenv("QUORVEL_EXTRA_PORTS");
  }
  // Null readers alone do not show that the window has finished: the PribReadStat action must be
  // enabled again too, or the next key could reach a window that still ignores it.
  bool Idle() {
    return !form->operations().stateReader() && !form->operations().dataReader() &&
           form->findChild<QAction*>("PribReadStat")->isEnabled();
  }
  // Waits until no reader runs and the window's actions are back.
  bool WaitIdle(int ms) { return QTest::qWaitFor([&] { return Idle(); }, ms); }
  void ChoosePortInTheDialog() {
    // The handler has to be in place before the trigger, because the trigger does not return until
    // the modal dialog is closed.
    auto ran = test::OnNextModal([this](QWidget* w) {
      auto* box = w->findChild<QComboBox*>("PribComPortCb");
      // Matching the start of the entry allows for text after the path. findText gives -1 when
      // nothing matches, which the check below reports.
      const int i = box->findText(QString::fromStdString(sim->SlavePath()), Qt::MatchStartsWith);
      EXPECT_GE(i, 0) << "the simulator's port is listed";
      box->setCurrentIndex(i);
      w->findChild<QPushButton*>("OKBtn")->click();
    });
    form->findChild<QAction*>("NastrParams")->trigger();
    EXPECT_TRUE(*ran);
    // The window works on the fixture's own params, so what the dialog accepted can be read here
    // directly. The name stored is the bare path, without further text of the list entry.
    EXPECT_EQ(params.PortName, sim->SlavePath());
    EXPECT_EQ(params.PortSerial, "RS-232C");
    // The dialog took the activation with it. Shortcuts such as F8 and F9 act in the active
    // window, so the form is made active again before a key is sent.
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  }

  // Members are destroyed from the last to the first: the form goes before the simulator, the
  // services and the params it was given.
  test::TempDir dir;
  CXQVLparams params;
  test::ScriptedServices s;
  std::unique_ptr<test::PtyInstrument> sim;
  std::unique_ptr<TLogoAppForm> form;
};

TEST_F(MainWindowInstrumentGui, StateAndDataReadThroughTheChosenPort) {
  Start(false);
  ChoosePortInTheDialog();

  QTest::keyClick(form.get(), Qt::Key_F8);
  // Idle may still hold just after the key, before anything has started, so the wait also asks for
  // the panel's nplbl entry as a sign that the state has arrived.
  ASSERT_TRUE(QTest::qWaitFor([&] { return form->workstation().panel.labels.count("nplbl") > 0 && Idle(); }, 20000))
      << (s.notifier.texts().empty() ? "no message" : s.notifier.texts().back()) << " / reader "
      << (form->operations().stateReader() != nullptr) << " enabled " << form->findChild<QAction*>("PribReadStat")->isEnabled()
      << " identified " << form->context().identified << " commands " << sim->Commands().size() << " / "
      << form->findChild<QLabel*>("StatusPanel1")->text().toStdString();
  ASSERT_TRUE(WaitIdle(10000));
  // The first check rules out the bare caption with no number after it; the second ties the label
  // to the text the panel holds.
  EXPECT_NE(form->findChild<QLabel*>("nplbl")->text(), Q("Номер прибора:"));
  EXPECT_EQ(form->findChild<QLabel*>("nplbl")->text(), ToQt(form->workstation().panel.labels.at("nplbl")));

  // The file name is queued before the key: the window asks for it in the course of the reading,
  // and the scripted dialog answers from what it was given beforehand.
  s.dialogs.NextFile(dir.file("run.b3d"));
  QTest::keyClick(form.get(), Qt::Key_F9);
  bool progress = false;
  QLabel* percent = form->findChild<QLabel*>("StatusPanel2");
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        // The percentage is passing text and may be gone once the file is saved, so it is looked
        // for at each poll of the wait and remembered.
        if (percent->text().contains('%')) progress = true;
        return form->workstation().data.DataFileName == dir.file("run.b3d");
      },
      60000))
      << (s.notifier.texts().empty() ? "no message" : s.notifier.texts().back()) << " / dialogs "
      << s.dialogs.requests.size() << " file " << form->workstation().data.DataFileName << " status "
      << form->findChild<QLabel*>("StatusPanel1")->text().toStdString() << " pages " << sim->PagesRead().size();
  ASSERT_TRUE(WaitIdle(10000));
  // The progress went through the status bar; the file opened and processing is on.
  EXPECT_TRUE(progress);
  EXPECT_TRUE(form->workstation().data.DataPresent);
  EXPECT_TRUE(form->workstation().data.ImageMapped);
  EXPECT_TRUE(form->findChild<QMenu*>("ProcMenu")->isEnabled());
  const auto file = test::ReadFileBytes(dir.file("run.b3d"));
  const auto memory = sim->Memory();
  const size_t header = form->workstation().data.HeaderLength();
  // At least one byte must follow the header. Otherwise the unsigned subtraction below could wrap,
  // or the loop would compare nothing and pass.
  ASSERT_GT(file.size(), header);
  const size_t image = file.size() - header;
  // The saved image may be longer than the simulator's memory, but by no more than 512 bytes.
  ASSERT_LE(image, memory.size() + 512);
  // Byte i after the header must be the simulator's byte at MemoryBase() + i, so file[header]
  // stands against the very first address. The assertion ends the test at the first difference and
  // gives its index.
  for (size_t i = 0; i < image; ++i)
    ASSERT_EQ(file[header + i], sim->At(static_cast<uint32_t>(sim->MemoryBase() + i))) << "byte " << i;
  EXPECT_EQ(form->windowTitle(), ToQt(dir.file("run.b3d") + " — Кворвел для Windows"));
}

TEST_F(MainWindowInstrumentGui, AKeyDuringTheReadingAsksAndYesStopsIt) {
  Start(true);
  // Every answer comes late, so the reading lasts while the key is pressed.
  sim->AddFault({test::PtyFault::SlowAnswer, -1, -1, -1, 0, 100, 0});
  ChoosePortInTheDialog();
  QTest::keyClick(form.get(), Qt::Key_F9);
  // The key must come while data is being read, so the test waits for the reader to exist and then
  // lets it run for half a second.
  ASSERT_TRUE(QTest::qWaitFor([&] { return form->operations().dataReader() != nullptr; }, 20000))
      << (s.notifier.texts().empty() ? "" : s.notifier.texts().back());
  QTest::qWait(500);
  // The answer is queued before the key, because the question is answered from the script the
  // moment it is asked.
  s.notifier.Answer(MsgAnswer::Yes);
  QTest::keyClick(form.get(), Qt::Key_Space);
  ASSERT_TRUE(WaitIdle(20000));
  bool asked = false;
  // Every recorded message is searched, so the question counts wherever it stands among other
  // notices.
  for (const auto& m : s.notifier.messages())
    if (m.request.text == "Прервать обращение к прибору") asked = true;
  EXPECT_TRUE(asked);
  EXPECT_EQ(form->findChild<QLabel*>("StatusPanel1")->text(), Q("Обращение к прибору прервано"));
  // A reading stopped halfway leaves no data set behind, and the action that starts a new one is
  // available again.
  EXPECT_FALSE(form->workstation().data.DataPresent);
  EXPECT_TRUE(form->findChild<QAction*>("PribReadData")->isEnabled());
}

TEST_F(MainWindowInstrumentGui, NoPortChosenOpensTheParametersDialog) {
  Start(false);
  // Clearing the port after the window was built still works, since the window looks at these same
  // params when the key comes.
  params.PortName.clear();
  params.PortSerial.clear();
  auto ran = test::OnNextModal([](QWidget* w) {
    EXPECT_EQ(w->objectName(), "TParamsDlg");
    static_cast<QDialog*>(w)->reject();
  });
  QTest::keyClick(form.get(), Qt::Key_F8);
  // The dialog may open after keyClick has returned, so its handler is waited for instead of being
  // checked at once.
  EXPECT_TRUE(QTest::qWaitFor([&] { return *ran; }, 5000));
  WaitIdle(5000);
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

// Uses no fixture, because the port and AutoReadState must be in params before the window is
// shown. The command log is compared on both sides of show(): empty before it, filled once the
// panel has its nplbl entry.
TEST(MainWindowStartGui, TheStateIsReadOnceTheWindowHasAppeared) {
  sim::RunDescription run = sim::StandardRun(ModelThird, 5);
  run.third.formatVersion = 5;
  const sim::SynthesizedRun r = sim::Synthesize(run);
  test::PtyInstrument instrument(std::vector<uint8_t>(r.charBuf.begin(), r.charBuf.end()),
                                 std::vector<uint8_t>(r.statusBuf.begin(), r.statusBuf.end()), r.image, 0, false);
  ASSERT_TRUE(instrument.Start()) << instrument.error();
  test::TempDir dir;
  CXQVLparams params;
  params.AutoReadState = true;
  params.PortName = instrument.SlavePath();
  params.PortSerial = "RS-232C";
  params.RezDir = dir.path().string();
  test::ScriptedServices s;
  // Declared last, so it is destroyed before the services and params it uses.
  TLogoAppForm form(params);
  form.SetServices(&s.notifier, &s.dialogs);
  EXPECT_TRUE(instrument.Commands().empty());  // nothing before the window shows
  form.show();
  EXPECT_TRUE(QTest::qWaitFor([&] { return form.workstation().panel.labels.count("nplbl") > 0; }, 20000))
      << (s.notifier.texts().empty() ? "no message" : s.notifier.texts().back());
  EXPECT_FALSE(instrument.Commands().empty());
  (void)QTest::qWaitFor([&] { return !form.operations().stateReader(); }, 5000);
  // Reached after the wait for the state reader to end, so the simulator is not taken away in the
  // middle of an exchange.
  instrument.Stop();
}

}  // namespace
}  // namespace qv
