// The instruction list dialog offscreen: its list operations and buttons, the
// questions before programming, mission files and the plan check under the
// list.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include "common/ui/qt_services.h"
#include "instrument/instruction_editor.h"
#include "instrument/record_fixtures.h"
#include "instrument/ui/prib_setup_dlg.h"
#include "instrument/ui/setup_ins_dlg.h"
#include "support/scripted_services.h"
#include "support/ui/widgets.h"
#include "support/ui/modal.h"

namespace qv {
namespace {

// Works the instruction list dialog offscreen: editing the list, the questions before programming,
// plan files, and the plan text under the list. Small builders make the records, Open copies them
// into an instrument status and hands that to a new dialog, and the tests then use its buttons and
// keys. Scripted services answer questions and supply file names, so an answer or a file has to be
// queued before the click that needs it. The link set-up is a callback that only counts and
// reports failure, which ends programming before anything is sent.
InstructionRecord Timed(int minutes, uint16_t channels = 0x0003) {
  InstructionRecord r;
  r.flags = 0x01;
  r.channelSet = channels;
  r.value = minutes * 60;
  r.period = 1;
  r.params = {1, 1, 1, 1, 0, 0};
  return r;
}

// Keeps the one-minute value of Timed; bit 0x02 alone turns the record into one that runs until
// memory is full.
InstructionRecord UntilFull() {
  InstructionRecord r = Timed(1);
  r.flags |= 0x02;
  return r;
}

class InstructionListGui : public ::testing::Test {
 protected:
  // The records are copied without a bounds check, so a test must not pass more than the status
  // has room for.
  void Open(const std::vector<InstructionRecord>& list, InstrumentId id = test::ThirdModelId()) {
    InstrumentStatus st;
    for (size_t i = 0; i < list.size(); ++i) st.instructions[i] = list[i];
    st.instructionCount = static_cast<int>(list.size());
    dlg = std::make_unique<TPribSetupDlg>(context, s.services(), [this] {
      // The count shows whether programming got past its questions; returning false then stands
      // for an instrument that was not found.
      ++reinitialised;
      return false;
    });
    dlg->Prepare(st, id, nullptr);
    dlg->show();
  }
  template <typename W>
  W* Find(const char* name) {
    return test::Child<W>(dlg.get(), name);
  }
  QTreeWidget* List() { return Find<QTreeWidget>("InsLv"); }
  void Select(int row) { List()->setCurrentItem(List()->topLevelItem(row)); }
  // Gives -1 when nothing is selected, so comparing it with a row also proves that there is a
  // selection.
  int Selected() { return List()->indexOfTopLevelItem(List()->currentItem()); }
  QString Item(int row) { return List()->topLevelItem(row)->text(1); }
  bool Enabled(const char* name) {
    // Refreshes the button states first, so the result reflects the present selection and context
    // and not the last refresh.
    dlg->CheckButtons();
    return Find<QPushButton>(name)->isEnabled();
  }

  test::ScriptedServices s;
  InstrumentContext context;
  int reinitialised = 0;
  std::unique_ptr<TPribSetupDlg> dlg;
};

TEST_F(InstructionListGui, InsertAddsUntilTheListIsFull) {
  // Fourteen 16-byte records fit in front of the switch-on time.
  Open(std::vector<InstructionRecord>(13, Timed(10)));
  EXPECT_EQ(dlg->list().capacity(), 14);
  QString caption;
  // Has to be set up before the key press: the editor is modal and blocks inside keyClick until
  // its OK is clicked from here.
  auto ran = test::OnNextModal([&](QWidget* w) {
    caption = w->windowTitle();
    w->findChild<QPushButton*>("OKBtn")->click();
  });
  QTest::keyClick(List(), Qt::Key_Insert);
  // Without this check a dialog that never opened would show up only as a confusing count below.
  ASSERT_TRUE(*ran);
  EXPECT_EQ(caption, QString::fromUtf8("Настройка инструкции №14"));
  ASSERT_EQ(List()->topLevelItemCount(), 14);
  EXPECT_EQ(Selected(), 13) << "the new item is selected";
  EXPECT_EQ(Item(13), Item(12)) << "the editor started from the last instruction";
  EXPECT_EQ(Find<QLabel>("INumlbl")->text(), QString::fromUtf8("Выбрана инструкция №14"));

  // The key goes to a button this time, so Insert is shown to work wherever the focus is in the
  // dialog.
  QTest::keyClick(Find<QPushButton>("OKBtn"), Qt::Key_Insert);
  // Gives an editor that was opened by a queued event the chance to appear before the test says
  // there is none.
  QApplication::processEvents();
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "no editor at capacity";
  EXPECT_EQ(List()->topLevelItemCount(), 14);
  // The log covers the whole test, so this also proves that the successful insert made no beep.
  EXPECT_EQ(s.notifier.beeps(), std::vector<BeepKind>{BeepKind::Error});
}

TEST_F(InstructionListGui, DeleteMoveAndTheButtonStates) {
  // Different durations give each row its own text, which is how the moves below are followed.
  Open({Timed(1), Timed(2), Timed(3)});
  const QString first = Item(0), second = Item(1), third = Item(2);
  EXPECT_FALSE(Enabled("DelBtn")) << "no selection";
  EXPECT_FALSE(Find<QLabel>("INumlbl")->isVisible());
  EXPECT_FALSE(Enabled("SetupBtn")) << "not identified";
  // Called directly, so the check does not depend on whether the button can be clicked without a
  // selection.
  dlg->EditClick();  // no selection: a warning beep
  EXPECT_EQ(s.notifier.beeps(), std::vector<BeepKind>{BeepKind::Exclamation});

  Select(0);
  EXPECT_TRUE(Enabled("DelBtn") && Enabled("EditBtn") && Enabled("UpBtn") && Enabled("DnBtn"));
  Find<QPushButton>("UpBtn")->click();
  EXPECT_EQ(Item(0), first) << "up on the first does nothing";
  Find<QPushButton>("DnBtn")->click();
  // The order is now 2, 1 and 3 minutes, and the selection has followed the 1-minute record to row
  // 1.
  EXPECT_EQ(Item(1), first);
  EXPECT_EQ(Selected(), 1) << "the moved instruction stays selected";
  Select(2);
  Find<QPushButton>("DnBtn")->click();
  EXPECT_EQ(Item(2), third) << "down on the last does nothing";

  Find<QPushButton>("DelBtn")->click();
  ASSERT_EQ(List()->topLevelItemCount(), 2);
  EXPECT_EQ(Selected(), 1) << "deleting the last of three selects the new last";
  EXPECT_EQ(Find<QLabel>("INumlbl")->text(), QString::fromUtf8("Выбрана инструкция №2"));
  Select(0);
  Find<QPushButton>("DelBtn")->click();
  EXPECT_EQ(Selected(), 0) << "the item that moved into its place";
  Find<QPushButton>("DelBtn")->click();
  EXPECT_EQ(List()->topLevelItemCount(), 0);
  EXPECT_FALSE(Enabled("DelBtn") || Enabled("EditBtn") || Enabled("SetupBtn"));

  context.identified = true;
  Open({Timed(1)});
  EXPECT_TRUE(Enabled("SetupBtn"));
  // QDialog normally rejects on Escape; here the key must go through the close button, so that
  // callers see Accepted.
  QTest::keyClick(List(), Qt::Key_Escape);
  EXPECT_FALSE(dlg->isVisible());
  EXPECT_EQ(dlg->result(), QDialog::Accepted) << "the close button is the cancel button and closes with OK";
}

TEST_F(InstructionListGui, QuestionsBeforeProgramming) {
  context.identified = true;
  Open({UntilFull(), Timed(5)});
  // Each stage answers No to the first question, so the single message in the log tells which
  // question comes first for that list.
  s.notifier.Answer(MsgAnswer::No);
  Find<QPushButton>("SetupBtn")->click();
  ASSERT_EQ(s.notifier.messages().size(), 1u);
  EXPECT_EQ(s.notifier.messages()[0].request.caption, "Внимание !");
  // rfind with position 0 returns 0 only if the text starts with the phrase, so the rest of the
  // question is left open.
  EXPECT_EQ(s.notifier.messages()[0].request.text.rfind(
                "Инструкция на регистрацию до заполнения памяти прибора не является последней", 0),
            0u);
  EXPECT_EQ(reinitialised, 0);
  EXPECT_TRUE(Enabled("OKBtn") && Enabled("SetupBtn")) << "enabled again on every way out";

  // Memory full last: no question about it; the data-loss question comes first.
  s.notifier.Clear();
  Open({Timed(5), UntilFull()});
  s.notifier.Answer(MsgAnswer::No);
  Find<QPushButton>("SetupBtn")->click();
  ASSERT_EQ(s.notifier.messages().size(), 1u);
  EXPECT_EQ(s.notifier.messages()[0].request.text,
            "Запись инструкций в прибор приведёт к потере всех зарегистрированных данных ! Продолжить ?");

  // A problem of the plan check is asked about before that.
  s.notifier.Clear();
  InstructionRecord threshold = Timed(1);
  // These bits turn the timed record into a threshold, which the plan check cannot work out
  // without a calibration; Open passes null for it.
  threshold.flags |= 0x50;
  Open({threshold});
  s.notifier.Answer(MsgAnswer::No);
  Find<QPushButton>("SetupBtn")->click();
  ASSERT_EQ(s.notifier.messages().size(), 1u);
  EXPECT_NE(s.notifier.messages()[0].request.text.find("Градуировка прибора не загружена"), std::string::npos);

  // Yes to all, and the link set-up finds no instrument: the dialog closes with Cancel.
  s.notifier.Clear();
  // No answer is queued, and the notifier then lets the questions through, so the run reaches the
  // callback.
  Open({Timed(5)});
  Find<QPushButton>("SetupBtn")->click();
  EXPECT_EQ(reinitialised, 1);
  EXPECT_FALSE(dlg->isVisible());
  EXPECT_EQ(dlg->result(), QDialog::Rejected);
  EXPECT_FALSE(dlg->Programmed);
  EXPECT_EQ(dlg->windowTitle(), QString::fromUtf8("Настройка режима работы прибора"));
}

TEST_F(InstructionListGui, MissionFilesAndThePlanCheck) {
  Open({Timed(10)});
  QPlainTextEdit* plan = Find<QPlainTextEdit>("PlanMe");
  EXPECT_TRUE(plan->toPlainText().contains(QString::fromUtf8("№1: измерение 10 мин.")));
  EXPECT_FALSE(plan->toPlainText().contains(QString::fromUtf8("№2")));

  test::TempDir dir;
  s.dialogs.NextFile(dir.file("list.plan"));
  Find<QPushButton>("SaveListBtn")->click();
  const auto saved = test::ReadFileBytes(dir.file("list.plan"));
  // The 600 periods of 1 s are written back as 10 min, and channel set 0x0003 becomes P and T with
  // their intervals.
  EXPECT_EQ(std::string(saved.begin(), saved.end()),
            "quorvel-plan 1\n# MODE; UNTIL; VALUE; CHANNELS\nmeasure; time; 10 min; P=1, T=1\n");

  test::WriteText(dir.file("bad.plan"), "quorvel-plan 1\nwait; time; 1h\nmeasure; time; 1 h; P=1, NOISE=1\n");
  s.dialogs.NextFile(dir.file("bad.plan"));
  Find<QPushButton>("LoadListBtn")->click();
  ASSERT_EQ(s.notifier.messages().size(), 1u);
  EXPECT_EQ(s.notifier.messages()[0].request.caption, "Ошибка");
  EXPECT_EQ(s.notifier.messages()[0].request.text, "Строка 3: канал NOISE не поддерживается этим прибором");
  EXPECT_EQ(List()->topLevelItemCount(), 1) << "nothing loads";

  test::WriteText(dir.file("good.plan"), "quorvel-plan 1\nwait; time; 1h\nmeasure; time; 2 h; P=10\n");
  s.dialogs.NextFile(dir.file("good.plan"));
  Find<QPushButton>("LoadListBtn")->click();
  // Two rows and not three: loading replaces the old list instead of adding to it. One hour of
  // waiting and two of measuring give the 3 hours in the plan.
  ASSERT_EQ(List()->topLevelItemCount(), 2);
  EXPECT_EQ(Item(0), QString::fromUtf8("Ожидание  в течение 1 ч."));
  EXPECT_TRUE(plan->toPlainText().contains(QString::fromUtf8("№2: измерение 2 ч.")));
  EXPECT_TRUE(plan->toPlainText().contains(QString::fromUtf8("Продолжительность списка: 3 ч.")));
}

TEST_F(InstructionListGui, ASecondModelListIsShownButNotProgrammed) {
  SecondModelStatus st;
  SecondModelId id;
  id.complex = true;
  SecondModelInstruction ins;
  ins.flags = 0x81;
  ins.channels = 0;
  ins.period = 0xC000 | 64;
  ins.m = 60;
  ins.value = 2;
  st.instructions[0] = ins;
  st.count = 1;
  context.identified = true;
  // This callback reports success, so the refusal below cannot come from a failed link set-up.
  dlg = std::make_unique<TPribSetupDlg>(context, s.services(), [] { return true; });
  dlg->Prepare(st, id);
  dlg->show();
  EXPECT_EQ(Item(0), QString::fromUtf8("Ожидание  в течение 2 мин."));
  EXPECT_FALSE(Find<QPushButton>("SaveListBtn")->isVisible());
  EXPECT_FALSE(Find<QPlainTextEdit>("PlanMe")->isVisible());
  Find<QPushButton>("SetupBtn")->click();
  ASSERT_EQ(s.notifier.messages().size(), 1u);
  EXPECT_EQ(s.notifier.messages()[0].request.text,
            "Программирование этого прибора больше не поддрерживается\nИспользуйте более старую версию программы");
  EXPECT_EQ(s.notifier.messages()[0].request.icon, MsgIcon::Error);
  // The refusal leaves the dialog open, unlike a failed link set-up, which closes it with Cancel.
  EXPECT_TRUE(dlg->isVisible());
}

TEST_F(InstructionListGui, Screenshot) {
  InstrumentId id = test::ThirdModelId();
  id.blockCount = 600;
  InstructionRecord wait;
  wait.flags = 0x81;
  wait.channelSet = 1;
  // One period of 1800 s, a wait of half an hour, so the picture has a wait, a timed, a threshold
  // and a memory-full entry.
  wait.value = 1;
  wait.period = 1800;
  InstructionRecord threshold = Timed(1);
  threshold.flags |= 0x50;
  threshold.value = 12;
  threshold.period = 5;
  Open({Timed(120), wait, threshold, UntilFull()}, id);
  Select(1);
  dlg->resize(820, 560);
  QApplication::processEvents();
  ASSERT_TRUE(dlg->grab().save(QString::fromUtf8(QUORVEL_BINARY_DIR) + "/screenshot_instruction_list.png"));
}

}  // namespace
}  // namespace qv
