/*
 * Drives the real main window without an instrument: menus, tool buttons, layout, opening files,
 * the well document, help and the instrument set-up. The fixture shows a fresh window before each
 * test, with the automatic state reading off and scripted services in place of message boxes and
 * file dialogs. Tests trigger named child widgets or call the window's action methods, then read
 * the outcome from the widgets, the workstation, the recorded messages and the params, which the
 * window shares and writes to. Data files are synthesized into a temporary directory together with
 * their calibration. The hooks openDocument and instructionList are replaced where a test would
 * otherwise leave the window.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include "instrument/panel_texts.h"
#include "workstation/ui/logo_app_form.h"
#include "sim/synth.h"
#include "support/scripted_services.h"

namespace qv {
namespace {

QString Q(const char* s) { return QString::fromUtf8(s); }

// Each test gets its own directory, params and window. The window is built from params and writes
// back to them, so tests check settings there without saving or loading anything.
class MainWindowGui : public ::testing::Test {
 protected:
  void SetUp() override {
    // Keeps show() from starting a state reading, which without a port would bring a message and
    // the parameters dialog.
    params.AutoReadState = false;
    params.RezDir = dir.path().string();
    params.BankDir = dir.path().string();
    params.TempFile = dir.file("pribdata.tmp");
    form = std::make_unique<TLogoAppForm>(params);
    form->SetServices(&s.notifier, &s.dialogs);
    form->show();
    // Lets the window finish showing and laying itself out before a test measures or clicks
    // anything.
    QApplication::processEvents();
  }
  // The window is destroyed here, while the params and services it was given still exist.
  void TearDown() override { form.reset(); }

  template <class T>
  T* Find(const char* name) {
    // Gives null for an unknown name and for a child of another type alike, and the failure names
    // the child.
    T* w = form->findChild<T*>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  std::string Synthesize(InstrumentModel model, const std::string& name) {
    sim::RunDescription run = sim::StandardRun(model, 7);
    const std::string path = dir.file(name);
    // The last argument is where the calibration is written. It is also params.RezDir, so the
    // panel can show the figures that depend on it.
    sim::SynthesizeRun(run, model, path, dir.path().string());
    return path;
  }

  test::TempDir dir;
  CXQVLparams params;
  test::ScriptedServices s;
  std::unique_ptr<TLogoAppForm> form;
};

TEST_F(MainWindowGui, MenuTreeCaptionsAndShortcuts) {
  struct Row {
    const char* menu;
    const char* name;
    const char* caption;
    // An empty string stands for no shortcut: it gives an empty key sequence, so a row with ""
    // fails if the action has gained a key.
    const char* key;
  } rows[] = {
      {"FileMenu", "FileOpenItem", "&Открыть...", "Ctrl+O"},
      {"FileMenu", "ImportGlubMi", "Импорт глубины...", ""},
      {"FileMenu", "FileSaveDepMi", "&Сохранить глубину...", "Ctrl+S"},
      {"FileMenu", "FileExitItem", "В&ыход", "Alt+X"},
      {"PribMenu", "PribReadStat", "Считать состояние", "F8"},
      {"PribMenu", "PribReadData", "Считать данные", "F9"},
      {"PribMenu", "PribNastr", "&Настройка...", "Ctrl+N"},
      {"PribMenu", "PribTurnOffMi", "Выключить питание прибора...", ""},
      {"PribMenu", "PriborHandStartMi", "Запустить измерения принудительно", ""},
      {"PribMenu", "DebugMi", "Отладка прибора...", ""},
      {"PribMenu", "ReadAllMemMi", "Прочесть память прибора...", ""},
      {"ProcMenu", "ProcTbl", "&Таблица...", "Ctrl+T"},
      {"ProcMenu", "ProcGraph", "&График...", "Ctrl+G"},
      {"ProcMenu", "ProcDataWell", "&Данные о скважине", "Ctrl+I"},
      {"NastrMenu", "NastrParams", "&Параметры...", ""},
      {"NastrMenu", "NoTimeMi", "Не учитывать время прибора", ""},
      {"HelpMenu", "HelpCont", "&Содержание", "F1"},
      {"HelpMenu", "PriborHelp", "Прибор", ""},
      {"HelpMenu", "AboutItem", "&О программе...", ""},
  };
  for (const Row& r : rows) {
    QMenu* menu = Find<QMenu>(r.menu);
    ASSERT_NE(menu, nullptr);
    QAction* a = nullptr;
    // Searching the menu's own actions proves that the action sits in this menu; looking it up by
    // name in the form would find it anywhere.
    for (QAction* x : menu->actions())
      if (x->objectName() == r.name) a = x;
    ASSERT_NE(a, nullptr) << r.name << " in " << r.menu;
    EXPECT_EQ(a->text(), Q(r.caption)) << r.name;
    EXPECT_EQ(a->shortcut(), QKeySequence(QString::fromLatin1(r.key))) << r.name;
  }
  const char* menus[][2] = {{"FileMenu", "&Файл"}, {"PribMenu", "П&рибор"}, {"ProcMenu", "&Обработка"},
                            {"NastrMenu", "&Настройка"}, {"HelpMenu", "&Помощь"}};
  // Comparing whole lists checks the order of the menus and that there are no others. The rows
  // above are looser: an additional action inside a menu would go unnoticed.
  QStringList bar;
  for (QAction* a : form->menuBar()->actions()) bar << a->text();
  QStringList expected;
  for (auto& m : menus) {
    expected << Q(m[1]);
    EXPECT_EQ(Find<QMenu>(m[0])->title(), Q(m[1]));
  }
  EXPECT_EQ(bar, expected);
  EXPECT_FALSE(Find<QAction>("DebugMi")->isVisible());  // only with option t
  EXPECT_FALSE(Find<QAction>("FileSaveDepMi")->isEnabled());
  // The starting caption has two blanks before "для"; the one shown after a file has been opened
  // or refused has a single blank.
  EXPECT_EQ(form->windowTitle(), Q("Кворвел  для Windows"));
  EXPECT_EQ(Find<QLabel>("KSAlbl")->text(), Q("Аппаратура: КВЕР-Б1/2/3"));
  EXPECT_EQ(Find<QToolButton>("ReadSBtn")->toolTip(), Q("Прочитать состояние прибора"));
  EXPECT_EQ(Find<QTreeWidget>("InsLv")->headerItem()->text(1), Q("Инструкция прибору"));
}

TEST_F(MainWindowGui, ToolButtonsAreImagesWithTheirHintsAndTheWindowHasItsIcon) {
  struct Button {
    const char* name;
    const char* hint;
  } buttons[] = {
      {"OpenBtn", "Открыть файл данных"},          {"ExitBtn", "Выход из программы"},
      {"ReadSBtn", "Прочитать состояние прибора"}, {"ReadDBtn", "Прочитать из прибора данные"},
      {"SetupPBtn", "Настроить режимы работы прибора"}, {"VGraphBtn", "Вертикальный график"},
      {"HGraphBtn", "Горизонтальный график"},      {"TableBtn", "Таблица"},
  };
  QList<QImage> images;
  for (const auto& b : buttons) {
    auto* t = Find<QToolButton>(b.name);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->toolTip(), Q(b.hint));
    EXPECT_EQ(t->toolButtonStyle(), Qt::ToolButtonIconOnly) << b.name;
    ASSERT_FALSE(t->icon().isNull()) << b.name;
    // All icons are drawn at the same size, so that the images can be compared by content.
    const QImage image = t->icon().pixmap(24, 24).toImage();
    // Each image is held against those of the buttons before it, which covers every pair by the
    // end of the loop.
    EXPECT_FALSE(images.contains(image)) << b.name << ": an image of its own";
    images << image;
  }
  EXPECT_FALSE(form->windowIcon().isNull());
}

TEST_F(MainWindowGui, GraphAndTableOnlyBeepWithoutData) {
  EXPECT_FALSE(Find<QMenu>("ProcMenu")->isEnabled());
  EXPECT_FALSE(Find<QToolButton>("VGraphBtn")->isEnabled());
  EXPECT_FALSE(Find<QToolButton>("TableBtn")->isEnabled());
  // The controls are disabled and would pass no click on, so the actions are called directly, as
  // another caller could do.
  form->GraphAction(0);
  form->TableAction();
  auto beeps = s.notifier.beeps();
  // One beep for each of the two calls, and no message box for either.
  ASSERT_EQ(beeps.size(), 2u);
  EXPECT_EQ(beeps[0], BeepKind::Exclamation);
  EXPECT_TRUE(s.notifier.messages().empty());
}

TEST_F(MainWindowGui, RefusesToShrinkBelowItsMinimum) {
  // Below the minimum in both directions; the window must stay at 602 by 390 or more.
  form->resize(300, 200);
  QApplication::processEvents();
  EXPECT_GE(form->width(), 602);
  EXPECT_GE(form->height(), 390);
  form->resize(900, 700);
  QApplication::processEvents();
  // The state panel follows the window; the list fills it below its labels.
  auto* stat = Find<QWidget>("StatPnl");
  // With a window of 900 by 700 the panel is 700 - 219 = 481 high and 900 - 8 = 892 wide.
  EXPECT_EQ(stat->height(), form->height() - 219);
  EXPECT_EQ(stat->width(), form->width() - 8);
  auto* list = Find<QTreeWidget>("InsLv");
  // Continuing the example, the list gets 481 - 72 = 409 and leaves 72 for the labels and margins.
  EXPECT_EQ(list->height(), stat->height() - 72);
  // In whole numbers 892 * 3 / 6 = 446, the middle of the panel. The label must move with the
  // width and not keep its first place.
  EXPECT_EQ(Find<QLabel>("vvlbl")->x(), stat->width() * 3 / 6);
  EXPECT_EQ(Find<QLabel>("tdlbl")->x(), Find<QWidget>("CharPnl")->width() * 3 / 5);
}

TEST_F(MainWindowGui, OpeningEachModelFillsThePanelWithTheCoreTexts) {
  struct Case {
    InstrumentModel model;
    // The extension goes with the model: .b3d for the third, .qvb for the second and .bin for the
    // first. All three are opened in the same window, one after another.
    const char* name;
  } cases[] = {{ModelThird, "run.b3d"}, {ModelSecond, "run.qvb"}, {ModelFirst, "run.bin"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Synthesize(c.model, c.name);
    ASSERT_TRUE(form->OpenDataFileNamed(path));
    EXPECT_TRUE(s.notifier.messages().empty()) << (s.notifier.texts().empty() ? "" : s.notifier.texts()[0]);
    EXPECT_TRUE(Find<QMenu>("ProcMenu")->isEnabled());
    EXPECT_TRUE(Find<QToolButton>("HGraphBtn")->isEnabled());
    EXPECT_EQ(form->windowTitle(), ToQt(path + " — Кворвел для Windows"));
    const InstrumentPanel& panel = form->workstation().panel;
    // An empty map would let the loop below pass without comparing a single label.
    ASSERT_FALSE(panel.labels.empty());
    // Goes from the panel's texts to the labels, so labels the panel does not mention are not
    // looked at here.
    for (const auto& [name, text] : panel.labels) EXPECT_EQ(Find<QLabel>(name.c_str())->text(), ToQt(text)) << name;
    auto* list = Find<QTreeWidget>("InsLv");
    // The counts must agree before rows are taken by index; a row left over from the previous file
    // would show up here.
    ASSERT_EQ(list->topLevelItemCount(), static_cast<int>(panel.items.size()));
    for (size_t i = 0; i < panel.items.size(); ++i) {
      EXPECT_EQ(list->topLevelItem(static_cast<int>(i))->text(0), ToQt(panel.items[i].caption));
      EXPECT_EQ(list->topLevelItem(static_cast<int>(i))->text(1), ToQt(panel.items[i].text));
    }
    EXPECT_EQ(list->headerItem()->text(1), ToQt(panel.listTitle));
    // The next file again expects no message at all, so the record starts empty for each.
    s.notifier.Clear();
  }
}

TEST_F(MainWindowGui, TxtFileGivesTheFormatMessageAndDisablesProcessing) {
  // A good file is opened first, so that there is data, a caption and an enabled menu for the
  // failed opening to take away.
  const std::string good = Synthesize(ModelThird, "run.b3d");
  ASSERT_TRUE(form->OpenDataFileNamed(good));
  test::WriteFileBytes(dir.file("notes.txt"), std::vector<uint8_t>(2000, 1));
  EXPECT_FALSE(form->OpenDataFileNamed(dir.file("notes.txt")));
  ASSERT_EQ(s.notifier.texts().size(), 1u);
  EXPECT_EQ(s.notifier.texts()[0],
            "При чтении файла " + dir.file("notes.txt") + "\nвозникла ошибка:\nнеизвестный формат файла");
  EXPECT_EQ(s.notifier.messages()[0].request.caption, "Ошибка");
  // A refused file does not leave the earlier one in place: processing is off, the caption names
  // no file and the panel reports no instrument.
  EXPECT_FALSE(Find<QMenu>("ProcMenu")->isEnabled());
  EXPECT_EQ(form->windowTitle(), Q("Кворвел для Windows"));
  EXPECT_EQ(Find<QLabel>("nplbl")->text(), Q("Номер прибора: нет"));
}

TEST_F(MainWindowGui, OpenActionUsesTheDialogAndRemembersTheFilter) {
  const std::string path = Synthesize(ModelSecond, "run.qvb");
  // The stored index 3 and the dialog's index 2 differ on purpose of the check: 3 must go into the
  // request and 2 must come back into params.
  params.OpenFilterIndex = 3;
  s.dialogs.NextFile(path, 2);
  form->OpenAction();
  ASSERT_EQ(s.dialogs.requests.size(), 1u);
  EXPECT_EQ(s.dialogs.requests[0].title, "Открыть файл данных");
  EXPECT_EQ(s.dialogs.requests[0].filterIndex, 3);
  // RezDir and BankDir are the same directory here, so this does not tell which of the two the
  // window passes on.
  EXPECT_EQ(s.dialogs.requests[0].initialDir, dir.path().string());
  EXPECT_EQ(params.OpenFilterIndex, 2);
  EXPECT_EQ(form->workstation().data.DataFileName, path);
  EXPECT_TRUE(Find<QMenu>("ProcMenu")->isEnabled());
  // Cancelling the dialog changes nothing.
  s.dialogs.NextCancel();
  form->OpenAction();
  EXPECT_EQ(form->workstation().data.DataFileName, path);
}

TEST_F(MainWindowGui, NoTimeToggleReachesTheSettings) {
  QAction* a = Find<QAction>("NoTimeMi");
  // Two triggers, one each way, show that the action follows its own state and does not merely
  // switch the setting on.
  a->trigger();
  EXPECT_TRUE(params.NoTime);
  a->trigger();
  EXPECT_FALSE(params.NoTime);
}

TEST_F(MainWindowGui, Screenshot) {
  const std::string path = Synthesize(ModelThird, "run.b3d");
  ASSERT_TRUE(form->OpenDataFileNamed(path));
  form->resize(760, 560);
  QApplication::processEvents();
  // Written to the build directory for a person to look at. The test fails if the file cannot be
  // saved, but compares no picture.
  const QString out = QString::fromUtf8(QUORVEL_BINARY_DIR) + "/screenshot_main_window.png";
  ASSERT_TRUE(form->grab().save(out));
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

TEST_F(MainWindowGui, WellDocumentIsCopiedFromTheTemplateOnceAndOpened) {
  std::vector<std::string> opened;
  // Stands in for opening the document in another program: it records the path and reports
  // success.
  form->openDocument = [&](const std::string& p) {
    opened.push_back(p);
    return true;
  };
  form->WellDocumentAction();  // no data file: only a beep
  ASSERT_EQ(s.notifier.beeps().size(), 1u);
  EXPECT_EQ(s.notifier.beeps()[0], BeepKind::Error);

  const std::string path = Synthesize(ModelThird, "well7.b3d");
  ASSERT_TRUE(form->OpenDataFileNamed(path));
  // Without the template: the message with both names and the system's text.
  form->WellDocumentAction();
  ASSERT_EQ(s.notifier.messages().size(), 1u);
  EXPECT_EQ(s.notifier.messages()[0].request.caption, "Ошибка !");
  // The start of the text is compared, with both names in it. What follows "Ошибка:" comes from
  // the system and differs from one machine to another.
  EXPECT_EQ(s.notifier.texts()[0].rfind("Невозможно создать файл " + dir.file("well7.rtf") + "\nиз файла " +
                                            dir.file("infotem.rtf") + "\nОшибка:",
                                        0),
            0u);
  // With no document created, nothing may be passed on for opening.
  EXPECT_TRUE(opened.empty());

  // A template of seven bytes, found beside the data file. The copy takes the data file's name
  // with .rtf, so well7.b3d gives well7.rtf, and its size of 7 below shows that the content came
  // along.
  test::WriteFileBytes(dir.file("infotem.rtf"), {'{', '\\', 'r', 't', 'f', '1', '}'});
  form->WellDocumentAction();
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], dir.file("well7.rtf"));
  EXPECT_EQ(test::ReadFileBytes(dir.file("well7.rtf")).size(), 7u);
  // An existing document is opened as it is, not overwritten.
  test::WriteFileBytes(dir.file("well7.rtf"), {'m', 'i', 'n', 'e'});
  form->WellDocumentAction();
  // The four bytes written by hand are still there, so the template was not copied again, while
  // the second entry in opened shows that the document was opened all the same.
  EXPECT_EQ(test::ReadFileBytes(dir.file("well7.rtf")), (std::vector<uint8_t>{'m', 'i', 'n', 'e'}));
  EXPECT_EQ(opened.size(), 2u);
}

TEST_F(MainWindowGui, ClosingStoresThePlacement) {
  form->resize(700, 480);
  form->move(40, 30);
  QApplication::processEvents();
  form->close();
  // Closing has written the placement into the fixture's params by now. The size comes back as
  // set, 700 by 480; the position is not compared.
  EXPECT_EQ(params.WinS, 0);
  EXPECT_EQ(params.WinW, 700);
  EXPECT_EQ(params.WinH, 480);
}

}  // namespace
}  // namespace qv

#include <QTextBrowser>

namespace qv {
namespace {

TEST_F(MainWindowGui, HelpShowsTheContentsAndTopicsByNumber) {
  Find<QAction>("HelpCont")->trigger();
  QWidget* help = nullptr;
  // The help window is a top-level window of its own, so it is looked for among those of the
  // application and not among the form's children.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == "HelpWindow" && w->isVisible()) help = w;
  ASSERT_NE(help, nullptr);
  auto* browser = help->findChild<QTextBrowser*>("HelpBrowser");
  EXPECT_TRUE(browser->source().toLocalFile().endsWith("index.html"));
  EXPECT_TRUE(browser->toPlainText().contains(Q("Содержание")));
  // The browser found before is used again: a second topic changes the page of the open window and
  // does not bring another one.
  Find<QAction>("PriborHelp")->trigger();
  // The name is compared by its ending, which other page numbers could share, so the text of the
  // page is checked as well.
  EXPECT_TRUE(browser->source().toLocalFile().endsWith("1.html"));
  EXPECT_TRUE(browser->toPlainText().contains(Q("Считать состояние")));
  form->HelpTopic(12345);  // a topic without a page shows the contents
  EXPECT_TRUE(browser->source().toLocalFile().endsWith("index.html"));
  // Closed here because it is a separate window, and a visible one would be found by a later
  // search for the help window.
  help->close();
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

TEST_F(MainWindowGui, InstrumentSetupChecksTheLinkAndTheModel) {
  // Nothing identified and no data: both notices.
  Find<QAction>("PribNastr")->trigger();
  // Two independent checks each give their notice: the link has not been identified, and no data
  // set tells which model to set up.
  ASSERT_EQ(s.notifier.texts().size(), 2u);
  EXPECT_EQ(s.notifier.texts()[0].rfind("Прибор не был правильно проинициализирован !\nРекомендуется", 0), 0u);
  EXPECT_EQ(s.notifier.messages()[0].request.caption, "Внимание !");
  EXPECT_EQ(s.notifier.texts()[1], "Настройка прибора неподдерживается");
  s.notifier.Clear();
  // A third-model data set goes to the instruction list, which may program it.
  ASSERT_TRUE(form->OpenDataFileNamed(Synthesize(ModelThird, "run.b3d")));
  // Set by hand in place of a real exchange with an instrument, so that the first notice stays
  // away.
  form->context().identified = true;
  int shown = 0;
  // Replaces the instruction list window. Its checks run at the moment the window would open, when
  // the table must exist, and the counter shows that it was reached exactly once.
  form->instructionList = [&](Workstation& ws, bool identified) {
    ++shown;
    EXPECT_TRUE(identified);
    EXPECT_NE(ws.data.Table, nullptr);
    return false;
  };
  Find<QToolButton>("SetupPBtn")->click();
  EXPECT_EQ(shown, 1);
  EXPECT_TRUE(s.notifier.texts().empty());
  // The table lives for the length of the set-up only: it was there inside the hook and is gone
  // after it.
  EXPECT_EQ(form->workstation().data.Table, nullptr);  // dropped again at the end
}

TEST_F(MainWindowGui, APanelWithoutCalibrationKeepsNoFigureOfTheInstrumentBefore) {
  const std::string first = Synthesize(ModelThird, "first.b3d");
  ASSERT_TRUE(form->OpenDataFileNamed(first));
  const QString range = Find<QLabel>("dtlbl")->text();
  // Makes sure that the first panel did show a temperature range; without one, the later check
  // could not tell a cleared figure from one that was never there.
  ASSERT_TRUE(range.contains(Q("°C"))) << range.toStdString();
  // Another instrument whose calibration file is missing.
  sim::RunDescription run = sim::StandardRun(ModelThird, 8);
  // A number of its own gives this instrument a calibration file of its own, 2345.rez, so removing
  // that file leaves the first instrument's calibration alone.
  run.instrumentNumber = 2345;
  const std::string second = dir.file("second.b3d");
  sim::SynthesizeRun(run, ModelThird, second, dir.path().string());
  // SynthesizeRun has just written the calibration beside the data, so it is removed before the
  // file is opened.
  std::filesystem::remove(dir.file("2345.rez"));
  ASSERT_TRUE(form->OpenDataFileNamed(second));
  EXPECT_EQ(Find<QLabel>("nplbl")->text(), Q("Номер прибора: 2345"));
  // The labels that need calibration say that it is missing, while the number, which comes from
  // the data file, is shown as usual.
  EXPECT_EQ(Find<QLabel>("dtlbl")->text(), Q("Диапазон T: нет калибровки"));
  EXPECT_EQ(Find<QLabel>("BatVlbl")->text(), Q("Напряжение батареи: нет калибровки"));
  form->resize(760, 560);
  QApplication::processEvents();
  ASSERT_TRUE(form->grab().save(QString::fromUtf8(QUORVEL_BINARY_DIR) + "/screenshot_main_window_no_calibration.png"));
}

}  // namespace
}  // namespace qv
