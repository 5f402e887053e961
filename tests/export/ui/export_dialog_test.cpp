// The LAS export dialog offscreen: what it shows from the settings and the
// graph, what its grids store back, the export with its boxes and the check,
// cancelling, and the file byte for byte as quorvel las writes it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>

#include "data/channel_computation.h"
#include "depth/depth_channels.h"
#include "export/las_check.h"
#include "export/las_export_choices.h"
#include "export/las_fixtures.h"
#include "export/ui/export_dlg.h"
#include "support/ui/modal.h"
#include "workstation/workstation.h"

namespace qv {
namespace {

using test::LasGraph;
using test::LasLines;

// Goes through c_str(), so the text ends at the first zero byte; the last test uses it for the
// paths and arguments handed to the tool.
QString Q(const std::string& s) { return QString::fromUtf8(s.c_str()); }

// Build fills the graph, Open puts a dialog over its settings, and the tests then act on widgets
// found by object name. Results are read in three places: the widgets, g->settings, which the
// dialog writes as it is used, and the boxes collected by s.notifier. Build has to come before
// Open, since Open hands the dialog the graph's settings and source.
class ExportDialogGui : public ::testing::Test {
 protected:
  // The test graph: pressure, temperature, speed, depth 50 m + 1.3 cm per
  // 250 ms, marks; 100 s selected.
  void Build(bool withDepth = true) {
    // 401 samples at 250 ms span 100 s, and the last one is 50 + 400 * 0.013 = 55.2 m, the "55.20"
    // expected as the end depth.
    g->Build(401, [](size_t i) { return 50 + i * 0.013; }, withDepth);
    // Milliseconds: the time of sample 400, 400 * 250.
    g->source.intervalEnd = 100000;
  }
  // Replaces the dialog of an earlier call, so widget pointers taken before it are dead
  // afterwards. The dialog is really shown because isVisible() of a child is false while its
  // window is hidden.
  TExportDlg& Open(const std::string& name = "out.las") {
    dlg = std::make_unique<TExportDlg>(g->settings);
    dlg->SetNotifier(&s.notifier);
    dlg->SetInputs(g->source, dir.file(name));
    dlg->show();
    QApplication::processEvents();
    return *dlg;
  }
  template <class T>
  T* Find(const char* name) {
    // findChild needs both the type and the object name to match. ASSERT_NE cannot be used in a
    // function that returns a value, so a miss is recorded under its name and the null is still
    // returned.
    T* w = dlg->findChild<T*>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  QStringList Items(QComboBox* c) {
    QStringList l;
    for (int i = 0; i < c->count(); ++i) l << c->itemText(i);
    return l;
  }
  // Setting the item's text raises the table's change signal just as a finished edit does, so the
  // dialog's handler has run when this returns. The cell must already have an item.
  void EditChannelCell(int row, int col, const char* text) {
    Find<QTableWidget>("ChanSg")->item(row, col)->setText(QString::fromUtf8(text));
  }

  // Members are destroyed in reverse order, so dlg, declared last, goes before the notifier and
  // the settings it was given. Keep it last.
  std::unique_ptr<LasGraph> g = std::make_unique<LasGraph>();
  test::TempDir dir;
  test::ScriptedServices s;
  std::unique_ptr<TExportDlg> dlg;
};

// Opens the dialog once per case, then on a fresh graph switches type and step by hand to follow
// LasStep through the changes.
TEST_F(ExportDialogGui, ShownFromTheSettingsAndTheGraph) {
  const QStringList depthSteps = {"1 см", "5 см", "1 дм", "2 дм"};
  const QStringList timeSteps = {"1 c", "5 c", "0,1 мин", "0,2 мин", "0,5 мин", "1 мин", "2 мин", "5 мин"};
  struct Case {
    const char* what;
    bool depth;
    // One number holds both type and step: zero and up is an index into the depth list, below zero
    // is -(index + 1) into the time list. So 2 is "1 дм" and -4 is index 3, "0,2 мин".
    int lasStep;
    const char* caption;
    int type;
    bool typeEnabled;
    int chosen;
    // LasStep after opening. It differs from lasStep where the stored entry cannot be used: 9 is
    // past the depth list and becomes 3, and 1 without a depth becomes the time entry -3, "0,1
    // мин".
    int storedStep;
    const char* startLabel;
    const char* start;
    const char* end;
  } cases[] = {
      {"by depth", true, 2, "Экспорт в LAS 2.0 по глубине или времени", 1, true, 2, 2, "Глубина начала экспорта,м",
       "50.00", "55.20"},
      {"by time", true, -4, "Экспорт в LAS 2.0 по глубине или времени", 0, true, 3, -4, "Время начала экспорта",
       "17.05.2023 10:00:00", "17.05.2023 10:01:40"},
      {"depth entry out of range", true, 9, "Экспорт в LAS 2.0 по глубине или времени", 1, true, 3, 3,
       "Глубина начала экспорта,м", "50.00", "55.20"},
      {"no depth on the graph", false, 1, "Экспорт в LAS 2.0 ТОЛЬКО по времени", 0, false, 2, -3,
       "Время начала экспорта", "17.05.2023 10:00:00", "17.05.2023 10:01:40"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // New settings for each case, because opening the dialog may itself rewrite LasStep.
    g = std::make_unique<LasGraph>();
    Build(c.depth);
    g->settings.LasStep = c.lasStep;
    // Set in the case without depth too, so that the unchecked box expected there shows the dialog
    // clearing it.
    g->settings.LasMarks = true;
    g->settings.LasRecordPoints = c.depth;
    Open();
    EXPECT_EQ(dlg->windowTitle(), QString::fromUtf8(c.caption));
    auto* type = Find<QComboBox>("TypeCb");
    EXPECT_EQ(Items(type), (QStringList{"по времени", "по глубине"}));
    EXPECT_EQ(type->currentIndex(), c.type);
    EXPECT_EQ(type->isEnabled(), c.typeEnabled);
    auto* step = Find<QComboBox>("StepCb");
    EXPECT_EQ(Items(step), c.type == 1 ? depthSteps : timeSteps);
    EXPECT_EQ(step->currentIndex(), c.chosen);
    // Nothing has been clicked yet: opening alone brings the stored step into range.
    EXPECT_EQ(g->settings.LasStep, c.storedStep);
    EXPECT_EQ(Find<QLabel>("Startlbl")->text(), QString::fromUtf8(c.startLabel));
    EXPECT_EQ(Find<QLineEdit>("StartEd")->text(), QString::fromUtf8(c.start));
    EXPECT_EQ(Find<QLineEdit>("EndEd")->text(), QString::fromUtf8(c.end));
    EXPECT_TRUE(Find<QLineEdit>("StartEd")->isReadOnly());
    EXPECT_EQ(Find<QCheckBox>("RecPointsCb")->isVisible(), c.type == 1);
    // The marks box needs the mark curve, and is cleared without it.
    EXPECT_EQ(Find<QCheckBox>("MarksCb")->isEnabled(), c.depth);
    EXPECT_EQ(Find<QCheckBox>("MarksCb")->isChecked(), c.depth);
    EXPECT_EQ(Find<QCheckBox>("RecPointsCb")->isChecked(), c.depth);
  }
  // Changing the type and the step keeps "LasStep" current.
  auto* type = Find<QComboBox>("TypeCb");
  auto* step = Find<QComboBox>("StepCb");
  g = std::make_unique<LasGraph>();
  Build();
  g->settings.LasStep = 1;
  Open();
  // Open has destroyed the previous dialog with its combo boxes, so both are looked up again.
  type = Find<QComboBox>("TypeCb");
  step = Find<QComboBox>("StepCb");
  // A change of type selects the new list's default, not the old index: entry 2 for time, stored
  // as -3.
  type->setCurrentIndex(0);
  EXPECT_EQ(step->currentIndex(), 2);
  EXPECT_EQ(g->settings.LasStep, -3);
  // Index 5 is "1 мин", stored as -(5 + 1) = -6.
  step->setCurrentIndex(5);
  EXPECT_EQ(g->settings.LasStep, -6);
  // Back to depth gives that list's default, 3, and not the 1 the dialog was opened with.
  type->setCurrentIndex(1);
  EXPECT_EQ(step->currentIndex(), 3);
  EXPECT_EQ(g->settings.LasStep, 3);
  EXPECT_EQ(Find<QLabel>("Endlbl")->text(), QString::fromUtf8("Глубина конца экспорта,м"));
}

TEST_F(ExportDialogGui, PagesAndGrids) {
  Build();
  g->settings.Company = "Тессали";
  // Recording points are kept in whole millimetres and shown in metres with two decimals: 1500
  // appears as "1.50".
  g->settings.PropChan[0].recordPoint = 1500;
  g->settings.PropChan[1].SetComment("Т манометра");
  Open();
  auto* pages = Find<QTabWidget>("PageCtrl");
  EXPECT_EQ(pages->tabText(0), QString::fromUtf8("Шапка для LAS"));
  EXPECT_EQ(pages->tabText(1), QString::fromUtf8(" Информация о каналах "));
  auto* header = Find<QTableWidget>("HeaderSg");
  EXPECT_EQ(header->horizontalHeaderItem(0)->text(), QString::fromUtf8("Поле в шапке"));
  EXPECT_EQ(header->horizontalHeaderItem(1)->text(), QString::fromUtf8("Значение"));
  // Fatal on a mismatch, because the cells below are dereferenced by row.
  ASSERT_EQ(header->rowCount(), 6);
  EXPECT_EQ(header->item(3, 0)->text(), QString::fromUtf8("Местонахождение скажины"));
  EXPECT_EQ(header->item(0, 1)->text(), QString::fromUtf8("Тессали"));
  EXPECT_EQ(header->item(4, 1)->text(), QString::fromUtf8("Российская Федерация"));

  auto* chan = Find<QTableWidget>("ChanSg");
  // 24, 64, 160 and 96 pixels, wider where the font needs it.
  const int designed[] = {24, 64, 160, 96};
  for (int c = 0; c < 4; ++c) {
    // The comment column is left out of the widening: its need is replaced by 0, so it stays at
    // 160 whatever the font.
    EXPECT_EQ(chan->columnWidth(c), std::max(designed[c], c == 2 ? 0 : dlg->ChannelColumnNeeds(c))) << c;
  }
  EXPECT_EQ(chan->columnWidth(0), 24);
  EXPECT_EQ(chan->columnWidth(2), 160);
  EXPECT_EQ(chan->horizontalHeaderItem(1)->text(), QString::fromUtf8("Канал"));
  EXPECT_EQ(chan->horizontalHeaderItem(2)->text(), QString::fromUtf8("Комментарий в LAS"));
  EXPECT_EQ(chan->horizontalHeaderItem(3)->text(), QString::fromUtf8("Точка записи, м"));
  // Row number, caption, comment (the full name when none), recording point
  // below channel 13 only.
  const std::vector<std::array<const char*, 4>> rows = {{"1", "P,МПа", "Манометр", "1.50"},
                                                        {"2", "T ман.,°C", "Т манометра", "0.00"},
                                                        {"3", "V,м/ч", "Скорость", ""},
                                                        {"4", "Глуб.,м", "Глубина", ""},
                                                        {"5", "ММ", "Магн.Метки", ""}};
  ASSERT_EQ(chan->rowCount(), 5);
  for (int r = 0; r < 5; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(chan->item(r, c)->text(), QString::fromUtf8(rows[r][c])) << r << "," << c;
  // Row 2, the speed, has no recording point, so its cell is blank and locked; row 0 can be edited
  // there, while captions are locked.
  EXPECT_FALSE(chan->item(2, 3)->flags() & Qt::ItemIsEditable);
  EXPECT_TRUE(chan->item(0, 3)->flags() & Qt::ItemIsEditable);
  EXPECT_FALSE(chan->item(0, 1)->flags() & Qt::ItemIsEditable);

  // Screenshots of both pages.
  const QString out = QString::fromUtf8(QUORVEL_BINARY_DIR);
  dlg->grab().save(out + "/screenshot_las_export_header.png");
  // The events are processed before the grab so that the newly chosen page is laid out and
  // painted.
  pages->setCurrentIndex(1);
  QApplication::processEvents();
  dlg->grab().save(out + "/screenshot_las_export_channels.png");
}

// Each edit is checked twice where it matters: in the settings, and in the cell, which the dialog
// rewrites in its own format.
TEST_F(ExportDialogGui, ChannelCellsStoredBack) {
  Build();
  g->settings.PropChan[1].SetComment("старый");
  Open();
  struct Case {
    const char* cell;
    int32_t mm;
    const char* shown;
  } points[] = {{"1,5", 1500, "1.50"}, {"1,23", 1230, "1.23"}, {"-2", 0, "0.00"}, {"abc", 0, "0.00"},
                {"", 0, "0.00"},      {"0.5м", 500, "0.50"}, {"12.3456", 12345, "12.35"}};
  for (const Case& c : points) {
    SCOPED_TRACE(c.cell);
    // All entries go into the same cell, one after another. "-2" follows 1230, so the 0 expected
    // shows that a negative entry resets the value instead of keeping the last one. 12.3456 m is
    // 12345.6 mm and is cut to 12345, while the cell shows "12.35".
    EditChannelCell(0, 3, c.cell);
    EXPECT_EQ(g->settings.PropChan[0].recordPoint, c.mm);
    EXPECT_EQ(Find<QTableWidget>("ChanSg")->item(0, 3)->text(), QString::fromUtf8(c.shown));
  }
  // A comment other than the full name is stored (at most 31 bytes); the
  // full name itself leaves the stored comment alone.
  EditChannelCell(0, 2, "Давление на забое скважины номер 12");
  // The kept part is 31 characters long, so the limit counts one byte for a Cyrillic letter, not
  // the two it takes in UTF-8.
  EXPECT_EQ(g->settings.PropChan[0].Comment(), "Давление на забое скважины номе");
  EditChannelCell(1, 2, "Температура манометра");
  // The text typed is this channel's full name, which the grid also shows when there is no
  // comment, so it is not taken as a comment of its own.
  EXPECT_EQ(g->settings.PropChan[1].Comment(), "старый");
  EditChannelCell(1, 2, "");
  // An emptied cell, unlike the full name, does overwrite the stored comment.
  EXPECT_EQ(g->settings.PropChan[1].Comment(), "");
}

TEST_F(ExportDialogGui, ExecuteWritesTheFileTellsAndStaysOpen) {
  Build();
  g->owned.push_back(test::MakeChannel(2, "Глуб.,м", {{0, 1000, test::Samples(101, [](size_t i) { return i * 0.1; })}},
                                      "Глубиномер"));
  // source.channels holds bare pointers; g->owned keeps the channel alive. It is placed third,
  // between the temperature and the channels after it.
  g->source.channels.insert(g->source.channels.begin() + 2, g->owned.back().get());
  g->settings.LasStep = 2;
  Open();
  Find<QTableWidget>("HeaderSg")->item(1, 1)->setText(QString::fromUtf8("Скв. 12"));
  Find<QCheckBox>("MarksCb")->setChecked(false);
  // The export runs inside click(), so the box, the settings and the file can be checked on the
  // next lines.
  Find<QPushButton>("ExecBtn")->click();
  // Exactly one box: the check of the written file adds a second one when it finds deviations.
  ASSERT_EQ(s.notifier.messages().size(), 1u) << s.notifier.texts().back();
  EXPECT_EQ(s.notifier.messages()[0].request.caption, "Экспорт в LAS");
  EXPECT_EQ(s.notifier.texts()[0], "Преобразование выполнено успешно!");
  EXPECT_TRUE(dlg->isVisible());
  EXPECT_TRUE(Find<QPushButton>("ExecBtn")->isEnabled());
  // The same button reads "Отменить" while an export runs, so this shows that the caption was put
  // back.
  EXPECT_EQ(Find<QPushButton>("CloseBtn")->text(), QString::fromUtf8("&Закрыть"));
  EXPECT_FALSE(Find<QProgressBar>("ProgressPb")->isVisible());
  EXPECT_EQ(g->settings.Well, "Скв. 12");
  EXPECT_FALSE(g->settings.LasMarks);
  // Mnemonics from the captions, the comments of the grid, no marks.
  const auto lines = LasLines(dir.file("out.las"));
  auto has = [&](const std::string& prefix) {
    // rfind with position 0 can match at the start of the line only, which makes it a prefix test.
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
  };
  // The unit after the comma is dropped from the caption and the mnemonic is padded to four
  // characters: "P,МПа" gives "P   ". In the next line "T ман.,°C" also loses its space.
  EXPECT_TRUE(has("  P   .                                :  0.00 Манометр"));
  EXPECT_TRUE(has("  Tман.                                :  0.00 Температура манометра"));
  EXPECT_TRUE(has("  Глуб.                                :  0.00 Глубиномер"));
  EXPECT_TRUE(has("  WELL." + std::string(25, ' ') + "Скв. 12: WELL"));
  EXPECT_FALSE(has("  MM  ."));
  EXPECT_TRUE(CheckLasFile(dir.file("out.las")).ok());
}

TEST_F(ExportDialogGui, DeviationsOfTheWrittenFileInOneBox) {
  // By time over 100 s with a step of 1 s: STOP names the interval's end,
  // one step past the last row.
  Build();
  // -1 is the first time entry, 1 s. The graph starts at 10:00:00, second 36000 of the day, so the
  // interval ends at 36100 while the last row is at 36099.
  g->settings.LasStep = -1;
  Open();
  Find<QPushButton>("ExecBtn")->click();
  ASSERT_EQ(s.notifier.messages().size(), 2u);
  // The success box comes first: a deviation is reported as information and does not turn the
  // export into a failure.
  EXPECT_EQ(s.notifier.texts()[0], "Преобразование выполнено успешно!");
  EXPECT_EQ(s.notifier.messages()[1].request.caption, "Проверка LAS-файла");
  EXPECT_EQ(s.notifier.messages()[1].request.icon, MsgIcon::Information);
  EXPECT_NE(s.notifier.texts()[1].find("последнее значение индекса 36099, а STOP = 36100.000"), std::string::npos)
      << s.notifier.texts()[1];
}

TEST_F(ExportDialogGui, FailureAndCancelLeaveTheDialogUsable) {
  // A long export by depth: 1 cm over 2 000 m.
  g->Build(200001, [](size_t i) { return i * 0.01; });
  // The time of the last of the 200001 samples, 50 000 000 ms.
  g->source.intervalEnd = 200000 * 250;
  // Entry 0 is 1 cm, so 2 000 m give 200 000 rows, the count expected from the complete export at
  // the end.
  g->settings.LasStep = 0;
  Open("no/such/dir/out.las");
  Find<QPushButton>("ExecBtn")->click();
  ASSERT_EQ(s.notifier.messages().size(), 1u);
  EXPECT_EQ(s.notifier.messages()[0].request.caption, "Преобразование в LAS");
  // Only the start of the text is compared, since the reason after it depends on the system.
  EXPECT_EQ(s.notifier.texts()[0].rfind("Произошла ошибка:\n", 0), 0u);

  // "Отменить" while the lines are written: no box, the partial file stays.
  s.notifier.Clear();
  dlg->SetInputs(g->source, dir.file("cancelled.las"));
  auto* close = Find<QPushButton>("CloseBtn");
  bool sawCancelCaption = false;
  // The timer fires when events are next processed. The click below does not return until the
  // export is over, so the lambda gets its turn because the export handles events as it writes.
  // That is also why it may capture locals by reference.
  QTimer::singleShot(0, close, [&] {
    sawCancelCaption = close->text() == QString::fromUtf8("Отменить") && !Find<QPushButton>("ExecBtn")->isEnabled() &&
                       !Find<QPushButton>("HelpBtn")->isEnabled() && Find<QProgressBar>("ProgressPb")->isVisible();
    // During an export this button cancels it instead of closing the dialog.
    close->click();
  });
  Find<QPushButton>("ExecBtn")->click();
  EXPECT_TRUE(sawCancelCaption);
  EXPECT_TRUE(s.notifier.messages().empty());
  EXPECT_TRUE(dlg->isVisible());
  const auto partial = LasLines(dir.file("cancelled.las"));
  // Fewer rows than the full export, which shows that writing stopped early.
  EXPECT_LT(test::LasData(partial).size(), 200000u);

  // And the next export runs to its end.
  dlg->SetInputs(g->source, dir.file("again.las"));
  // The same dialog is used again, so a cancel must not carry over into the next run.
  Find<QPushButton>("ExecBtn")->click();
  ASSERT_EQ(s.notifier.texts().size(), 1u);
  EXPECT_EQ(s.notifier.texts()[0], "Преобразование выполнено успешно!");
  EXPECT_EQ(test::LasData(LasLines(dir.file("again.las"))).size(), 200000u);
}

TEST_F(ExportDialogGui, FromTheGraphsMenuItem) {
  Build(false);
  // Offered as the starting folder as long as no file name is remembered.
  g->settings.BankDir = dir.path().string();
  std::string lastName;
  // Cancelled save dialog: the box about the missing depth, nothing more.
  s.dialogs.NextCancel();
  // This function makes its own dialog, so the fixture's dlg stays empty in this test.
  ExportLasFromGraph(nullptr, g->source, g->settings, lastName, &s.notifier, &s.dialogs);
  ASSERT_EQ(s.notifier.messages().size(), 1u);
  EXPECT_EQ(s.notifier.messages()[0].request.caption, "Внимание");
  EXPECT_EQ(s.notifier.texts()[0], kLasNoDepthText);
  ASSERT_EQ(s.dialogs.requests.size(), 1u);
  const FileDialogRequest& rq = s.dialogs.requests[0];
  EXPECT_EQ(rq.title, "Введите имя LAS файла для экспорта");
  EXPECT_EQ(rq.filter, "LAS-файлы|*.las|Все файлы|*.*");
  EXPECT_EQ(rq.defaultExt, "las");
  EXPECT_TRUE(rq.options & kOverwritePrompt);
  EXPECT_EQ(rq.initialDir, dir.path().string());
  EXPECT_TRUE(lastName.empty());

  // A name chosen: the dialog comes up modally with it; closed at once.
  s.dialogs.NextFile(dir.file("graph.las"));
  // Has to be set up before the call, which blocks in the modal dialog until something closes it.
  auto closed = test::OnNextModal([](QWidget* w) {
    EXPECT_EQ(w->objectName(), "TExportDlg");
    w->findChild<QPushButton*>("CloseBtn")->click();
  });
  ExportLasFromGraph(nullptr, g->source, g->settings, lastName, &s.notifier, &s.dialogs);
  EXPECT_TRUE(*closed);
  // The name is remembered once chosen, even though the dialog was closed without exporting.
  EXPECT_EQ(lastName, dir.file("graph.las"));
  s.dialogs.NextCancel();
  ExportLasFromGraph(nullptr, g->source, g->settings, lastName, &s.notifier, &s.dialogs);
  EXPECT_EQ(s.dialogs.requests.back().fileName, dir.file("graph.las"));
  // The remembered name already carries its folder, so BankDir is no longer passed.
  EXPECT_EQ(s.dialogs.requests.back().initialDir, "");
}

TEST_F(ExportDialogGui, CheckBoxScreenshotForAReversedDepth) {
  // A file written elsewhere: the depth climbs while STEP says it falls.
  const std::string text =
      "~Version information\r\n VERS. 2.0 : CWLS LAS - VERSION 2.0\r\n WRAP. NO : One line per depth step\r\n"
      "~Well information\r\n STRT.M 1500.000 : First depth\r\n STOP.M 1499.500 : Last depth\r\n"
      " STEP.M 0.100 : Depth increment\r\n NULL. -9999 : Null values\r\n~Curve information\r\n"
      " DEPT.M : Глубина\r\n P   . : Манометр\r\n~ASCII Log Data\r\n"
      " 1500.000 14.81\r\n 1499.900 14.80\r\n 1499.800 14.79\r\n 1499.700 14.79\r\n 1499.600 14.78\r\n"
      " 1499.500 14.77\r\n";
  // The checker is given CP866 bytes, so the Cyrillic curve names are converted first.
  const std::string bytes = Utf8ToCp866(text);
  const std::string path = dir.file("reversed.las");
  test::WriteFileBytes(path, std::vector<uint8_t>(bytes.begin(), bytes.end()));
  QString shown, title;
  auto done = test::OnNextModal([&](QWidget* w) {
    auto* box = qobject_cast<QMessageBox*>(w);
    ASSERT_NE(box, nullptr);
    // Text and title are copied out because the box is gone by the time they are compared.
    shown = box->text();
    title = box->windowTitle();
    box->grab().save(QString::fromUtf8(QUORVEL_BINARY_DIR) + "/screenshot_las_check_box.png");
    box->button(QMessageBox::Ok)->click();
  });
  // The real notifier instead of the scripted one, so that an actual message box appears and can
  // be grabbed.
  QtNotifier notifier;
  EXPECT_FALSE(ShowLasCheck(path, notifier));
  EXPECT_TRUE(*done);
  EXPECT_EQ(title, QString::fromUtf8("Проверка LAS-файла"));
  EXPECT_TRUE(shown.contains(QString::fromUtf8("строка 14: индекс изменился на -0.100 (с 1500.000 на 1499.900), "
                                               "а STEP = 0.100 (и ещё 4 строки)")))
      << shown.toStdString();
}

// The bundled run with its depth file, exported through the dialog and by
// quorvel las: the same bytes.
TEST_F(ExportDialogGui, SameFileAsTheTool) {
  const std::string samples = std::string(QUORVEL_BINARY_DIR) + "/samples/";
  CXQVLparams params;
  params.RezDir = samples + "Cdata";
  Workstation ws(params, s.services());
  ASSERT_TRUE(ws.OpenDataFile(samples + "run-b3.b3d"));
  ASSERT_TRUE(ws.Calculate());
  ASSERT_TRUE(ws.depthLog.LoadFromFile(samples + "run-b3.0.log", s.notifier));
  // Moves the depth log onto the time axis of the data: a log that begins 60 s after the data's
  // start gets an offset of 60000 ms.
  const int64_t offset = ws.depthLog.start() - (ws.ReferenceTimeMs() + ws.timeStart);
  DepthChannels d = BuildDepthChannels(ws.depthLog, offset, params, s.notifier);
  ws.channels[kPosSpeed] = std::move(d.speed);
  ws.channels[kPosDepth] = std::move(d.depth);
  ws.channels[kPosMagneticMarks] = std::move(d.marks);
  const int64_t depthStart = ws.channels[kPosDepth]->series[0].start;
  LasSource source;
  // Empty slots and channels with a negative number are left out; ws keeps ownership of the rest.
  for (const auto& ch : ws.channels)
    if (ch && ch->number >= 0) source.channels.push_back(ch.get());
  // The dialog gets the same limits as the tool does through --from and --to; different ones would
  // give different rows.
  source.intervalStart = depthStart;
  source.intervalEnd = 3600000;
  source.graphStartMs = ws.ReferenceTimeMs() + ws.timeStart;
  source.depthOffset = depthStart;

  struct Case {
    const char* name;
    // Must name the same step as options: 2 is "1 дм", given as 0.1 m, and -6 is index 5, "1 мин",
    // given as 60 s.
    int lasStep;
    bool marks;
    QStringList options;
  } cases[] = {{"depth.las", 2, true, {"--by-depth", "0.1", "--marks"}}, {"time.las", -6, false, {"--by-time", "60"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Set before the dialog is made, since it takes its type, step and boxes from these settings.
    params.LasStep = c.lasStep;
    params.LasMarks = c.marks;
    dlg = std::make_unique<TExportDlg>(params);
    dlg->SetNotifier(&s.notifier);
    dlg->SetInputs(source, dir.file(std::string("dlg-") + c.name));
    dlg->show();
    Find<QPushButton>("ExecBtn")->click();

    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A configuration folder of its own keeps the user's stored settings from changing the tool's
    // output.
    env.insert("XDG_CONFIG_HOME", Q(dir.file("config")));
    p.setProcessEnvironment(env);
    QStringList args = {"las", Q(samples + "run-b3.b3d"), "--rez-dir", Q(samples + "Cdata"), "--depth",
                        Q(samples + "run-b3.0.log"), "--from", QString::number(depthStart), "--to", "3600000", "-o",
                        Q(dir.file(std::string("tool-") + c.name))};
    args << c.options;
    p.start(Q(std::string(QUORVEL_BINARY_DIR) + "/quorvel"), args);
    ASSERT_TRUE(p.waitForFinished(120000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const auto a = test::ReadFileBytes(dir.file(std::string("dlg-") + c.name));
    // Guards the comparison below, which two empty files would also pass.
    EXPECT_GT(a.size(), 2000u);
    // Compared inside EXPECT_TRUE, so a mismatch does not print both files byte by byte.
    EXPECT_TRUE(a == test::ReadFileBytes(dir.file(std::string("tool-") + c.name)));
  }
}

}  // namespace
}  // namespace qv
