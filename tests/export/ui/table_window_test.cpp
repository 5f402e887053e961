// The table window offscreen: the grid draws the layout's cell texts at the
// right places, widens its columns by the rules, the window is reused, saves
// the files the command-line tool writes, stops a save when closed.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QProcess>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <set>
#include <filesystem>

#include "common/ui/help_window.h"
#include "export/export_fixtures.h"
#include "export/table_layout.h"
#include "export/ui/table_form.h"
#include "export/ui/table_window_opener.h"
#include "export/ui/virtual_grid.h"
#include "settings/registry_store.h"
#include "support/scripted_services.h"
#include "workstation/ui/logo_app_form.h"
#include "workstation/ui/workstation_table.h"

namespace qv {
namespace {

using test::MakeChannel;
using test::Samples;

// Two channels: pressure every second, temperature every 4 s with a gap.
struct Channels {
  std::vector<std::unique_ptr<TChanel>> owned;
  std::array<const TChanel*, kChannelCount> slots{};
  Channels() {
    Put(0, MakeChannel(0, "P,МПа", {{0, 1000, Samples(4000, [](size_t i) { return 10 + i * 0.001; })}}));
    Put(1, MakeChannel(1, "T ман.,°C",
                       {{0, 4000, Samples(300, [](size_t i) { return 20 + i * 0.25; })},
                        {1600000, 4000, Samples(600, [](size_t i) { return 95 + i * 0.25; })}}));
  }
  void Put(int pos, std::unique_ptr<TChanel> ch) {
    slots[static_cast<size_t>(pos)] = ch.get();
    owned.push_back(std::move(ch));
  }
};

class TableWindowGui : public ::testing::Test {
 protected:
  void SetUp() override {
    params.BankDir = dir.path().string();
    opener.SetServices(&s.notifier, &s.dialogs);
  }
  TTableForm* Open(int64_t start = 0, int64_t end = 3600000) {
    TTableForm* f = opener.Show(ch.slots, start, end, dir.file("run.tbl"));
    Paint(f);
    return f;
  }
  static void Paint(TTableForm* f) {
    f->grid()->viewport()->repaint();
    QApplication::processEvents();
  }

  test::TempDir dir;
  CXQVLparams params;
  test::ScriptedServices s;
  TableWindowOpener opener{params};
  Channels ch;
};

TEST_F(TableWindowGui, GridDrawsTheLayoutsCells) {
  struct Case {
    const char* what;
    uint8_t caption, number, time;
    int32_t minStep;
    bool fixedRow, fixedCol;
    int cols;
    int64_t period;
  } cases[] = {
      {"everything", 1, 1, 1, 0, true, true, 4, 1000},
      {"no caption row", 0, 1, 1, 0, false, true, 4, 1000},
      {"no number column", 1, 0, 1, 0, true, false, 3, 1000},
      {"channels only, step 5 s", 0, 0, 0, 5, false, false, 2, 5000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    params.TableProp.caption = c.caption;
    params.TableProp.rowNumber = c.number;
    params.TableProp.timeColumn = c.time;
    params.TableProp.minStep = c.minStep;
    TTableForm* f = Open();
    const TTableLayout& t = f->layout();
    VirtualGrid* g = f->grid();
    EXPECT_EQ(t.Period(), c.period);
    EXPECT_EQ(g->columnCount(), c.cols);
    EXPECT_EQ(g->rowCount(), static_cast<int>(3600000 / c.period) + c.caption);
    EXPECT_EQ(g->hasFixedRow(), c.fixedRow);
    EXPECT_EQ(g->hasFixedColumn(), c.fixedCol);
    // Scrolled to the top and to a row in the temperature's gap: every cell
    // drawn is the layout's text for its place, and the rows drawn are the
    // caption row and those from the top row down.
    for (int top : {g->hasFixedRow() ? 1 : 0, 700}) {
      g->scrollToRow(top);
      Paint(f);
      ASSERT_EQ(g->topRow(), top);
      const auto& drawn = g->drawnCells();
      ASSERT_FALSE(drawn.empty());
      std::set<int> rows;
      for (const auto& d : drawn) {
        EXPECT_EQ(d.text, QString::fromUtf8(t.CellText(d.col, d.row).c_str())) << d.col << "," << d.row;
        rows.insert(d.row);
      }
      EXPECT_EQ(rows.count(0), c.fixedRow || top == 0 ? 1u : 0u);
      EXPECT_EQ(*rows.upper_bound(c.fixedRow ? 0 : -1), top);
      EXPECT_GE(static_cast<int>(rows.size()), g->visibleRows());
    }
    // A few cells by value.
    const int data = c.caption;  // grid row of the first data row
    const int firstChannel = c.number + c.time;
    if (c.caption) {
      EXPECT_EQ(t.CellText(firstChannel, 0), "P,МПа");
    }
    if (c.number) {
      EXPECT_EQ(t.CellText(0, data + 2), std::to_string(data + 2));
    }
    if (c.time) {
      EXPECT_EQ(t.CellText(c.number, data + 700), " 0:" + std::string(c.period == 1000 ? "11:40" : "58:20"));
    }
    EXPECT_EQ(t.CellText(firstChannel, data), "10,000");
    EXPECT_EQ(t.CellText(firstChannel + 1, data + static_cast<int>(1400000 / c.period)), "");  // in the gap
    opener.Close();
    QApplication::processEvents();
  }
}

TEST_F(TableWindowGui, KeysAndClicksMoveTheCurrentCellAndKeepItInView) {
  TTableForm* f = Open();  // caption row and "№" fixed; 3600 data rows
  VirtualGrid* g = f->grid();
  g->setFocus();
  EXPECT_EQ(std::make_pair(g->currentColumn(), g->currentRow()), std::make_pair(1, 1));
  const int page = g->visibleRows();
  ASSERT_GT(page, 5);
  struct Step {
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    int col, row;
  } steps[] = {
      {Qt::Key_Down, Qt::NoModifier, 1, 2},          {Qt::Key_PageDown, Qt::NoModifier, 1, 2 + page},
      {Qt::Key_End, Qt::NoModifier, 3, 2 + page},    {Qt::Key_Right, Qt::NoModifier, 3, 2 + page},
      {Qt::Key_End, Qt::ControlModifier, 3, 3600},   {Qt::Key_Down, Qt::NoModifier, 3, 3600},
      {Qt::Key_PageUp, Qt::NoModifier, 3, 3600 - page}, {Qt::Key_Home, Qt::ControlModifier, 1, 1},
      {Qt::Key_Up, Qt::NoModifier, 1, 1},            {Qt::Key_Left, Qt::NoModifier, 1, 1},
  };
  for (const Step& st : steps) {
    QTest::keyClick(g, st.key, st.mods);
    EXPECT_EQ(std::make_pair(g->currentColumn(), g->currentRow()), std::make_pair(st.col, st.row)) << st.key;
    EXPECT_LE(g->topRow(), g->currentRow());
    EXPECT_GT(g->topRow() + page, g->currentRow());
  }
  // A click picks the cell under it; the fixed ones are never current.
  g->scrollToRow(500);
  Paint(f);
  const int x = g->columnWidth(0) + g->columnWidth(1) + 5;
  QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, QPoint(x, 3 * VirtualGrid::kRowHeight + 5));
  EXPECT_EQ(std::make_pair(g->currentColumn(), g->currentRow()), std::make_pair(2, 502));
  QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, QPoint(5, 5 * VirtualGrid::kRowHeight + 5));
  EXPECT_EQ(std::make_pair(g->currentColumn(), g->currentRow()), std::make_pair(2, 502));
}

TEST_F(TableWindowGui, ColumnsWidenToTheirTexts) {
  ch.Put(2, MakeChannel(2, "Очень длинная подпись канала", {{0, 1000, Samples(10, [](size_t) { return 123456.789; })}}));
  params.PropChan[2].decimals = 5;
  for (uint8_t grow : {0, 1}) {
    SCOPED_TRACE(grow);
    params.TableProp.autoWidth = grow;
    TTableForm* f = Open(0, 10000);
    VirtualGrid* g = f->grid();
    const QFontMetrics fm = g->viewport()->fontMetrics();
    auto needs = [&](int col, int row) { return fm.horizontalAdvance(QString::fromUtf8(f->layout().CellText(col, row).c_str())) + 6; };
    // The caption row widens its column whatever the setting.
    EXPECT_EQ(g->columnWidth(4), needs(4, 0));
    // A value wider than its caption widens only when growing is on.
    ch.owned.back()->caption = "V";
    f = opener.Show(ch.slots, 0, 10000, dir.file("run.tbl"));
    Paint(f);
    EXPECT_EQ(g->columnWidth(4), grow ? needs(4, 1) : VirtualGrid::kDefaultWidth);
    ch.owned.back()->caption = "Очень длинная подпись канала";
    opener.Close();
    QApplication::processEvents();
  }
}

TEST_F(TableWindowGui, OneWindowReusedAndBroughtToTheFront) {
  TTableForm* f = Open();
  EXPECT_TRUE(opener.Shown());
  EXPECT_EQ(f->windowTitle(), QString::fromUtf8("Таблица"));
  f->showMinimized();
  QApplication::processEvents();
  opener.Raise();
  QApplication::processEvents();
  EXPECT_FALSE(f->isMinimized());
  EXPECT_EQ(opener.Show(ch.slots, 0, 60000, ""), f);
  EXPECT_EQ(f->layout().DataRows(), 60);
  // Closing destroys it; the next opening makes a new one.
  QPointer<TTableForm> closed = f;
  f->findChild<QAction*>("CloseTblMi")->trigger();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(closed.isNull());
  EXPECT_FALSE(opener.Shown());
  EXPECT_NE(opener.Show(ch.slots, 0, 60000, ""), nullptr);
}

TEST_F(TableWindowGui, MenusAndShortcuts) {
  TTableForm* f = Open();
  struct Row {
    const char* name;
    const char* caption;
    const char* key;
  } rows[] = {{"SaveTblMi", "Сохранить таблицу...", "Ctrl+S"},
              {"SaveOldTblMi", "Сохранить в старом формате...", ""},
              {"CloseTblMi", "Закрыть", "Ctrl+F4"},
              {"TblHelpContMi", "Содержание", ""},
              {"TblHelpMi", "Таблица", "F1"}};
  for (const Row& r : rows) {
    auto* a = f->findChild<QAction*>(r.name);
    ASSERT_NE(a, nullptr) << r.name;
    EXPECT_EQ(a->text(), QString::fromUtf8(r.caption));
    EXPECT_EQ(a->shortcut(), QKeySequence(QString::fromLatin1(r.key)));
  }
  EXPECT_EQ(f->findChild<QLabel*>("TableSbPanel0")->text(), QString::fromUtf8("Операция:"));
  // The help pages of the window and of the export dialog exist.
  EXPECT_TRUE(HelpPage(TTableForm::kHelpTopic).endsWith("/3.html"));
  EXPECT_TRUE(HelpPage(800).endsWith("/800.html"));
}

TEST_F(TableWindowGui, ATableWithoutRowsSaysWhyAndOffersNoSave) {
  // A stored step longer than the interval, then a table with no channel:
  // the operation panel tells which, and nothing can be saved; a table with
  // rows again clears the text and the save items come back.
  struct Case {
    const char* what;
    int32_t minStep;
    bool noChannels;
    const char* text;  // start of the panel's text, "" for a table with rows
  } cases[] = {
      {"step longer than the interval", 7200, false, "Шаг таблицы 7200 с больше интервала 3600 с"},
      {"no channel", 0, true, "В таблице нет ни одного канала"},
      {"rows again", 0, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    params.TableProp.minStep = c.minStep;
    std::array<const TChanel*, kChannelCount> none{};
    TTableForm* f = opener.Show(c.noChannels ? none : ch.slots, 0, 3600000, dir.file("run.tbl"));
    Paint(f);
    const QString text = f->findChild<QLabel*>("TableSbPanel1")->text();
    if (*c.text) {
      EXPECT_TRUE(text.startsWith(QString::fromUtf8(c.text))) << text.toStdString();
    } else {
      EXPECT_TRUE(text.isEmpty()) << text.toStdString();
    }
    EXPECT_EQ(f->findChild<QAction*>("SaveTblMi")->isEnabled(), !*c.text);
    EXPECT_EQ(f->findChild<QAction*>("SaveOldTblMi")->isEnabled(), !*c.text);
  }
}

TEST_F(TableWindowGui, SaveFailureAndClosingDuringASave) {
  TTableForm* f = Open();
  // A file that cannot be made: the message, and the window stays usable.
  const std::string bad = dir.file("no/such/dir/t.tbl");
  s.dialogs.NextFile(bad);
  f->findChild<QAction*>("SaveTblMi")->trigger();
  ASSERT_EQ(s.notifier.messages().size(), 1u);
  EXPECT_EQ(s.notifier.messages()[0].request.caption, "Ошибка");
  EXPECT_EQ(s.notifier.texts()[0].rfind("При создании файла " + bad + " произошла ошибка ", 0), 0u);
  EXPECT_TRUE(s.notifier.beeps().empty());
  EXPECT_TRUE(f->findChild<QAction*>("SaveTblMi")->isEnabled());
  EXPECT_EQ(s.dialogs.requests.back().title, "Сохранить таблицу в файл");
  EXPECT_EQ(s.dialogs.requests.back().initialDir, dir.path().string());
  EXPECT_EQ(s.dialogs.requests.back().fileName, dir.file("run.tbl"));

  // A long table: closing the window while it is written stops the save at
  // its next step, leaves whole lines and then the window goes.
  ch.Put(2, MakeChannel(2, "F", {{0, 250, Samples(400000, [](size_t i) { return i * 0.5; })}}));
  params.TableProp.minStep = 0;
  f = opener.Show(ch.slots, 0, 100000000, "");
  ASSERT_GT(f->layout().DataRows(), 300000);
  QPointer<TTableForm> window = f;
  const std::string path = dir.file("long.tbl");
  s.dialogs.NextFile(path);
  QTimer::singleShot(0, f, [f] { f->close(); });
  s.notifier.Clear();
  f->SaveTableAction();
  EXPECT_TRUE(s.notifier.messages().empty());
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(window.isNull());
  const auto bytes = test::ReadFileBytes(path);
  const size_t line = std::string(bytes.begin(), bytes.end()).find("\r\n") + 2;
  EXPECT_LT(bytes.size(), line * 400000);
  EXPECT_EQ(bytes.size() % line, 0u);
}

// The main window's table action on the bundled run: the table of the whole
// data, saved in both formats byte for byte as quorvel table writes them.
class TableFromMainWindowGui : public ::testing::Test {
 protected:
  void SetUp() override {
    params.AutoReadState = false;
    params.RezDir = Sample("Cdata");
    params.BankDir = dir.path().string();
    params.TempFile = dir.file("pribdata.tmp");
    form = std::make_unique<TLogoAppForm>(params);
    form->SetServices(&s.notifier, &s.dialogs);
    windows.table().opener().SetServices(&s.notifier, &s.dialogs);
    form->SetProcessingWindows(&windows);
    form->show();
    QApplication::processEvents();
  }
  void TearDown() override {
    windows.CloseAll();
    form.reset();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  static std::string Sample(const std::string& name) { return std::string(QUORVEL_BINARY_DIR) + "/samples/" + name; }
  // quorvel table with a settings store of its own (the defaults).
  int Quorvel(const QStringList& args) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", QString::fromStdString(dir.file("config")));
    p.setProcessEnvironment(env);
    p.start(QString::fromUtf8(QUORVEL_BINARY_DIR) + "/quorvel", args);
    if (!p.waitForFinished(120000)) return -1;
    return p.exitCode();
  }

  test::TempDir dir;
  CXQVLparams params;
  test::ScriptedServices s;
  TableProcessingWindows windows{params};
  std::unique_ptr<TLogoAppForm> form;
};

TEST_F(TableFromMainWindowGui, WholeDataSavedAsTheToolSavesIt) {
  ASSERT_TRUE(form->OpenDataFileNamed(Sample("run-b3.b3d")));
  form->TableAction();
  TTableForm* t = windows.table().opener().form();
  ASSERT_NE(t, nullptr);
  EXPECT_TRUE(windows.TableShown());
  EXPECT_EQ(t->layout().Start(), form->workstation().timeStart);
  EXPECT_GT(t->layout().DataRows(), 1000);
  // The action again only brings it forward.
  form->TableAction();
  EXPECT_EQ(windows.table().opener().form(), t);

  // During the descent, where every channel has values.
  t->resize(760, 560);
  t->grid()->setCurrentCell(2, 3000);
  t->grid()->scrollToRow(2990);
  QApplication::processEvents();
  t->grid()->viewport()->repaint();
  t->grab().save(QString::fromUtf8(QUORVEL_BINARY_DIR) + "/screenshot_table_window.png");

  for (bool old : {false, true}) {
    SCOPED_TRACE(old);
    const std::string mine = dir.file(old ? "mine.lst" : "mine.tbl");
    const std::string tool = dir.file(old ? "tool.lst" : "tool.tbl");
    s.dialogs.NextFile(mine);
    t->findChild<QAction*>(old ? "SaveOldTblMi" : "SaveTblMi")->trigger();
    QStringList args = {"table", QString::fromStdString(Sample("run-b3.b3d")), "--rez-dir",
                        QString::fromStdString(Sample("Cdata")), "-o", QString::fromStdString(tool)};
    if (old) args << "--old";
    ASSERT_EQ(Quorvel(args), 0);
    const auto a = test::ReadFileBytes(mine), b = test::ReadFileBytes(tool);
    EXPECT_GT(a.size(), 10000u);
    EXPECT_TRUE(a == b);
  }
  EXPECT_EQ(s.dialogs.requests.front().fileName, Sample("run-b3.tbl"));
  // The status panels are cleared after a save.
  EXPECT_EQ(t->findChild<QLabel*>("TableSbPanel1")->text(), QString());
  EXPECT_EQ(t->findChild<QLabel*>("TableSbPanel2")->text(), QString());
  EXPECT_TRUE(s.notifier.messages().empty()) << s.notifier.texts()[0];
  // Clearing the data set closes the table.
  form->ClearDataSet();
  EXPECT_FALSE(windows.TableShown());
}

TEST_F(TableFromMainWindowGui, StoredLayoutAndSeparatorAsTheToolReadsThem) {
  // No caption row, no "№", ";" between the cells and a step of 30 s, stored
  // where the tool reads its settings.
  params.TableProp.caption = 0;
  params.TableProp.rowNumber = 0;
  params.TableProp.separator = ';';
  params.TableProp.minStep = 30;
  const std::string config = dir.file("config");
  auto store = CreateRegistryStore([&](const std::string& name) -> std::optional<std::string> {
    if (name == "XDG_CONFIG_HOME") return config;
    return std::nullopt;
  });
  ASSERT_TRUE(WriteSettings(params, *store, s.notifier));
  ASSERT_TRUE(form->OpenDataFileNamed(Sample("run-b3.b3d")));
  form->TableAction();
  TTableForm* t = windows.table().opener().form();
  ASSERT_NE(t, nullptr);
  EXPECT_FALSE(t->grid()->hasFixedRow());
  EXPECT_FALSE(t->grid()->hasFixedColumn());
  EXPECT_EQ(t->layout().Period(), 30000);
  const std::string mine = dir.file("mine.tbl"), tool = dir.file("tool.tbl");
  s.dialogs.NextFile(mine);
  t->SaveTableAction();
  ASSERT_EQ(Quorvel({"table", QString::fromStdString(Sample("run-b3.b3d")), "--rez-dir",
                     QString::fromStdString(Sample("Cdata")), "-o", QString::fromStdString(tool)}),
            0);
  const auto a = test::ReadFileBytes(mine);
  const std::string text(a.begin(), a.end());
  EXPECT_EQ(text.find('|'), std::string::npos);
  EXPECT_NE(text.find(';'), std::string::npos);
  EXPECT_TRUE(a == test::ReadFileBytes(tool));
}

}  // namespace
}  // namespace qv
