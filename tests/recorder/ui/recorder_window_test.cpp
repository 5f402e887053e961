// The recorder window offscreen, in virtual time against the counter
// simulator in memory: its controls, the setup and interface dialogs, the
// recording look, the displays and the settings it keeps.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QStatusBar>
#include <QTest>
#include <QTextBrowser>

#include "depth/depth_log.h"
#include "recorder/ui/recorder_dialogs.h"
#include "support/ui/modal.h"
#include "window_rig.h"

namespace qv {
namespace {

using test::Q;
using test::WindowRig;

// The cable stands still for 500 ms, then runs down at the given speed for 600 s, longer than the
// tests below run. A speed of 0 keeps it still throughout, for tests that need an exact depth on
// the display.
sim::CounterSimConfig Descent(double cmPerS = 100) {
  sim::CounterSimConfig c;
  c.framePeriodMs = 100;
  c.startTime = 1000;
  c.motion = {{500, 0}, {600000, cmPerS}};
  return c;
}

// The colour is read as the number kept in the label's "colour" property, not from pixels or the
// palette, so the check does not depend on the style in use.
StatusColour LabelColour(WindowRig& rig) {
  return static_cast<StatusColour>(rig.Find<QLabel>("Label1")->property("colour").toInt());
}

TEST(RecorderWindowGui, ControlsCaptionsAndShortcuts) {
  // Connect is not called, so these are the states the controls have before a recording has
  // started.
  WindowRig rig;
  EXPECT_EQ(rig.form->windowTitle(), Q("Регистратор глубины"));
  struct Item {
    const char* name;
    const char* caption;
    const char* keys;
  } items[] = {
      {"RecordToMi", "&Записать в ...", "Ctrl+S"}, {"NextMi", "Начать следующий", "Ctrl+N"},
      {"PropertiesMi", "Свойства...", ""},        {"ExitMi", "В&ыход", "Ctrl+X"},
      {"TPXSetupMi", "Установки...", ""},         {"ContentsMi", "Содержание", ""},
      {"AboutMi", "О программе", ""},
  };
  for (const auto& i : items) {
    auto* a = rig.Find<QAction>(i.name);
    // The fatal check ends the test here, because the lines below dereference the pointer.
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->text(), Q(i.caption)) << i.name;
    // QKeySequence gives an empty string for an action without a shortcut, which is why those rows
    // hold "".
    EXPECT_EQ(a->shortcut().toString(), Q(i.keys)) << i.name;
  }
  QStringList menus;
  for (QAction* a : rig.form->menuBar()->actions()) menus << a->text();
  // The whole list is compared, so an added, missing or reordered menu fails too.
  EXPECT_EQ(menus, (QStringList{Q("Файл"), Q("Установки..."), Q("Помощь")}));

  struct Button {
    const char* name;
    const char* caption;
    bool enabled;
  } buttons[] = {{"WriteTbtn", "Запись", true}, {"NextFileTb", "Следующий файл", false}, {"CatchTbtn", "Захват глубины", true}};
  for (const auto& b : buttons) {
    auto* t = rig.Find<QToolButton>(b.name);
    EXPECT_EQ(t->text(), Q(b.caption));
    EXPECT_EQ(t->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    EXPECT_FALSE(t->icon().isNull()) << b.name << ": its image";
    EXPECT_EQ(t->isEnabled(), b.enabled) << b.name;
  }
  EXPECT_TRUE(rig.Find<QToolButton>("CatchTbtn")->isCheckable());
  // The menu item goes with the "NextFileTb" button: there is no next file until a series is being
  // recorded.
  EXPECT_FALSE(rig.Find<QAction>("NextMi")->isEnabled());
  EXPECT_EQ(rig.Find<QLabel>("Label2")->toolTip(), Q("Глубина"));
  EXPECT_EQ(rig.Find<QLabel>("Panel3")->toolTip(), Q("Скорость"));
  EXPECT_EQ(rig.Find<QLabel>("Panel4")->toolTip(), Q("Ожидаемая магнитная метка"));
}

TEST(RecorderWindowGui, ResizeSharesTheCentreAndTheStatusBar) {
  WindowRig rig;
  // The sizes go up and then well down, so the shares must be worked out anew in both directions
  // and not just grow.
  for (QSize size : {QSize(500, 290), QSize(900, 600), QSize(300, 200)}) {
    rig.form->resize(size);
    // The layout reacts to the resize through events; without this the sizes read below could be
    // the old ones.
    QApplication::processEvents();
    auto* speed = rig.Find<QLabel>("Panel3");
    auto* mark = rig.Find<QLabel>("Panel4");
    auto* depth = rig.Find<QLabel>("Label2");
    auto* centre = rig.Find<QSplitter>("Splitter2");
    EXPECT_NEAR(speed->width(), mark->width(), 2) << size.width();
    // The splitter handle is taken off first, then the depth gets 4 parts of 7. With 214 pixels
    // and a handle of 4, that is 210 * 4 / 7 = 120. The 2 pixels of tolerance take up rounding.
    EXPECT_NEAR(depth->height(), (centre->height() - centre->handleWidth()) * 4 / 7, 2) << size.height();
    EXPECT_NEAR(rig.Find<QLabel>("StatusPanel0")->width(), rig.form->statusBar()->width() / 2, 2);
  }
}

TEST(RecorderWindowGui, TheDepthIsLargeAndFollowsTheCounter) {
  WindowRig rig(Descent(50));
  rig.form->resize(500, 290);
  rig.Connect();
  EXPECT_EQ(rig.Status(), Q("Регистрация в файл не ведется"));
  EXPECT_EQ(LabelColour(rig), StatusColour::Red);
  rig.RunMs(10000);
  // 8 s at 0.5 m/s: about 4 m.
  const QString depth = rig.Text("Label2");
  ASSERT_TRUE(depth.endsWith(Q(" м"))) << depth.toStdString();
  // The last two characters, the space and the unit, are cut off to leave the number. At the
  // default step of 1 cm a count, count * 0.01 is metres. The cable moves 7.5 cm in a 150 ms tick,
  // so 0.16 m allows the display to be about two ticks behind.
  EXPECT_NEAR(depth.chopped(2).toDouble(), rig.model.Count() * 0.01, 0.16);
  EXPECT_TRUE(rig.Text("StatusPanel0").startsWith(Q("Время в счетчике: "))) << rig.Text("StatusPanel0").toStdString();
  // 0.5 m/s is 1800 m/h; the speed is taken over the counter time + 0.1 s.
  const int speed = rig.Text("Panel3").chopped(4).toInt();
  // The extra 0.1 s makes the shown speed a little low: over 0.8 s of counter time it is 1800 *
  // 0.8 / 0.9 = 1600, the lower bound. It comes closer to 1800 as the time grows, but does not
  // pass it.
  EXPECT_GE(speed, 1600) << rig.Text("Panel3").toStdString();
  EXPECT_LE(speed, 1800);
  EXPECT_TRUE(rig.Text("Panel3").endsWith(Q(" м/ч")));
  // Large digits: at least the designed 33 pixels, well beyond the menu's.
  const QFont f = rig.Find<QLabel>("Label2")->font();
  // Both heights come from font metrics on the same machine, so the comparison holds whichever
  // fonts are installed.
  EXPECT_GE(QFontMetrics(f).height(), 2 * QFontMetrics(rig.form->menuBar()->font()).height());
}

TEST(RecorderWindowGui, TheDirectionPanelFollowsTheCable) {
  sim::CounterSimConfig c;
  c.startDepthCm = 10000;
  c.startCount = 10000;
  // Each pair is a duration in ms and a speed in cm/s, positive going down. The phases end at 1,
  // 6, 11 and 16 s.
  c.motion = {{1000, 0}, {5000, 100}, {5000, 0}, {5000, -100}};
  WindowRig rig(c);
  rig.Connect();
  // With the 900 ms of Connect this is 5.4 s, inside the descent. The two runs of 5000 ms below
  // take 34 ticks each, 5.1 s, and so reach 10.5 s in the stop and 15.6 s in the ascent. Changed
  // phase lengths need these times checked again.
  rig.RunMs(4500);
  EXPECT_EQ(rig.Text("StatusPanel1"), Q("С П У С К"));
  rig.RunMs(5000);
  EXPECT_EQ(rig.Text("StatusPanel1"), Q("ОСТАНОВКА"));
  rig.RunMs(5000);
  EXPECT_EQ(rig.Text("StatusPanel1"), Q("П О Д Ъ Ё М"));
}

TEST(RecorderWindowGui, SetupFieldsFollowTheirRules) {
  struct Case {
    const char* step;
    const char* distance;
    const char* width;
    double stepCm;
    const char* stepShown;
    const char* distanceShown;
    const char* widthShown;
    // The stored numbers are integers: the step in ten-thousandths of a centimetre (2.5 cm is
    // 25000), the mark distance in centimetres (10 m is 1000) and the window width in centimetres.
    int32_t qstep, mmStep, winWidth;
    bool depthSentAgain;
  } cases[] = {
      {"0", "0,5", "5", 0.0001, "0.0001", "1.0", "20.0", 1, 100, 20, true},
      {"1", "10", "150", 1.0, "1.0000", "10.0", "150.0", 10000, 1000, 150, false},  // only the width changed
      {"2,5", "не число", "", 2.5, "2.5000", "1.0", "20.0", 25000, 100, 20, true},
  };
  // Values that are too small, empty or not numbers end at the least allowed: 0.0001 cm for the
  // step, 1 m for the distance, 20 cm for the width. A comma is taken as the decimal sign, but the
  // field is written back with a point.
  for (const auto& c : cases) {
    WindowRig rig(Descent());
    rig.Connect();
    rig.RunMs(3000);
    rig.Find<QAction>("TPXSetupMi")->trigger();
    TSetupDlg* dlg = rig.form->SetupDlg();
    ASSERT_TRUE(dlg->isVisible());
    // Since the dialog is not modal, trigger() returns at once and the test can fill the fields
    // itself, without a modal handler.
    EXPECT_FALSE(dlg->isModal());
    EXPECT_EQ(dlg->windowTitle(), Q("Установка глубины и ММ"));
    EXPECT_EQ(dlg->StepEd->text(), Q("1.0000"));
    EXPECT_EQ(dlg->DistEd->text(), Q("10.0"));
    EXPECT_EQ(dlg->WidthEd->text(), Q("100.0"));
    // Drops the commands sent while connecting, so that the list read below holds only what the
    // button caused.
    rig.TakeCommands();
    dlg->StepEd->setText(Q(c.step));
    dlg->DistEd->setText(Q(c.distance));
    dlg->WidthEd->setText(Q(c.width));
    // Taken before the click, because the expected count is this depth divided by the new step.
    const double depthBefore = rig.form->Core().DepthCm();
    dlg->SetParamBtn->click();
    // One picture is enough, so only the first case, the one with a stored step of 1, takes it.
    if (c.qstep == 1) test::Screenshot(dlg, "mervik_setup_dialog");
    EXPECT_EQ(dlg->StepEd->text(), Q(c.stepShown)) << c.step;
    EXPECT_EQ(dlg->DistEd->text(), Q(c.distanceShown)) << c.distance;
    EXPECT_EQ(dlg->WidthEd->text(), Q(c.widthShown)) << c.width;
    EXPECT_EQ(rig.StoredInteger("Qstep"), c.qstep) << c.step;
    EXPECT_EQ(rig.StoredInteger("MMStep"), c.mmStep) << c.distance;
    EXPECT_EQ(rig.StoredInteger("WinWidth"), c.winWidth) << c.width;
    EXPECT_EQ(rig.StoredInteger("MMCorr"), 1);
    // The worker has no thread of its own in the rig; these ticks step it so that the commands
    // reach the counter.
    rig.Tick();
    rig.Tick();
    bool depthSent = false, windowSent = false;
    for (const auto& cmd : rig.TakeCommands()) {
      if (cmd.code == kCmdSetCount) {
        depthSent = true;
        // The count that the current depth is at the new step.
        EXPECT_EQ(cmd.value, static_cast<int32_t>(depthBefore / c.stepCm)) << c.step;
      }
      if (cmd.code == kCmdSetWindow) {
        windowSent = true;
        // The counter takes half the window, in counts: 150 cm at a step of 1 cm gives 75, and 20
        // cm at 2.5 cm gives 4.
        EXPECT_EQ(cmd.halfWidth, static_cast<int32_t>(c.winWidth / rig.form->Core().StepCm() * 0.5)) << c.width;
      }
    }
    // A new step changes the meaning of a count, so the depth must be sent again. In the second
    // case the step stays at 1 and the counter's own count is left alone.
    EXPECT_EQ(depthSent, c.depthSentAgain) << c.step;
    EXPECT_TRUE(windowSent) << c.width;
  }
}

TEST(RecorderWindowGui, DepthAndExpectedMarkAreSetFromTheirFields) {
  WindowRig rig(Descent(0), "\"Qstep\"=dword:000061a8\n");  // 25000: 2.5 cm a count
  rig.Connect();
  rig.Find<QAction>("TPXSetupMi")->trigger();
  TSetupDlg* dlg = rig.form->SetupDlg();
  EXPECT_EQ(dlg->StepEd->text(), Q("2.5000"));
  // Entering a field makes its own button the default one.
  dlg->activateWindow();
  dlg->MMEd->setFocus();
  // Focus changes arrive as events, and the default button is switched in answer to them.
  QApplication::processEvents();
  EXPECT_TRUE(dlg->SetMMBtn->isDefault());
  EXPECT_FALSE(dlg->SetDepthBtn->isDefault());
  dlg->DepthEd->setFocus();
  QApplication::processEvents();
  EXPECT_TRUE(dlg->SetDepthBtn->isDefault());
  EXPECT_FALSE(dlg->SetMMBtn->isDefault());

  rig.TakeCommands();
  dlg->DepthEd->setText(Q("1234,5"));
  dlg->SetDepthBtn->click();
  // The field is written back in its own form: two decimals and a point, whatever was typed.
  EXPECT_EQ(dlg->DepthEd->text(), Q("1234.50"));
  dlg->MMEd->setText(Q("1240"));
  dlg->SetMMBtn->click();
  EXPECT_EQ(dlg->MMEd->text(), Q("1240.00"));
  rig.RunMs(900);
  const auto sent = rig.TakeCommands();
  // Fatal, since the entries are indexed below. The depth has to come before the window.
  ASSERT_GE(sent.size(), 2u);
  EXPECT_EQ(sent[0].code, kCmdSetCount);
  EXPECT_EQ(sent[0].value, 49380) << "123450 cm at 2.5 cm a count";
  EXPECT_EQ(sent[1].code, kCmdSetWindow);
  // The expected mark goes out as a count as well: 124000 cm / 2.5 cm = 49600.
  EXPECT_EQ(sent[1].value, 49600);
  EXPECT_EQ(sent[1].halfWidth, 20) << "a window of 100 cm is 40 counts";
  EXPECT_EQ(rig.Text("Label2"), Q("1234.50 м"));
  EXPECT_EQ(rig.Text("Panel4"), Q("1240.0 м"));

  // A field that is not a number is 0.
  dlg->DepthEd->setText(Q("двенадцать"));
  dlg->SetDepthBtn->click();
  EXPECT_EQ(dlg->DepthEd->text(), Q("0.00"));
  rig.RunMs(600);
  EXPECT_EQ(rig.Text("Label2"), Q("0.00 м"));
}

TEST(RecorderWindowGui, CaptureAskedFirst) {
  for (MsgAnswer answer : {MsgAnswer::No, MsgAnswer::Yes}) {
    // The cable stands still, so a command seen after the click can be put down to the answer.
    sim::CounterSimConfig c = Descent(0);
    WindowRig rig(c);
    rig.Connect();
    rig.RunMs(600);
    rig.TakeCommands();
    // The answer is queued before the click, because the question is asked and answered inside it.
    rig.svc.notifier.Answer(answer);
    auto* capture = rig.Find<QToolButton>("CatchTbtn");
    capture->click();
    ASSERT_EQ(rig.svc.notifier.messages().size(), 1u);
    const MessageRequest asked = rig.svc.notifier.messages()[0].request;
    EXPECT_EQ(asked.caption, "Внимание");
    EXPECT_EQ(asked.buttons, MsgButtons::YesNo);
    EXPECT_NE(asked.text.find("Захват глубины по магнитной метке"), std::string::npos);
    rig.RunMs(900);
    const auto sent = rig.TakeCommands();
    if (answer == MsgAnswer::No) {
      EXPECT_FALSE(capture->isChecked()) << "No: the button goes up";
      EXPECT_TRUE(sent.empty()) << "and nothing is sent";
    } else {
      EXPECT_TRUE(capture->isChecked());
      ASSERT_GE(sent.size(), 2u);
      // With a yes, the depth is sent first and then the wide capture window.
      EXPECT_EQ(sent[0].code, kCmdSetCount);
      EXPECT_EQ(sent[1].code, kCmdSetWindow);
      EXPECT_EQ(sent[1].halfWidth, 5000) << "100 m on either side";
      // Released by hand: the normal window again.
      capture->click();
      rig.RunMs(300);
      const auto after = rig.TakeCommands();
      ASSERT_FALSE(after.empty());
      // The last command decides which window stays in force, so only that one is looked at.
      EXPECT_EQ(after.back().code, kCmdSetWindow);
      // The default width of 100 cm at 1 cm a count, halved.
      EXPECT_EQ(after.back().halfWidth, 50);
    }
  }
}

TEST(RecorderWindowGui, TheRecordingLookOnAndOff) {
  WindowRig rig(Descent());
  rig.Connect();
  auto* write = rig.Find<QToolButton>("WriteTbtn");
  auto* next = rig.Find<QToolButton>("NextFileTb");
  auto* capture = rig.Find<QToolButton>("CatchTbtn");
  // Both looks are checked by one function, so a control that changes on the way in must also
  // change back. The port list belongs to the interface dialog, which exists without having been
  // opened.
  auto state = [&](bool recording) {
    EXPECT_EQ(write->text(), recording ? Q("  Стоп  ") : Q("Запись"));
    EXPECT_EQ(write->property("image").toInt(), recording ? 2 : 0);
    EXPECT_EQ(rig.Find<QAction>("TPXSetupMi")->isEnabled(), !recording);
    EXPECT_EQ(rig.Find<QAction>("RecordToMi")->isEnabled(), !recording);
    EXPECT_EQ(capture->isEnabled(), !recording);
    EXPECT_EQ(rig.form->InterfaceDlg()->PortCb->isEnabled(), !recording);
    EXPECT_EQ(next->isEnabled(), recording);
    EXPECT_EQ(rig.Find<QAction>("NextMi")->isEnabled(), recording);
  };
  state(false);
  rig.Record("well.log");
  ASSERT_TRUE(rig.form->Core().Recording());
  EXPECT_EQ(rig.svc.dialogs.requests.back().title, "Выберите файл для регистрации глубины");
  state(true);
  // The name chosen was "well.log"; the number of the file in the series goes in before the
  // extension. Status() reads the tool tip, which keeps the full path when the label shortens it.
  EXPECT_EQ(rig.Status(), Q("Регистрация ведется в файл ") + QString::fromStdString(rig.dir.file("well.0.log")));
  EXPECT_EQ(LabelColour(rig), StatusColour::Green);
  // The narrow window leaves too little room for the status with its full path, which brings on
  // the shortening checked below.
  rig.form->resize(500, 290);
  rig.RunMs(3000);
  // A long file name loses its middle, never its ends.
  auto* label = rig.Find<QLabel>("Label1");
  EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width());
  EXPECT_TRUE(label->text().startsWith(Q("Регистрация ведется в файл "))) << label->text().toStdString();
  EXPECT_TRUE(label->text().endsWith(Q("well.0.log"))) << label->text().toStdString();
  test::Screenshot(rig.form.get(), "mervik_recording");

  // "Начать следующий": the next file of the series.
  rig.Find<QAction>("NextMi")->trigger();
  rig.RunMs(1500);
  EXPECT_EQ(rig.Status(), Q("Регистрация ведется в файл ") + QString::fromStdString(rig.dir.file("well.1.log")));
  state(true);
  write->click();
  // No tick comes between the click and this check: recording has to stop within the click itself.
  EXPECT_FALSE(rig.form->Core().Recording());
  state(false);
  EXPECT_EQ(rig.Status(), Q("Регистрация в файл не ведется"));
  EXPECT_EQ(LabelColour(rig), StatusColour::Red);
  for (const char* f : {"well.0.log", "well.1.log"}) {
    // Both files are read back through the log's own loader, so the one left by "next" must be as
    // complete as the one that was stopped.
    TDepthLog log;
    test::ScriptedNotifier n;
    EXPECT_TRUE(log.LoadFromFile(rig.dir.file(f), n)) << f;
    EXPECT_GT(log.count(), 5) << f;
  }
}

TEST(RecorderWindowGui, AFileThatCannotBeCreatedLeavesTheRecorderNotRecording) {
  WindowRig rig(Descent());
  rig.Connect();
  // A plain file in the place of the folder makes the creation fail for every user; folder
  // permissions would not stop root.
  test::WriteFileBytes(rig.dir.file("plain.txt"), {'x'});
  rig.Record("plain.txt/well.log");  // a folder that is a file
  EXPECT_FALSE(rig.form->Core().Recording());
  // Record also runs four ticks after the click, so a count of one shows that they do not repeat
  // the message.
  ASSERT_EQ(rig.svc.notifier.messages().size(), 1u);
  const MessageRequest m = rig.svc.notifier.messages()[0].request;
  EXPECT_EQ(m.caption, "Ошибка");
  // rfind from position 0 tests the start of the text. What follows the line break is not
  // compared. The path is the name as chosen, without a series number.
  EXPECT_EQ(m.text.rfind("Не удалось открыть для записи файл '" + rig.dir.file("plain.txt/well.log") + "' !\n", 0), 0u)
      << m.text;
  EXPECT_EQ(rig.Find<QToolButton>("WriteTbtn")->text(), Q("Запись"));
  EXPECT_EQ(rig.Status(), Q("Регистрация в файл не ведется"));
}

TEST(RecorderWindowGui, TheSaveDialogStartsInTheStoredFolderOnlyWhenItCanBeWritten) {
  struct Case {
    const char* name;
    bool exists;
    bool usable;
  } cases[] = {{"a folder that is there", true, true}, {"a missing folder", false, false}, {"a file", true, false}};
  for (const auto& c : cases) {
    // The folder and the settings that name it must be there before the window is built, so it
    // cannot lie in the rig's own folder.
    test::TempDir other;
    std::string saveDir = other.file("runs");
    if (c.exists && c.usable) std::filesystem::create_directories(saveDir);
    if (c.exists && !c.usable) test::WriteFileBytes(saveDir, {'x'});
    std::string escaped;
    // A .reg file doubles the backslashes in strings: C:\runs is written as C:\\runs.
    for (char ch : saveDir) escaped += ch == '\\' ? std::string("\\\\") : std::string(1, ch);
    WindowRig rig(Descent(), "\"SaveDir\"=\"" + escaped + "\"\n");
    rig.Connect();
    rig.svc.dialogs.NextCancel();
    rig.Find<QToolButton>("WriteTbtn")->click();
    ASSERT_EQ(rig.svc.dialogs.requests.size(), 1u);
    // For the two unusable folders the test asks only that the stored one is not offered; it
    // leaves open which folder takes its place.
    EXPECT_EQ(rig.svc.dialogs.requests[0].initialDir == saveDir, c.usable) << c.name;
    EXPECT_EQ(rig.svc.notifier.beeps(), std::vector<BeepKind>{BeepKind::Error}) << "cancelled: a beep, nothing else";
  }
}

TEST(RecorderWindowGui, DeclinedCloseKeepsRecording) {
  WindowRig rig(Descent());
  rig.Connect();
  rig.Record("close.log");
  ASSERT_TRUE(rig.form->Core().Recording());
  rig.svc.notifier.Answer(MsgAnswer::No);
  // QWidget::close returns false when the close event was refused.
  EXPECT_FALSE(rig.form->close());
  ASSERT_EQ(rig.svc.notifier.messages().size(), 1u);
  EXPECT_EQ(rig.svc.notifier.messages()[0].request.caption, "Внимание!");
  EXPECT_EQ(rig.svc.notifier.messages()[0].request.text,
            "Вы действительно хотите выйти из программы 'Регистратор глубины'");
  EXPECT_TRUE(rig.form->isVisible());
  // The size is taken after the refusal, so growth from here on shows that records still reach the
  // disk while the file is open.
  const auto size = std::filesystem::file_size(rig.dir.file("close.0.log"));
  rig.RunMs(3000);
  EXPECT_TRUE(rig.form->Core().Recording());
  EXPECT_GT(std::filesystem::file_size(rig.dir.file("close.0.log")), size) << "records go on";

  // Yes: recording stops, the placement is stored.
  rig.form->setGeometry(120, 140, 610, 330);
  rig.svc.notifier.Answer(MsgAnswer::Yes);
  EXPECT_TRUE(rig.form->close());
  EXPECT_FALSE(rig.form->Core().Recording());
  EXPECT_EQ(rig.StoredInteger("W"), 610);
  EXPECT_EQ(rig.StoredInteger("H"), 330);
  // Width and height are compared exactly, the position only for being there.
  EXPECT_TRUE(rig.StoredInteger("X").has_value());
}

TEST(RecorderWindowGui, MinimisedTitleCarriesTheDepth) {
  WindowRig rig(Descent(0));
  rig.Connect();
  // The setup dialog exists before it is first shown, so its fields and buttons work without
  // opening it.
  rig.form->SetupDlg()->DepthEd->setText(Q("12,34"));
  rig.form->SetupDlg()->SetDepthBtn->click();
  rig.RunMs(600);
  rig.form->showMinimized();
  QApplication::processEvents();
  // The title is brought up to date in the ticks that follow the change of window state, hence a
  // run after each change.
  rig.RunMs(300);
  EXPECT_EQ(rig.form->windowTitle(), Q("Глубина: 12.34 м"));
  rig.Record("min.log");
  rig.RunMs(300);
  EXPECT_EQ(rig.form->windowTitle(), Q("Глубина: 12.34 м - региcтрация"));
  rig.form->showNormal();
  QApplication::processEvents();
  rig.RunMs(300);
  // The recording is still on, yet the restored window has its plain title: the depth and the
  // recording note belong to the minimised one.
  EXPECT_EQ(rig.form->windowTitle(), Q("Регистратор глубины"));
}

TEST(RecorderWindowGui, AnUnusablePortIsShownInRed) {
  WindowRig rig(Descent(), "\"LinkName\"=\"/dev/no-such-counter\"\n");
  // The link factory copies this flag into each link as it makes it, so it affects only the links
  // made from now on. Connect cannot be used here, as it requires a usable port.
  rig.failOpen = true;
  rig.form->resize(500, 290);
  rig.RunMs(900);
  EXPECT_EQ(rig.Status(), Q("Последовательный порт /dev/no-such-counter не может использоваться программой"));
  EXPECT_EQ(LabelColour(rig), StatusColour::Red);
  test::Screenshot(rig.form.get(), "mervik_port_error");
}

TEST(RecorderWindowGui, ASilentCounterIsSaidAndTheStatusComesBackWithItsFrames) {
  WindowRig rig(Descent());
  rig.Connect();
  rig.Record("quiet.log");
  rig.model.SetSilent(true);
  rig.RunMs(2400);
  EXPECT_EQ(rig.Status(), Q("Нет данных от счетчика импульсов глубины"));
  EXPECT_EQ(LabelColour(rig), StatusColour::Red);
  // Silence changes the message and its colour but does not end the recording, so the same file is
  // named again when frames return.
  EXPECT_TRUE(rig.form->Core().Recording());
  rig.model.SetSilent(false);
  rig.RunMs(600);
  EXPECT_EQ(rig.Status(), Q("Регистрация ведется в файл ") + QString::fromStdString(rig.dir.file("quiet.0.log")));
  EXPECT_EQ(LabelColour(rig), StatusColour::Green);
}

TEST(RecorderWindowGui, TheMarkPanelLightsAtAMark) {
  sim::CounterSimConfig c = Descent(100);
  c.markSpacingCm = 500;
  c.firstMarkCm = 500;
  WindowRig rig(c);
  rig.Connect();
  auto* panel = rig.Find<QLabel>("Panel4");
  const QColor normal = panel->palette().color(QPalette::Window);
  bool lit = false;
  // The mark at 5 m is reached 5.5 s after the start, and 0.9 s of that went into Connect: about
  // 31 of the 60 ticks. The loop stops at the first lit tick, because the light goes out by
  // itself.
  for (int i = 0; i < 60 && !lit; ++i) {
    rig.Tick();
    lit = panel->property("lit").toBool();
  }
  ASSERT_TRUE(lit) << "a mark passed at 5 m";
  EXPECT_EQ(panel->palette().color(QPalette::WindowText), normal) << "colours swapped";
  // 3 s further at 1 m/s is about 8 m, short of the next mark at 10 m, so the panel must be back
  // to normal.
  rig.RunMs(3000);
  EXPECT_FALSE(panel->property("lit").toBool());
  EXPECT_EQ(panel->palette().color(QPalette::Window), normal);
}

TEST(RecorderWindowGui, DamagedSettingsKeepTheirDefaults) {
  // Each line is damaged in its own way: text or binary where a number belongs, no value, a
  // malformed number, a font record that is too short, coordinates at both ends of the 32-bit
  // range, and text for the link type. One bad line must not spoil the others.
  WindowRig rig(Descent(),
                "\"Qstep\"=\"много\"\n"
                "\"WinWidth\"=hex:01,02\n"
                "garbage line without a value\n"
                "\"MMStep\"=dword:zzzz\n"
                "\"Font\"=hex:01,02,03\n"
                "\"X\"=dword:7fffffff\n"
                "\"Y\"=dword:80000000\n"
                "\"LinkType\"=\"USB\"\n");
  RecorderCore& core = rig.form->Core();
  EXPECT_DOUBLE_EQ(core.StepCm(), 1.0);
  EXPECT_DOUBLE_EQ(core.WindowWidthCm(), 100);
  EXPECT_DOUBLE_EQ(core.MarkDistanceCm(), 1000);
  EXPECT_EQ(core.ChosenLinkKind(), LinkKind::Serial);
  EXPECT_GE(QFontMetrics(rig.Find<QLabel>("Label2")->font()).height(), 33) << "the designed font";
  // A placement far off every screen comes back onto one.
  EXPECT_LT(rig.form->geometry().x(), 10000);
  // The port still opens and frames come in, so the bad link type did no harm beyond falling back
  // to the serial link.
  rig.Connect();
}

TEST(RecorderWindowGui, TheFontDialogAppliesAndStoresTheFont) {
  WindowRig rig(Descent());
  rig.Connect();
  // trigger() below does not return until the dialog is closed, so the handler that works the
  // dialog is set up beforehand. The font dialog inside it needs its own, set before its button is
  // clicked.
  auto done = test::OnNextModal([&](QWidget* w) {
    auto* dlg = qobject_cast<TInterfaceDlg*>(w);
    ASSERT_NE(dlg, nullptr);
    test::OnNextModal([&](QWidget* f) {
      auto* fonts = qobject_cast<TFontDlg*>(f);
      ASSERT_NE(fonts, nullptr);
      EXPECT_EQ(fonts->FontSizeEd->minimum(), 8);
      EXPECT_EQ(fonts->FontSizeEd->maximum(), 64);
      fonts->FontSizeEd->setValue(40);
      fonts->BoldCb->setChecked(true);
      fonts->ColourCb->setCurrentIndex(fonts->ColourCb->findText(Q("Темно-синий")));
      test::Screenshot(fonts, "mervik_font_dialog");
      fonts->ApplyBtn->click();
      // "Apply" stores at once, before the dialog is closed.
      EXPECT_EQ(rig.StoredBinary("Font").size(), 84u);
      EXPECT_EQ(rig.Find<QLabel>("Label2")->font().pointSize(), 40);
      // Cancel after "Apply" does not take the font back: the checks at the end of the test still
      // find it stored and shown.
      fonts->CancelBtn->click();
    });
    dlg->FontBtn->click();
    dlg->CancelBtn->click();
  });
  rig.Find<QAction>("PropertiesMi")->trigger();
  ASSERT_TRUE(*done);
  const auto stored = FontRecord::Decode(rig.StoredBinary("Font"));
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(stored->size, 40);
  EXPECT_EQ(stored->style & FontRecord::kBold, FontRecord::kBold);
  // The stored colour has blue in the highest byte and red in the lowest, so 0x800000 is the dark
  // blue that QColor gives as (0, 0, 0x80).
  EXPECT_EQ(stored->colour, 0x800000);
  EXPECT_EQ(rig.Find<QLabel>("Panel3")->font().pointSize(), 32) << "the centre area: 4/5 of the size";
  EXPECT_EQ(rig.Find<QLabel>("Label2")->palette().color(QPalette::WindowText), QColor(0, 0, 0x80));
}

// The port list of the interface dialog: the counter's USB adapters (the
// project's test D2XX library) and the serial ports (a pseudo-terminal).
TEST(RecorderWindowGui, ThePortLineChosenBecomesTheStoredLink) {
  sim::CounterPtySim serial{sim::CounterSimConfig{}};
  ASSERT_TRUE(serial.ok()) << serial.error();
  // These variables put known ports and adapters in the list, so the test needs no device.
  qputenv("QUORVEL_EXTRA_PORTS", serial.SlavePath().c_str());
  qputenv("QUORVEL_D2XX_LIBRARY", QUORVEL_TEST_D2XX_PATH);
  qputenv("QUORVEL_D2XX_DEVICES", "DEPC0042|Depth counter;TSLY0007|Instrument adapter");
  struct Case {
    const char* name;
    QString line;  // the start of the line to choose
    // The link kind as it is stored: 0 for serial, 1 for USB.
    int kind;
    std::string portName, portSerial;
  } cases[] = {
      {"USB", Q("USB: Depth counter {DEPC0042} "), 1, "Depth counter", "DEPC0042"},
      {"serial", QString::fromStdString(serial.SlavePath()), 0, serial.SlavePath(), ""},
  };
  for (const auto& c : cases) {
    WindowRig rig(Descent());
    rig.Connect();
    // Kept outside the handler, so the lines can be checked after the dialog has closed.
    QStringList lines;
    auto done = test::OnNextModal([&](QWidget* w) {
      auto* dlg = qobject_cast<TInterfaceDlg*>(w);
      ASSERT_NE(dlg, nullptr);
      EXPECT_EQ(dlg->windowTitle(), Q("Настройка порта и интерфейса"));
      for (int i = 0; i < dlg->PortCb->count(); ++i) lines << dlg->PortCb->itemText(i);
      if (c.kind == 1) test::Screenshot(dlg, "mervik_interface_dialog");
      // Only the start of the line is matched; the text after it is not part of this test.
      const int i = dlg->PortCb->findText(c.line, Qt::MatchStartsWith);
      ASSERT_GE(i, 0) << c.name << ": " << lines.join(" | ").toStdString();
      dlg->PortCb->setCurrentIndex(i);
      dlg->OkBtn->click();
    });
    rig.Find<QAction>("PropertiesMi")->trigger();
    ASSERT_TRUE(*done) << c.name;
    EXPECT_TRUE(lines.contains(Q("USB: Instrument adapter {TSLY0007} - не подходит"))) << "another maker's adapter";
    EXPECT_EQ(rig.StoredInteger("LinkType"), c.kind) << c.name;
    // A USB link is stored by its description, with the serial number in "LinkInfo". A serial port
    // is stored by its path and leaves "LinkInfo" empty.
    EXPECT_EQ(rig.StoredString("LinkName"), c.portName) << c.name;
    EXPECT_EQ(rig.StoredString("LinkInfo"), c.portSerial) << c.name;
    EXPECT_EQ(static_cast<int>(rig.form->Core().ChosenLinkKind()), c.kind);
    rig.RunMs(600);
    // The factory points rig.link at the link made last, so its kind shows that a new one has
    // replaced the first.
    EXPECT_EQ(static_cast<int>(rig.link->Kind()), c.kind) << "the link was opened anew";
  }

  // While recording the port stays: the list is disabled and nothing is stored.
  WindowRig rig(Descent());
  rig.Connect();
  rig.Record("port.log");
  auto done = test::OnNextModal([&](QWidget* w) {
    auto* dlg = qobject_cast<TInterfaceDlg*>(w);
    ASSERT_NE(dlg, nullptr);
    EXPECT_FALSE(dlg->PortCb->isEnabled());
    dlg->OkBtn->click();
  });
  rig.Find<QAction>("PropertiesMi")->trigger();
  ASSERT_TRUE(*done);
  // This rig began without settings, so a missing value means that OK wrote no link type.
  EXPECT_FALSE(rig.StoredInteger("LinkType").has_value());
  // The environment belongs to the whole process; left set, the variables would change the port
  // list in later tests.
  qunsetenv("QUORVEL_EXTRA_PORTS");
  qunsetenv("QUORVEL_D2XX_LIBRARY");
  qunsetenv("QUORVEL_D2XX_DEVICES");
}

TEST(RecorderWindowGui, HelpContentsAndAbout) {
  WindowRig rig;
  rig.Find<QAction>("ContentsMi")->trigger();
  QWidget* help = nullptr;
  // The help window is not modal, so it is looked for among the top-level windows once trigger()
  // has returned.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == "HelpWindow" && w->isVisible()) help = w;
  ASSERT_NE(help, nullptr);
  auto* browser = help->findChild<QTextBrowser*>("HelpBrowser");
  EXPECT_TRUE(browser->source().toLocalFile().endsWith("mervik/index.html")) << browser->source().toString().toStdString();
  // The contents lead to a page for each window and dialog.
  const QString contents = browser->toHtml();
  for (const char* page : {"1.html", "2.html", "3.html", "4.html"}) EXPECT_TRUE(contents.contains(page)) << page;
  help->close();

  QString title, text;
  // The message box blocks inside trigger(), so the answer is arranged first; the text and title
  // are copied out for the checks after it.
  auto answered = test::AnswerNextMessage(QMessageBox::Ok, &text, &title);
  rig.Find<QAction>("AboutMi")->trigger();
  ASSERT_TRUE(*answered);
  EXPECT_EQ(title, Q("О программе"));
  EXPECT_TRUE(text.contains(Q("Регистратор глубины")));
  // Only the word before the version number is checked, so a new version does not break the test.
  EXPECT_TRUE(text.contains(Q("Версия ")));
}

}  // namespace
}  // namespace qv
