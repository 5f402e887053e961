// Programming through the main window end to end: the instrument simulator on
// a pseudo-terminal, the real serial link, the instruction list dialog with a
// mission file, then the state read again shows the programmed list.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include "instrument/instructions.h"
#include "instrument/mission_file.h"
#include "instrument/third_model.h"
#include "instrument/ui/prib_setup_dlg.h"
#include "workstation/ui/logo_app_form.h"
#include "support/pty_instrument.h"
#include "support/scripted_services.h"
#include "support/ui/modal.h"

namespace qv {
namespace {

// A header line and four instructions; LoadAndProgram checks for exactly four, so a line added
// here needs that count changed too. Expected() parses this same text, so the panel texts the
// tests compare with follow it.
const std::string kPlan =
    "quorvel-plan 1\n"
    "measure; time; 10 min; P=1, T=2\n"
    "wait; time; 0d 0h 30m 0s\n"
    "measure; lower-temperature; 40; P=5\n"
    "measure; memory-full; ; P=10, T=10\n";

class ProgrammingWindowGui : public ::testing::Test {
 protected:
  // The parameters are filled in before the window is built from them, and the services are set
  // before it is shown. A failed ASSERT here leaves only Start, not the test that called it.
  void Start(int version, bool pace = false) {
    sim = test::PtyInstrument::Sample(version, 8, pace);
    ASSERT_TRUE(sim->Start()) << sim->error();
    params.AutoReadState = false;
    params.ExtStatus = true;
    params.PortName = sim->SlavePath();
    params.PortSerial = "RS-232C";
    params.RezDir = dir.path().string();
    params.BankDir = dir.path().string();
    params.TempFile = dir.file("pribdata.tmp");
    form = std::make_unique<TLogoAppForm>(params);
    form->SetServices(&s.notifier, &s.dialogs);
    form->show();
    QApplication::processEvents();
    test::WriteFileBytes(dir.file("list.plan"), std::vector<uint8_t>(kPlan.begin(), kPlan.end()));
  }
  // The window goes before the simulator it talks to. One test also calls this by hand, so it has
  // to bear a second run: the form is then already null, and the simulator is told to stop again.
  void TearDown() override {
    form.reset();
    if (sim) sim->Stop();
  }
  // Both conditions must hold: no state reader exists and the read action is enabled again.
  bool Idle() {
    return !form->operations().stateReader() && form->findChild<QAction*>("PribReadStat")->isEnabled();
  }
  // F8 to its end; the panel's instruction list.
  std::vector<std::string> ReadState() {
    form->ReadStateAction();
    // The wait ends on an idle window whose panel has the "nplbl" label. After 20 s it only
    // records a failure, and whatever the panel holds is still returned.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Idle() && form->workstation().panel.labels.count("nplbl"); }, 20000));
    return PanelTexts();
  }
  std::vector<std::string> PanelTexts() {
    std::vector<std::string> texts;
    for (const PanelItem& item : form->workstation().panel.items) texts.push_back(item.text);
    return texts;
  }
  // The instrument setup with `act` run on the instruction list dialog, which
  // is then closed; whether it reported the instrument programmed.
  bool InTheSetupDialog(std::function<void(TPribSetupDlg*)> act) {
    bool programmed = false;
    // The callback has to be registered before SetupAction, which does not return until the dialog
    // is closed.
    auto ran = test::OnNextModal([&](QWidget* w) {
      auto* dlg = qobject_cast<TPribSetupDlg*>(w);
      ASSERT_NE(dlg, nullptr) << w->objectName().toStdString();
      act(dlg);
      // Copied out while the dialog is certainly still there, since the caller only sees the
      // result after it has closed.
      programmed = dlg->Programmed;
      // `act` may have closed the dialog already; the button is pressed only if it is still open.
      if (dlg->isVisible()) dlg->findChild<QPushButton*>("OKBtn")->click();
    });
    form->SetupAction();
    EXPECT_TRUE(*ran);
    return programmed;
  }
  void LoadAndProgram(TPribSetupDlg* dlg) {
    // The file answer is queued first because the click asks for it at once.
    s.dialogs.NextFile(dir.file("list.plan"));
    dlg->findChild<QPushButton*>("LoadListBtn")->click();
    ASSERT_EQ(dlg->list().size(), 4);
    // The click returns only when the programming has ended, so callers can check the caption and
    // the result right after it.
    dlg->findChild<QPushButton*>("SetupBtn")->click();
  }
  // What the panel shows for the mission file's list on this instrument.
  std::vector<std::string> Expected() {
    // Uses the characteristics the window has read from the instrument, so call this only after a
    // state reading.
    const MissionLoad load = ReadMissionText(kPlan, DecodeCharacteristics(form->workstation().data.CharBuf));
    EXPECT_TRUE(load.ok) << load.error;
    std::vector<std::string> texts;
    for (const InstructionRecord& r : load.list) {
      const InstructionText t = TInstrTxt(r);
      // An instruction without channels is expected as the bare mode text, without the channels
      // suffix.
      texts.push_back(t.mode + (t.channels.empty() ? "" : " Вкл. каналы: " + t.channels));
    }
    return texts;
  }

  test::TempDir dir;
  CXQVLparams params;
  test::ScriptedServices s;
  std::unique_ptr<test::PtyInstrument> sim;
  // Declared last and so destroyed first, before the services whose addresses it was given.
  std::unique_ptr<TLogoAppForm> form;
};

TEST_F(ProgrammingWindowGui, FourInstructionsThroughTheDialogAndTheStateShowsThem) {
  for (int version : {4, 2}) {
    SCOPED_TRACE(version);
    Start(version);
    // Kept so that the list read after programming can be told from the one shown before it.
    const std::vector<std::string> before = ReadState();
    std::string caption;
    EXPECT_TRUE(InTheSetupDialog([&](TPribSetupDlg* dlg) {
      LoadAndProgram(dlg);
      caption = dlg->windowTitle().toStdString();
    }));
    EXPECT_EQ(caption, "Настройка режима работы прибора") << "the caption comes back";
    // The window reads the state again after a programming.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Idle() && PanelTexts() != before && !PanelTexts().empty(); }, 20000));
    EXPECT_EQ(PanelTexts(), Expected());
    const auto texts = s.notifier.texts();
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back(), "Запись инструкций в прибор приведёт к потере всех зарегистрированных данных ! Продолжить ?")
        << "no message after the question";
    EXPECT_TRUE(sim->Measuring());
    // Otherwise the second version's check of the last message could be met by the first version's
    // question.
    s.notifier.Clear();
    // Closes this version's window before the next Start replaces the simulator under it.
    TearDown();
  }
}

TEST_F(ProgrammingWindowGui, EscapeEndsTheProgrammingSilently) {
  Start(4, true);
  ReadState();
  // Slow chunk writes leave time to press the key.
  sim->AddFault({test::PtyFault::SlowAnswer, 0xB6, -1, -1, 0, 150, 0});
  std::string caption;
  const bool programmed = InTheSetupDialog([&](TPribSetupDlg* dlg) {
    // Polls the caption from inside the programming, whose event processing lets the timer fire.
    // It stops itself before sending the key, so Escape is pressed once.
    QTimer press;
    QObject::connect(&press, &QTimer::timeout, [&] {
      if (dlg->windowTitle().contains("выполнено 20 %")) {
        press.stop();
        QTest::keyClick(dlg, Qt::Key_Escape);
      }
    });
    // Must run before LoadAndProgram, which holds this function until the programming is over.
    press.start(10);
    LoadAndProgram(dlg);
    caption = dlg->windowTitle().toStdString();
    EXPECT_TRUE(dlg->isVisible()) << "Escape during programming does not close the dialog";
  });
  EXPECT_FALSE(programmed);
  EXPECT_EQ(caption, "Настройка режима работы прибора");
  EXPECT_EQ(s.notifier.texts().back(),
            "Запись инструкций в прибор приведёт к потере всех зарегистрированных данных ! Продолжить ?");
  const auto commands = sim->Commands();
  const auto chunks = std::count(commands.begin(), commands.end(), 0xB6);
  // A range, because the exact chunk at which the key arrives depends on timing: 3 to 14 chunk
  // commands pass, showing that writing had begun and was cut short.
  EXPECT_GE(chunks, 3);
  EXPECT_LT(chunks, 15);
  EXPECT_FALSE(sim->Measuring()) << "left as the completed commands left it";
}

TEST_F(ProgrammingWindowGui, AFailingStepIsReportedAndTheStateIsNotReadAgain) {
  Start(4);
  ReadState();
  // Silencing this one command lets the earlier steps succeed and makes the start of measuring the
  // step that fails.
  sim->AddFault({test::PtyFault::Silence, 0xBA, -1, -1, 0, 0, 0});
  EXPECT_FALSE(InTheSetupDialog([&](TPribSetupDlg* dlg) { LoadAndProgram(dlg); }));
  const auto shown = s.notifier.messages();
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back().request.text, "Прибор не отвечает на команду запуска измерений, ошибка: 1");
  EXPECT_EQ(shown.back().request.caption, "Ошибка");
  // Gives a state reading time to start if one had been requested; an idle window afterwards shows
  // that none is running.
  QTest::qWait(200);
  EXPECT_TRUE(Idle());
}

TEST_F(ProgrammingWindowGui, TheDebuggingDialogOpensForTheInstrument) {
  Start(5);
  auto ran = test::OnNextModal([](QWidget* w) {
    EXPECT_EQ(w->objectName(), "TDebugDlg");
    EXPECT_EQ(w->findChild<QLineEdit*>("PageToEd")->text(), "4093");
    // Ends the modal dialog; without it the trigger below would never return.
    static_cast<QDialog*>(w)->reject();
  });
  form->findChild<QAction*>("DebugMi")->trigger();
  EXPECT_TRUE(*ran);
}

}  // namespace
}  // namespace qv
