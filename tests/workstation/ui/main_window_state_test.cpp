// What the main window shows follows what it holds: the start-up order, the
// actions that wait while a file opens, what a reading clears, the panel of
// one instrument after another, the restored placement and the status bar.
#include <gtest/gtest.h>

#include <filesystem>

#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QKeyEvent>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include "common/ui/qt_services.h"
#include "instrument/panel_texts.h"
#include "sim/synth.h"
#include "support/pty_instrument.h"
#include "support/scripted_services.h"
#include "support/ui/modal.h"
#include "workstation/ui/logo_app_form.h"

namespace qv {
namespace {

QString Q(const char* s) { return QString::fromUtf8(s); }
constexpr const char* kNoPort = "Не выбран порт, к которому подключен прибор";

// Prepares params and a temporary directory but leaves the window to the test. Start-up behaviour
// depends on AutoReadState, the port, the stored placement and the start-up file, so a test sets
// these first, then calls MakeForm, then shows the window.
class MainWindowStateGui : public ::testing::Test {
 protected:
  void SetUp() override {
    params.AutoReadState = false;
    params.RezDir = dir.path().string();
    params.BankDir = dir.path().string();
    params.TempFile = dir.file("pribdata.tmp");
  }
  // The window is destroyed first, so that it never outlives the instrument it may be linked to.
  void TearDown() override {
    form.reset();
    if (instrument) instrument->Stop();
  }
  void MakeForm() {
    // When a test calls this again, the new window is constructed before the assignment destroys
    // the previous one.
    form = std::make_unique<TLogoAppForm>(params);
    form->SetServices(&s.notifier, &s.dialogs);
  }
  // An instrument on a pseudo-terminal holding a synthesized run, chosen as the port.
  void Instrument(bool pace) {
    sim::RunDescription run = sim::StandardRun(ModelThird, 3);
    run.third.formatVersion = 5;
    run.third.firmwareBuild = 4;
    const sim::SynthesizedRun r = sim::Synthesize(run);
    instrument = std::make_unique<test::PtyInstrument>(std::vector<uint8_t>(r.charBuf.begin(), r.charBuf.end()),
                                                       std::vector<uint8_t>(r.statusBuf.begin(), r.statusBuf.end()),
                                                       r.image, 0, pace);
    ASSERT_TRUE(instrument->Start()) << instrument->error();
    // The port is written straight into params, without the parameters dialog, so a reading can
    // start at once.
    params.PortName = instrument->SlavePath();
    params.PortSerial = "RS-232C";
  }
  // Writes a data file into the temporary directory and its calibration beside it. That is the
  // directory params.RezDir names, so opening the file finds the calibration; a test that wants
  // none passes another directory to SynthesizeRun itself.
  std::string Synthesize(InstrumentModel model, const std::string& name) {
    const std::string path = dir.file(name);
    sim::SynthesizeRun(sim::StandardRun(model, 7), model, path, dir.path().string());
    return path;
  }
  template <class T>
  T* Find(const char* name) {
    // findChild gives null for an unknown name and also for a child of another type; the failure
    // then names the child.
    T* w = form->findChild<T*>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  // True as soon as one of the four controls is enabled. A false result is therefore the strong
  // one: the menu and all three buttons are off.
  bool ProcessingEnabled() {
    return Find<QMenu>("ProcMenu")->isEnabled() || Find<QToolButton>("VGraphBtn")->isEnabled() ||
           Find<QToolButton>("HGraphBtn")->isEnabled() || Find<QToolButton>("TableBtn")->isEnabled();
  }
  // Asks for more than missing readers: the form must not be busy, which covers work done without
  // a reader, and the action must be enabled again.
  bool Idle() {
    return !form->operations().stateReader() && !form->operations().dataReader() && !form->Busy() &&
           Find<QAction>("PribReadStat")->isEnabled();
  }
  // Every label of both panels shows the panel's text, or its form caption
  // where the panel has none.
  void ExpectPanelShown() {
    const InstrumentPanel& panel = form->workstation().panel;
    // Goes from the labels to the panel's map, not the other way round. A text left over from an
    // earlier instrument sits in a label the new map does not mention, and a walk over the map
    // would miss it.
    for (const char* group : {"CharPnl", "StatPnl"})
      for (QLabel* l : Find<QGroupBox>(group)->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly)) {
        const std::string name = FromQt(l->objectName());
        if (name == "Label2") continue;
        const auto it = panel.labels.find(name);
        // If the map has no BatVlbl, for example, that label must read PanelFormCaption("BatVlbl")
        // and not the voltage of the instrument before.
        EXPECT_EQ(FromQt(l->text()), it != panel.labels.end() ? it->second : PanelFormCaption(name)) << name;
      }
  }

  test::TempDir dir;
  CXQVLparams params;
  test::ScriptedServices s;
  std::unique_ptr<test::PtyInstrument> instrument;
  std::unique_ptr<TLogoAppForm> form;
};

TEST_F(MainWindowStateGui, TheNamedFileOpensFirstAndKeepsTheWindowToItself) {
  // The instrument is ready and the automatic reading is on, so a state reading could run; the
  // empty command log below then shows that the named file held it back.
  Instrument(false);
  params.AutoReadState = true;
  const std::string path = Synthesize(ModelThird, "run.b3d");
  MakeForm();
  form->SetStartupFile(path);
  form->show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return form->windowTitle() == ToQt(path + " — Кворвел для Windows"); }, 10000));
  // Gives a reading that started late half a second to send its first command.
  QTest::qWait(500);
  // The state reading would discard the file: it is left out.
  EXPECT_TRUE(instrument->Commands().empty());
  EXPECT_TRUE(ProcessingEnabled());
  EXPECT_TRUE(s.notifier.texts().empty());
}

TEST_F(MainWindowStateGui, AFileThatDoesNotOpenGivesWayToTheStateReading) {
  params.AutoReadState = true;  // and no port chosen
  // A file of 100 equal bytes with a .txt name, which the window refuses to open.
  test::WriteFileBytes(dir.file("notes.txt"), std::vector<uint8_t>(100, 1));
  MakeForm();
  form->SetStartupFile(dir.file("notes.txt"));
  // Set before show(), since the whole chain from the failed file to the parameters dialog starts
  // from there without further action by the test.
  auto dialog = test::OnNextModal([](QWidget* w) {
    EXPECT_EQ(w->objectName(), "TParamsDlg");
    static_cast<QDialog*>(w)->reject();
  });
  form->show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return *dialog; }, 10000));
  const auto texts = s.notifier.texts();
  // The order matters as well as the number: first the failure of the file, then the missing port
  // met by the state reading that follows it.
  ASSERT_EQ(texts.size(), 2u);
  // rfind with position 0 can match at the very start only, so a result of 0 means that the text
  // begins with this phrase. The path and the reason after it are not compared.
  EXPECT_EQ(texts[0].rfind("При чтении файла ", 0), 0u) << texts[0];
  EXPECT_EQ(texts[1], kNoPort);
}

TEST_F(MainWindowStateGui, AnActionAskedForWhileAFileOpensWaitsForIt) {
  const std::string path = Synthesize(ModelThird, "run.b3d");
  MakeForm();
  form->show();
  // Handles what show() has queued, so that the timer set next is left for the events that the
  // opening itself lets through.
  QApplication::processEvents();
  // Fires at the splitting's first handing-on of events, as a posted F8 would.
  QTimer::singleShot(0, form.get(), [this] { form->ReadStateAction(); });
  // No event loop runs between setting the timer and this call, so the action is asked for during
  // the opening or after it, never before.
  ASSERT_TRUE(form->OpenDataFileNamed(path));
  // Without a port the action would bring a message box at once. No text so far means it has been
  // put off, not run in the middle of the opening.
  EXPECT_TRUE(s.notifier.texts().empty()) << "a box during the opening: " << s.notifier.texts()[0];
  EXPECT_TRUE(form->workstation().HasProcessableData());
  // Then it runs: no port, so the box and the parameters dialog.
  auto dialog = test::OnNextModal([](QWidget* w) { static_cast<QDialog*>(w)->reject(); });
  ASSERT_TRUE(QTest::qWaitFor([&] { return *dialog; }, 5000));
  ASSERT_EQ(s.notifier.texts().size(), 1u);
  EXPECT_EQ(s.notifier.texts()[0], kNoPort);
}

TEST_F(MainWindowStateGui, AReadingClearsWhatShowedTheFile) {
  Instrument(false);
  const std::string path = Synthesize(ModelThird, "run.b3d");
  MakeForm();
  form->show();
  ASSERT_TRUE(form->OpenDataFileNamed(path));
  ASSERT_TRUE(ProcessingEnabled());

  // Another instrument's state: the caption no longer names the file.
  form->ReadStateAction();
  // Checked as soon as ReadStateAction returns, with no wait for the reading to finish: the
  // caption and the processing controls must already have let go of the file.
  EXPECT_EQ(form->windowTitle(), Q("Кворвел для Windows"));
  EXPECT_FALSE(ProcessingEnabled());
  ASSERT_TRUE(QTest::qWaitFor([&] { return Idle(); }, 20000));
  // Checked again at the end, because a finished state reading brings no measured data and must
  // not switch processing back on.
  EXPECT_FALSE(ProcessingEnabled());
  EXPECT_TRUE(form->workstation().data.DataFileName.empty());

  // "Сколько прочитать" cancelled after a file was opened again.
  ASSERT_TRUE(form->OpenDataFileNamed(path));
  ASSERT_TRUE(ProcessingEnabled());
  auto cancelled = test::OnNextModal([](QWidget* w) {
    EXPECT_EQ(w->objectName(), "TReadMemDlg");
    static_cast<QDialog*>(w)->reject();
  });
  Find<QAction>("ReadAllMemMi")->trigger();
  // Idle also holds before the action has got going, so the wait asks for the cancelled dialog as
  // well.
  ASSERT_TRUE(QTest::qWaitFor([&] { return *cancelled && Idle(); }, 20000));
  // Cancelling does not bring the file back: it was dropped when the action began, and the window
  // stays without data.
  EXPECT_FALSE(ProcessingEnabled());
  EXPECT_EQ(form->windowTitle(), Q("Кворвел для Windows"));
  EXPECT_FALSE(form->workstation().data.DataPresent);
}

TEST_F(MainWindowStateGui, OnePanelAfterAnotherKeepsNothingOfTheFirst) {
  MakeForm();
  form->show();
  const struct {
    InstrumentModel model;
    // The order makes every file follow one of another model, and ModelFirst comes after both
    // ModelSecond and ModelThird. One window is kept throughout, so leftovers have a chance to
    // show.
    const char* name;
  } files[] = {{ModelSecond, "run.qvb"}, {ModelFirst, "run.bin"},
               {ModelThird, "run.b3d"}, {ModelFirst, "again.bin"}};
  for (const auto& f : files) {
    SCOPED_TRACE(f.name);
    // Without calibration where it is looked for: the panel leaves out what needs it.
    const std::string path = dir.file(f.name);
    sim::SynthesizeRun(sim::StandardRun(f.model, 7), f.model, path, (dir.path() / "elsewhere").string());
    ASSERT_TRUE(form->OpenDataFileNamed(path));
    ExpectPanelShown();
  }
}

TEST_F(MainWindowStateGui, AKeyDuringAReadingAndTheHintsOfTheToolBar) {
  Instrument(false);
  // The save dialog notes whether a box was still open when it came.
  struct Dialogs : test::ScriptedFileDialogs {
    // The modal state is noted before the scripted answer is given, at the moment the save dialog
    // would open.
    FileDialogResult Save(const FileDialogRequest& r) override {
      modalAtSave = QApplication::activeModalWidget() != nullptr;
      return ScriptedFileDialogs::Save(r);
    }
    bool modalAtSave = false;
  } dialogs;
  QtNotifier boxes;  // real message boxes: the question must close by itself
  MakeForm();
  // Replaces the scripted services set by MakeForm. A scripted question is answered at once and
  // could never be seen staying open.
  form->SetServices(&boxes, &dialogs);
  form->show();
  form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  dialogs.NextFile(dir.file("read.b3d"));

  form->ReadDataAction();
  ASSERT_TRUE(QTest::qWaitFor([&] { return form->operations().dataReader() != nullptr; }, 20000));
  QTest::qWait(200);
  // A tool-bar hint while the reading runs leaves its progress in panel 1.
  QLabel* panel1 = Find<QLabel>("StatusPanel1");
  const QString progress = panel1->text();
  ASSERT_FALSE(progress.isEmpty());
  // The event is sent by hand and stands for the mouse resting on the button.
  QStatusTipEvent tip(Q("Таблица"));
  QApplication::sendEvent(Find<QToolButton>("TableBtn"), &tip);
  // Compared with the hint and not with the earlier progress text, which may have moved on
  // meanwhile.
  EXPECT_NE(panel1->text(), Q("Таблица"));
  // A temporary message of QStatusBar covers its ordinary widgets, so a hint placed there would
  // hide the panels.
  EXPECT_TRUE(form->statusBar()->currentMessage().isEmpty());

  // A key: the question opens and is left unanswered.
  bool asked = false, lingered = false;
  QTimer watch;
  // Runs every 20 ms, also inside the event loop of the open message box. If the box is still
  // visible when the reader is gone and the file is saved, the test notes it and closes the box
  // itself, so that a failure does not end in a hang.
  QObject::connect(&watch, &QTimer::timeout, [&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<QMessageBox*>(w);
      if (!box || !box->isVisible() || box->text() != Q("Прервать обращение к прибору")) continue;
      asked = true;
      if (!form->operations().dataReader() && form->workstation().data.DataFileName == dir.file("read.b3d")) {
        lingered = true;  // the reading ended and was saved under it
        box->done(QMessageBox::No);
      }
    }
  });
  watch.start(20);
  // Posted, not sent: a sent key would open the question inside this call and hold the test here
  // until the box closed.
  QCoreApplication::postEvent(form->centralWidget(), new QKeyEvent(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier));
  ASSERT_TRUE(QTest::qWaitFor([&] { return form->workstation().data.DataFileName == dir.file("read.b3d"); }, 60000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return Idle(); }, 10000));
  EXPECT_TRUE(asked);
  EXPECT_FALSE(lingered);
  EXPECT_FALSE(dialogs.modalAtSave) << "the save dialog came over another box";
  EXPECT_TRUE(form->workstation().data.DataPresent);

  // Idle, the hint goes to panel 1.
  QApplication::sendEvent(Find<QToolButton>("TableBtn"), &tip);
  EXPECT_EQ(panel1->text(), Q("Таблица"));
  EXPECT_TRUE(form->statusBar()->currentMessage().isEmpty());
}

TEST_F(MainWindowStateGui, APlacementFromALargerScreenIsKeptOnThisOne) {
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  const struct {
    int l, t, w, h;
    // The first placement lies 3000 by 2000 beyond the corner of the available area and just has
    // to end up inside it. The second needs 10 + 620 = 630 by 20 + 400 = 420 of that area and must
    // come back exactly as stored.
    bool unchanged;
  } cases[] = {{area.x() + 3000, area.y() + 2000, 2500, 2000, false},
               {area.x() + 10, area.y() + 20, 620, 400, true}};
  for (const auto& c : cases) {
    params.WinL = c.l;
    params.WinT = c.t;
    params.WinW = c.w;
    params.WinH = c.h;
    MakeForm();
    form->show();
    QApplication::processEvents();
    // pos() includes the window frame while size() leaves it out; the stored values are compared
    // in the same mixed form.
    const QRect placed(form->pos(), form->size());
    EXPECT_TRUE(area.contains(placed)) << placed.x() << "," << placed.y() << " " << placed.width() << "x"
                                       << placed.height();
    if (c.unchanged) {
      EXPECT_EQ(placed, QRect(c.l, c.t, c.w, c.h));
    }
  }
}

TEST_F(MainWindowStateGui, TheStatusCaptionAndTheListFitAtEveryWidth) {
  const std::string path = Synthesize(ModelThird, "run.b3d");
  MakeForm();
  form->show();
  ASSERT_TRUE(form->OpenDataFileNamed(path));
  auto* caption = Find<QLabel>("StatusPanel0");
  auto* list = Find<QTreeWidget>("InsLv");
  // With no rows the check of the scroll bar would say little about the texts in the list.
  ASSERT_GT(list->topLevelItemCount(), 0);
  // Begins at the narrowest width the window allows, where the caption and the columns have the
  // least room.
  for (int width : {TLogoAppForm::kMinWidth, 700, 800}) {
    form->resize(width, 500);
    QApplication::processEvents();
    // The size hint is the width the caption's text asks for, so a narrower label would cut it.
    EXPECT_GE(caption->width(), caption->sizeHint().width()) << width << ": \"Операция:\" cut";
    EXPECT_FALSE(list->horizontalScrollBar()->isVisible()) << width;
  }
}

}  // namespace
}  // namespace qv
