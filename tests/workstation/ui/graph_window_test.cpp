// The graph window end to end: the bundled sample run opened in the main
// window, depth imported, the graph shown with its tracks, depth dialogs,
// and the screenshots of all of it.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>

#include "depth/ui/depth_dialogs.h"
#include "graph/ui/graph_form.h"
#include "graph/ui/track_form.h"
#include "support/scripted_services.h"
#include "support/ui/modal.h"
#include "support/ui/screenshot.h"
#include "workstation/ui/graph_windows.h"
#include "workstation/ui/logo_app_form.h"

namespace qv {
namespace {

QString Q(const char* s) { return QString::fromUtf8(s); }
std::string Sample(const std::string& name) { return std::string(QUORVEL_BINARY_DIR) + "/samples/" + name; }

// Each test gets its own main window with the sample run already open and scripted answers in
// place of message boxes and file dialogs. The graph, table and depth windows belong to `windows`,
// which works on the main form and shares `params` with it.
class GraphSampleGui : public ::testing::Test {
 protected:
  void SetUp() override {
    params.AutoReadState = false;
    params.RezDir = Sample("Cdata");
    // The bank directory and the temporary file are placed in the test's own directory, apart from
    // the sample data.
    params.BankDir = dir.path().string();
    params.TempFile = dir.file("pribdata.tmp");
    params.GraphData.kind = GraphData::kHorizontal;
    form = std::make_unique<TLogoAppForm>(params);
    // The services go in before the run is opened, so that messages from opening it are already
    // collected instead of shown.
    form->SetServices(&s.notifier, &s.dialogs);
    windows = std::make_unique<WorkstationWindows>(*form, params);
    // A fixed area keeps the window layout, and with it the screenshots, from depending on the
    // screen of the machine.
    windows->Graph().SetWorkArea(QRect(0, 0, 1600, 1000));
    form->show();
    // A fatal failure in SetUp makes gtest skip the test body, so no test goes on without an open
    // run.
    ASSERT_TRUE(form->OpenDataFileNamed(Sample("run-b3.b3d")));
    // Drops whatever opening the run reported, so that tests can count messages from zero.
    s.notifier.Clear();
  }
  void TearDown() override {
    // The windows were built on the form and have to go before it.
    windows.reset();
    form.reset();
  }
  QAction* MainAction(const char* name) { return form->findChild<QAction*>(name); }
  QAction* GraphAction(const char* name) { return windows->Graph().findChild<QAction*>(name); }
  // The file name is queued first, because the menu item asks for it while trigger() is still
  // running.
  void ImportSampleDepth() {
    s.dialogs.NextFile(Sample("run-b3.0.log"));
    MainAction("ImportGlubMi")->trigger();
  }
  // Meant for a graph with all three tracks open, since Track() gives null for one that is not.
  std::vector<QWidget*> GraphWindows() {
    TGraphForm& g = windows->Graph();
    return {&g, g.Track(1), g.Track(2), g.Track(3)};
  }
  // The scales a crew sets for this run: every channel's origin and units
  // per division by its unit.
  void CrewScales() {
    // Empty slots are skipped, and so are channels with a negative number, which could not index
    // PropChan.
    for (const auto& ch : form->workstation().channels) {
      if (!ch || ch->number < 0) continue;
      PropChan& p = params.PropChan[static_cast<size_t>(ch->number)];
      const std::string& c = ch->caption;
      auto has = [&](const char* unit) { return c.find(unit) != std::string::npos; };
      // The first match wins, so depth, speed and marks are settled by number before the caption
      // is searched for a unit. The scales work out to ten divisions: 2000 m at 200 m each.
      if (ch->number == 14) p.unitsPerDivision = 200;               // 0..2000 m
      else if (ch->number == 13) p.unitsPerDivision = 500;          // 0..5000 m/h
      else if (ch->number == 15) p.unitsPerDivision = 0.2f;         // marks 0..2
      else if (has("МПа")) p.unitsPerDivision = 2;                  // 0..20 MPa
      else if (has("V")) p.unitsPerDivision = 1;                    // 0..10 V
      else p.unitsPerDivision = 10;                                 // 0..100 °C
    }
    // The new scales reach the open tracks through ApplySettings(); tracks that are not open are
    // passed over.
    for (int n = 1; n <= 3; ++n)
      if (TGTrackForm* t = windows->Graph().Track(n)) t->ApplySettings();
  }
  // Draws the tracks at once and then lets Qt deliver the pending events, so that a screenshot or
  // a mouse position taken next sees the finished layout.
  void RedrawTracks() {
    for (int n = 1; n <= 3; ++n)
      if (TGTrackForm* t = windows->Graph().Track(n)) t->RedrawNow();
    QApplication::processEvents();
  }

  // Members are destroyed in reverse order, so the directory, the parameters and the services
  // outlive the windows that use them.
  test::TempDir dir;
  CXQVLparams params;
  test::ScriptedServices s;
  std::unique_ptr<TLogoAppForm> form;
  std::unique_ptr<WorkstationWindows> windows;
};

// Follows one run through import, graph, LAS export and both ways to the table. The later steps
// rely on the view selected for the export, so the order of the sections has to stay.
TEST_F(GraphSampleGui, BundledRunWithDepthOnThreeTracksThenLasFromTheMenu) {
  ImportSampleDepth();
  ASSERT_EQ(s.notifier.messages().size(), 1u);
  EXPECT_EQ(s.notifier.messages()[0].request.caption, "Информация");
  EXPECT_NE(s.notifier.messages()[0].request.text.find("Импорт глубин выполнен успешно."), std::string::npos);

  // Two functions share this name: the form's takes a number and opens the graph, while the
  // fixture's takes an object name and looks up a menu action of the graph window.
  form->GraphAction(0);
  TGraphForm& g = windows->Graph();
  ASSERT_TRUE(g.isVisible());
  EXPECT_EQ(g.OpenTrackCount(), 3);
  EXPECT_TRUE(GraphAction("DepthOnGraMi")->isEnabled());
  EXPECT_TRUE(GraphAction("DepthStrechMi")->isEnabled());
  // Depth, marks and speed are on the graph with the instrument's channels.
  bool depthShown = false;
  // Depth may sit on any of the three tracks, so one hit is enough.
  for (int n = 1; n <= 3; ++n) depthShown = depthShown || g.Track(n)->Plot().Shows(14);
  EXPECT_TRUE(depthShown);
  CrewScales();
  RedrawTracks();
  EXPECT_TRUE(test::SaveScreenshot(GraphWindows(), "graph-horizontal.png"));

  // The LAS item asks for the file, then opens the export dialog for what the
  // graph shows: here a view that the depth record covers.
  TGTrackForm* t1 = g.Track(1);
  const int64_t from = 30 * 60000, to = 3 * 3600000;
  // The later time is passed first. The view becomes 30 min to 3 h, that is 1800000 to 10800000
  // ms, which the export request below has to repeat.
  t1->onEvent(*t1, kTrackSelect, t1->Plot().ToPlotTime(to), t1->Plot().ToPlotTime(from));
  s.notifier.Clear();
  QString dialogTitle;
  // Armed before the menu item is triggered, because the export dialog is modal and trigger()
  // returns only after it has closed.
  auto shown = test::OnNextModal([&](QWidget* w) {
    dialogTitle = w->windowTitle();
    w->close();
  });
  s.dialogs.NextFile(dir.file("first.las"));
  GraphAction("ExportLasMi")->trigger();
  EXPECT_TRUE(*shown);
  EXPECT_TRUE(dialogTitle.startsWith(Q("Экспорт в LAS 2.0"))) << dialogTitle.toStdString();
  EXPECT_FALSE(dialogTitle.contains(Q("ТОЛЬКО по времени"))) << "the depth covers the view";
  EXPECT_TRUE(s.notifier.texts().empty()) << s.notifier.texts().at(0);

  // The export hook gets the shown channels, the view and the depth reference.
  GraphLasRequest got;
  // With this hook set the request comes here and no dialog opens, so the second export needs no
  // modal callback. The request is copied to stay readable after the call.
  g.exportLas = [&](const GraphLasRequest& r) { got = r; };
  s.dialogs.NextFile(dir.file("run.las"));
  GraphAction("ExportLasMi")->trigger();
  EXPECT_EQ(got.fileName, dir.file("run.las"));
  EXPECT_NE(got.channels[14], nullptr);
  EXPECT_EQ(got.viewBegin, from);
  EXPECT_EQ(got.viewEnd, to);
  EXPECT_EQ(got.depthReference, got.channels[14]->series[0].start);

  // "Таблица..." of the graph window: the table of its view, no new calculation.
  windows->Table().opener().SetServices(&s.notifier, &s.dialogs);
  // The address of a channel tells whether the run was calculated again: the same pointer means
  // the table used the existing channels, a different one means new channels were built.
  const TChanel* before = g.Channels()[0];
  g.activateWindow();
  // Which window is active decides whether the table is made from the graph's view or from a new
  // calculation, so the test waits until activation has really happened.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&g));
  GraphAction("MakeTblMi")->trigger();
  EXPECT_TRUE(windows->Table().Shown());
  EXPECT_EQ(g.Channels()[0], before);
  windows->Table().Close();

  // The main window's table while it is the active one calculates again: the
  // graph takes the new channels into the same tracks and keeps its view.
  form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  // Only the number of held channels is compared later, because the recalculation replaces the
  // channels these pointers refer to.
  const std::vector<const TChanel*> held = g.Track(1)->Plot().Held();
  form->TableAction();
  EXPECT_TRUE(windows->Table().Shown());
  EXPECT_NE(g.Channels()[0], before);
  EXPECT_EQ(g.Channels()[0], form->workstation().channels[0].get());
  ASSERT_EQ(g.Track(1)->Plot().Held().size(), held.size());
  EXPECT_EQ(g.View().ViewBegin(), from);
  EXPECT_EQ(g.View().ViewEnd(), to);
  ASSERT_NE(g.Channels()[14], nullptr) << "the depth is built again from the log";
  RedrawTracks();
  // Moves the pointer over the plot once more, now that the track holds the new channels.
  QTest::mouseMove(g.Track(1), g.Track(1)->PlotRect().center());
}

// The print item opens its windows one after another and blocks meanwhile, so a timer closes them
// from inside their event loops.
TEST_F(GraphSampleGui, ThePrintItemOpensTheLayoutWithTheTracksHidden) {
  form->GraphAction(0);
  TGraphForm& g = windows->Graph();
  std::vector<QString> seen;
  bool tracksHidden = false;
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [&] {
    QWidget* w = QApplication::activeModalWidget();
    // No modal window is up yet, or it is on its way out; the next tick, 30 ms later, tries again.
    if (!w || !w->isVisible()) return;
    seen.push_back(w->objectName());
    // Looked at before the close, since the tracks are hidden only while the layout window is open
    // and are back when the item returns.
    if (w->objectName() == "PrintPreviewForm") tracksHidden = !g.Track(1)->isVisible();
    w->close();  // the page setup first, then the layout window
  });
  closer.start(30);
  GraphAction("DoPrintMi")->trigger();
  closer.stop();
  ASSERT_FALSE(seen.empty());
  // Only the last window is compared, so the test does not depend on how many came before it or on
  // one being seen at two ticks.
  EXPECT_EQ(seen.back(), "PrintPreviewForm");
  EXPECT_TRUE(tracksHidden);
  EXPECT_TRUE(g.Track(1)->isVisible());
  EXPECT_EQ(g.Track(1)->Plot().RangeEnd(), g.View().ViewEnd());
}

// Starts with a vertical graph, turns it back to horizontal and then works with the mouse on a
// zoomed view.
TEST_F(GraphSampleGui, VerticalZoomedWithBandAndCursorReadout) {
  ImportSampleDepth();
  form->GraphAction(1);
  TGraphForm& g = windows->Graph();
  ASSERT_EQ(g.OpenTrackCount(), 3);
  EXPECT_TRUE(GraphAction("VertMi")->isChecked());
  CrewScales();
  RedrawTracks();
  EXPECT_TRUE(test::SaveScreenshot(GraphWindows(), "graph-vertical.png"));

  // Back to horizontal, where time runs along the width, so that the sideways drag below selects a
  // time interval.
  g.SetKind(false);
  RedrawTracks();
  // Zoom into an hour in the middle, then a band and the cursor from track 1.
  TGTrackForm* t1 = g.Track(1);
  const int64_t hour = 3600000;
  // The run has to be longer than three hours, so that the view from hour one to hour two lies
  // inside it and leaves something to scroll on both sides.
  ASSERT_TRUE(g.View().FullEnd() > 3 * hour);
  t1->onEvent(*t1, kTrackSelect, t1->Plot().ToPlotTime(2 * hour), t1->Plot().ToPlotTime(hour));
  RedrawTracks();
  EXPECT_TRUE(t1->ScrollBar()->isVisible());
  const QRect plot = t1->PlotRect();
  ASSERT_FALSE(plot.isEmpty());
  QTest::qWait(300);  // past the activation click
  const int y = plot.center().y();
  // The press and the move are separate events with the button still down; the status line and the
  // other tracks are checked in this state, before the release.
  QTest::mousePress(t1, Qt::LeftButton, Qt::NoModifier, QPoint(plot.left() + plot.width() / 4, y));
  QTest::mouseMove(t1, QPoint(plot.left() + plot.width() / 2, y));
  QApplication::processEvents();
  EXPECT_NE(g.statusBar()->currentMessage().indexOf(Q("Выделение интервала времени от ")), -1);
  // A band drawn on track 1 has to appear on track 2 too, where a non-negative end means that one
  // is shown.
  EXPECT_GE(g.Track(2)->ShownEnd(), 0) << "the band is mirrored";
  EXPECT_TRUE(test::SaveScreenshot(GraphWindows(), "graph-zoomed-band.png"));
  QTest::mouseRelease(t1, Qt::RightButton, Qt::NoModifier, QPoint(plot.left() + plot.width() / 2, y));
  QTest::mouseRelease(t1, Qt::LeftButton, Qt::NoModifier, QPoint(plot.left() + plot.width() / 2, y));
  RedrawTracks();
  // With no button held, the same movement gives the cursor readout: the time in the status line
  // and channel values in the track's title.
  QTest::mouseMove(t1, QPoint(plot.left() + plot.width() * 2 / 3, y));
  QApplication::processEvents();
  EXPECT_NE(g.statusBar()->currentMessage().indexOf(Q("Время на графике: ")), -1);
  EXPECT_NE(t1->windowTitle().indexOf(Q(" = ")), -1) << t1->windowTitle().toStdString() << " / "
                                                      << g.statusBar()->currentMessage().toStdString();
  EXPECT_TRUE(test::SaveScreenshot(GraphWindows(), "graph-zoomed-cursor.png"));
}

// The three depth dialogs are not modal, so all of them can be open together and be pictured in
// one pass.
TEST_F(GraphSampleGui, DepthDialogs) {
  ImportSampleDepth();
  form->GraphAction(0);
  TGraphForm& g = windows->Graph();
  GraphAction("GenDepMi")->trigger();
  GraphAction("DepthOnGraMi")->trigger();
  GraphAction("DepthStrechMi")->trigger();
  QApplication::processEvents();
  // The vector type is spelled out because the three dialogs are of different classes and share
  // only the QWidget base.
  for (QWidget* d : std::vector<QWidget*>{&windows->Generator(), &windows->ShiftDialog(), &windows->StretchDialog()}) {
    ASSERT_TRUE(d->isVisible()) << d->objectName().toStdString();
    EXPECT_TRUE(d->grab().save(test::ScreenshotPath("dialog-" + d->objectName().toStdString() + ".png")));
  }
  (void)g;
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

// The depth dialogs as the crew drives them, on the bundled run, with times
// shown as hours, minutes and seconds after the graph start.
class GraphDepthGui : public GraphSampleGui {
 protected:
  // The base opens the run first; the time format is changed before a test opens the graph or a
  // dialog, which take their fields from it.
  void SetUp() override {
    GraphSampleGui::SetUp();
    params.GraphData.timeFormat = GraphData::kTimeOfDay;
  }
  // As with a plain lookup, a missing widget is reported by name and null is returned, which the
  // callers then use without a check.
  template <class T>
  T* In(QWidget* w, const char* name) {
    T* c = w->findChild<T*>(name);
    EXPECT_NE(c, nullptr) << name;
    return c;
  }
  void Type(QWidget* w, const char* name, const char* text) { In<QLineEdit>(w, name)->setText(Q(text)); }
  void Click(QWidget* w, const char* name) { In<QPushButton>(w, name)->click(); }
  // The track showing the channel of this number, or null.
  TGTrackForm* Showing(int number) {
    // Tracks are searched in order and the first one showing the channel is returned.
    for (int n = 1; n <= 3; ++n)
      if (TGTrackForm* t = windows->Graph().Track(n); t && t->Plot().Shows(number)) return t;
    return nullptr;
  }
  // Gives null for an empty slot. Importing, generating or stretching replaces the depth channels,
  // so the tests ask again after each such step instead of keeping the pointer.
  const TChanel* Channel(int pos) { return form->workstation().channels[static_cast<size_t>(pos)].get(); }
};

// Compares three outcomes of an import: success puts the depth on an open graph, a bad file
// empties the log and removes the depth channels, and a cancel empties the log but leaves the
// channels where they are.
TEST_F(GraphDepthGui, ImportBoxesAndWhatAFailedImportLeaves) {
  ImportSampleDepth();
  ASSERT_EQ(s.dialogs.requests.size(), 1u);
  EXPECT_EQ(s.dialogs.requests[0].title, "Выберите файл с глубинами");
  EXPECT_EQ(s.dialogs.requests[0].filter, "Файлы глубин|*.log|Все файлы|*.*");
  EXPECT_EQ(s.dialogs.requests[0].defaultExt, "log");
  const std::string summary = s.notifier.texts().at(0);
  // rfind() with position 0 can match only at the start, so this checks that the summary begins
  // with the given text, up to the first number.
  EXPECT_EQ(summary.rfind("Импорт глубин выполнен успешно.\n\nОткройте график для просмотра импортированной информации"
                          "\n\nФайл " + Sample("run-b3.0.log") + " содержит следующую информацию:\n  Начальная глубина, м: ",
                          0),
            0u)
      << summary;
  EXPECT_NE(summary.find("\n  Максимальная глубина, м: "), std::string::npos);
  // Importing alone does not enable saving; the stretch test shows the item becoming available.
  EXPECT_FALSE(MainAction("FileSaveDepMi")->isEnabled());

  // Open the graph with depth, then a file that is no depth file.
  form->GraphAction(0);
  ASSERT_NE(Showing(14), nullptr);
  const std::string bad = dir.file("bad.log");
  // Five bytes are enough to be refused as a depth file.
  test::WriteFileBytes(bad, {1, 2, 3, 4, 5});
  s.notifier.Clear();
  s.dialogs.NextFile(bad);
  MainAction("ImportGlubMi")->trigger();
  const auto texts = s.notifier.texts();
  ASSERT_FALSE(texts.empty());
  // The last message is taken, as more than one may have been collected by then.
  EXPECT_EQ(s.notifier.messages().back().request.caption, "Ошибка");
  EXPECT_EQ(texts.back(), "Не удалось правильно импортировать информацию о глубине из файла:\n" + bad);
  EXPECT_TRUE(form->workstation().depthLog.empty());
  // Speed, depth and marks sit in slots 13, 14 and 15 and go together.
  for (int pos : {13, 14, 15}) EXPECT_EQ(Channel(pos), nullptr) << pos;
  EXPECT_EQ(Showing(14), nullptr) << "the graph let go of the depth before it went";
  EXPECT_FALSE(GraphAction("DepthStrechMi")->isEnabled());

  // A cancelled import empties the log and removes nothing else.
  ImportSampleDepth();
  ASSERT_NE(Showing(14), nullptr) << "a successful import shows the depth on the open graph";
  s.dialogs.NextCancel();
  MainAction("ImportGlubMi")->trigger();
  EXPECT_TRUE(form->workstation().depthLog.empty());
  EXPECT_NE(Channel(14), nullptr);
  EXPECT_NE(Showing(14), nullptr);
}

// Goes through the generator with a good line, the same line given backwards, a bad field and a
// selection made on the graph.
TEST_F(GraphDepthGui, GenerationThroughTheDialog) {
  form->GraphAction(0);
  TGraphForm& g = windows->Graph();
  EXPECT_FALSE(GraphAction("DepthOnGraMi")->isEnabled()) << "no depth yet";
  GraphAction("GenDepMi")->trigger();
  TGenDepthDlg* d = &windows->Generator();
  ASSERT_TRUE(d->isVisible());
  EXPECT_FALSE(In<QLineEdit>(d, "Day1Ed")->isVisible()) << "time of day: no date fields";
  EXPECT_EQ(In<QLineEdit>(d, "Hour1Ed")->text(), Q("00"));
  EXPECT_EQ(In<QComboBox>(d, "StepCb")->currentText(), Q("0.25"));
  EXPECT_EQ(In<QLineEdit>(d, "Depth1Ed")->text(), Q("0"));
  EXPECT_EQ(In<QLineEdit>(d, "Depth2Ed")->text(), Q("1000"));

  // 0 m to 1000 m over 1000 s at one second: 1005 samples, the last four beyond.
  for (const char* f : {"Hour1Ed", "Minute1Ed", "Second1Ed", "Hour2Ed"}) Type(d, f, "0");
  // Minute 16 and second 40 make 960 + 40 = 1000 s, so the line rises one metre per second.
  Type(d, "Minute2Ed", "16");
  Type(d, "Second2Ed", "40");
  // Item 1 of the step list is one second, hence the period of 1000 ms; item 3, used later, gives
  // 30000 ms.
  In<QComboBox>(d, "StepCb")->setCurrentIndex(1);
  Click(d, "GenBtn");
  const TChanel* depth = Channel(14);
  ASSERT_NE(depth, nullptr);
  ASSERT_EQ(depth->series.Count(), 1);
  const TYTFragment& f = depth->series[0];
  EXPECT_EQ(f.Count(), 1005);
  EXPECT_EQ(f.period, 1000);
  // Sample 1000 falls exactly on the second point at 1000 m. The samples after it go on along the
  // same line, so number 1001 is already deeper.
  EXPECT_DOUBLE_EQ(f.ValueAt(1000), 1000);
  EXPECT_GT(f.ValueAt(1001), 1000);
  // A generated depth comes without speed and marks.
  EXPECT_EQ(Channel(13), nullptr);
  EXPECT_EQ(Channel(15), nullptr);
  ASSERT_NE(Showing(14), nullptr);
  EXPECT_TRUE(GraphAction("DepthOnGraMi")->isEnabled());

  // The points the other way round give the same line; step "30" a period of 30 s.
  Type(d, "Minute1Ed", "16");
  Type(d, "Second1Ed", "40");
  Type(d, "Depth1Ed", "1000");
  Type(d, "Minute2Ed", "0");
  Type(d, "Second2Ed", "0");
  Type(d, "Depth2Ed", "0");
  In<QComboBox>(d, "StepCb")->setCurrentIndex(3);
  Click(d, "GenBtn");
  ASSERT_NE(Channel(14), nullptr);
  EXPECT_EQ(Channel(14)->series[0].start, 0);
  EXPECT_EQ(Channel(14)->series[0].period, 30000);
  EXPECT_DOUBLE_EQ(Channel(14)->series[0].ValueAt(0), 0);
  // Whole division gives 1000 / 30 = 33, so 38 samples are expected.
  EXPECT_EQ(Channel(14)->series[0].Count(), 1000 / 30 + 5);

  // A field that is no number: the message, and no depth on the graph.
  s.notifier.Clear();
  // The bad field also removes the depth generated before it, both from the graph and from the
  // channel slot.
  Type(d, "Minute2Ed", "x");
  Click(d, "GenBtn");
  ASSERT_EQ(s.notifier.texts().size(), 1u);
  EXPECT_EQ(s.notifier.texts()[0], "В поле Точка2.минута неправильное число");
  EXPECT_EQ(s.notifier.messages()[0].request.caption, "Ошибка");
  EXPECT_EQ(Showing(14), nullptr);
  EXPECT_EQ(Channel(14), nullptr);

  // The generator follows the selection while it is open.
  TGTrackForm* t1 = g.Track(1);
  // The selection runs from 1:00:00 to 2:01:00, so the first hour field shows "01" and the second
  // minute field shows "01".
  t1->onEvent(*t1, kTrackSelect, 2 * 3600000 + 60000, 3600000);
  EXPECT_EQ(In<QLineEdit>(d, "Hour1Ed")->text(), Q("01"));
  EXPECT_EQ(In<QLineEdit>(d, "Minute2Ed")->text(), Q("01"));
}

// The step stays at 0.25 s, so twenty days would need 20 * 86400 * 4 = 6912000 samples. The
// generator answers with one message and makes no channel.
TEST_F(GraphDepthGui, TwentyDaysAtAQuarterSecondIsTooLarge) {
  // Replaces the time of day format set by the fixture, and has to come before the dialog opens so
  // that the day fields are visible.
  params.GraphData.timeFormat = GraphData::kDayAndTime;
  form->GraphAction(0);
  GraphAction("GenDepMi")->trigger();
  TGenDepthDlg* d = &windows->Generator();
  ASSERT_TRUE(In<QLineEdit>(d, "Day1Ed")->isVisible());
  const int day = In<QLineEdit>(d, "Day1Ed")->text().toInt();
  Type(d, "Day2Ed", QString::number(day + 20).toUtf8().constData());
  // The remaining fields are copied from the first point, which leaves the day as the only
  // difference set here.
  Type(d, "Month2Ed", In<QLineEdit>(d, "Month1Ed")->text().toUtf8().constData());
  Type(d, "Hour2Ed", In<QLineEdit>(d, "Hour1Ed")->text().toUtf8().constData());
  Type(d, "Minute2Ed", In<QLineEdit>(d, "Minute1Ed")->text().toUtf8().constData());
  Type(d, "Second2Ed", In<QLineEdit>(d, "Second1Ed")->text().toUtf8().constData());
  s.notifier.Clear();
  Click(d, "GenBtn");
  ASSERT_EQ(s.notifier.texts().size(), 1u);
  EXPECT_EQ(s.notifier.texts()[0], kGenerationTooLarge);
  EXPECT_EQ(s.notifier.messages()[0].request.caption, "Ошибка");
  EXPECT_EQ(Channel(14), nullptr);
}

TEST_F(GraphDepthGui, TheShiftMovesTheDepthChannelsByTheAmountAndUnit) {
  ImportSampleDepth();
  form->GraphAction(0);
  TGraphForm& g = windows->Graph();
  // The reference is the start of the first depth fragment, and the shifted positions are measured
  // from it.
  const int64_t reference = g.DepthReference();
  ASSERT_EQ(reference, Channel(14)->series[0].start);
  GraphAction("DepthOnGraMi")->trigger();
  TDepOnGraForm* d = &windows->ShiftDialog();
  ASSERT_TRUE(d->isVisible());
  EXPECT_EQ(In<QLineEdit>(d, "ShiftEd")->text(), Q("0"));

  Type(d, "ShiftEd", "5");
  // Item 1 is minutes, so 5 becomes 5 * 60000 = 300000 ms.
  In<QComboBox>(d, "UnitCb")->setCurrentIndex(1);  // "мин."
  Click(d, "ShiftBtn");
  EXPECT_EQ(g.DepthShift(), 300000);
  for (int number : {13, 14, 15}) {
    TGTrackForm* t = Showing(number);
    ASSERT_NE(t, nullptr) << number;
    // The start of the plotted series is turned back from plot time into record time before
    // comparing. Speed, depth and marks must all have moved by the same amount.
    EXPECT_EQ(t->Plot().FromPlotTime((*t->Plot().Plot().Series(number))[0].start), reference + 300000) << number;
  }
  EXPECT_EQ(Channel(14)->series[0].start, reference) << "the channel itself stays";

  // Text that is no number puts the field and the shift back to 0, which returns the plotted depth
  // to its reference.
  Type(d, "ShiftEd", "abc");
  Click(d, "ShiftBtn");
  EXPECT_EQ(In<QLineEdit>(d, "ShiftEd")->text(), Q("0"));
  EXPECT_EQ(g.DepthShift(), 0);
  TGTrackForm* t = Showing(14);
  EXPECT_EQ(t->Plot().FromPlotTime((*t->Plot().Plot().Series(14))[0].start), reference);

  // The dialog goes with the graph window.
  g.close();
  QApplication::processEvents();
  EXPECT_FALSE(d->isVisible());
}

// Two refusals come first, then a stretch that succeeds, then saving and a mismatch of time
// formats. Each refusal must leave the save item disabled.
TEST_F(GraphDepthGui, StretchRefusesBadFieldsAndTimesOutsideTheLogThenEnablesSaving) {
  ImportSampleDepth();
  form->GraphAction(0);
  TGraphForm& g = windows->Graph();
  EXPECT_FALSE(MainAction("FileSaveDepMi")->isEnabled());
  GraphAction("DepthStrechMi")->trigger();
  TStrechDepthDlg* d = &windows->StretchDialog();
  ASSERT_TRUE(d->isVisible());
  // `auto` makes a copy here, so the records from before the stretch stay available for the
  // comparison after it.
  const auto records = form->workstation().depthLog.records();

  // The whole record begins before the depth log: refused, nothing changes.
  s.notifier.Clear();
  Click(d, "StretchBtn");
  ASSERT_EQ(s.notifier.texts().size(), 1u);
  EXPECT_EQ(s.notifier.texts()[0], kStretchRefused);
  EXPECT_EQ(s.notifier.messages()[0].request.caption, "Ошибка");
  EXPECT_FALSE(MainAction("FileSaveDepMi")->isEnabled());

  s.notifier.Clear();
  // The hour field does not accept 24, and the message names the interval, the end and the unit of
  // the field.
  Type(d, "Hour1Ed", "24");
  Click(d, "StretchBtn");
  EXPECT_EQ(s.notifier.texts().at(0), "В поле Исходный интервал-От-час неправильное число");

  // Inside the log, from the second descent to the third: the source lands
  // one minute later.
  const int64_t from = 47 * 60000, to = 88 * 60000;
  TGTrackForm* t1 = g.Track(1);
  t1->onEvent(*t1, kTrackSelect, to, from);
  // Fills both the source and the target fields from the selection, 0:47 to 1:28. Typing 48 and 29
  // into the target minutes then moves each end by exactly one minute.
  d->Fill(g.Interval());
  EXPECT_EQ(In<QLineEdit>(d, "Minute1Ed")->text(), Q("47"));
  EXPECT_EQ(In<QLineEdit>(d, "Hour4Ed")->text(), Q("01"));
  Type(d, "Minute3Ed", "48");
  Type(d, "Minute4Ed", "29");
  // Finds the sample by whole division, so a time between two samples reads the earlier one. The
  // channel is fetched on each call because the stretch builds a new one.
  auto depthAt = [&](int64_t t) {
    const TYTFragment& f = Channel(14)->series[0];
    return f.ValueAt(static_cast<int32_t>((t - f.start) / f.period));
  };
  const double atSourceFrom = depthAt(from), atSourceTo = depthAt(to);
  // Guards the checks below: if the depth stood still during that minute, they would pass even
  // with nothing moved. A change of more than 10 is well above their tolerance of 0.5.
  ASSERT_GT(std::abs(depthAt(from + 60000) - atSourceFrom), 10) << "the tool moves there";
  s.notifier.Clear();
  Click(d, "StretchBtn");
  EXPECT_TRUE(s.notifier.texts().empty()) << s.notifier.texts().at(0);
  // The log itself has changed, not just the plotted channel: the time of its middle record
  // differs from the copy.
  EXPECT_NE(form->workstation().depthLog.records()[records.size() / 2].timeWord, records[records.size() / 2].timeWord);
  EXPECT_TRUE(MainAction("FileSaveDepMi")->isEnabled());
  ASSERT_NE(Showing(14), nullptr);
  ASSERT_NE(Showing(13), nullptr);
  EXPECT_EQ(g.DepthShift(), 0);
  // What the log read at the source instants it now reads a minute later.
  EXPECT_NEAR(depthAt(from + 60000), atSourceFrom, 0.5);
  EXPECT_NEAR(depthAt(to + 60000), atSourceTo, 0.5);

  // Saving writes the stretched log.
  s.dialogs.NextFile(dir.file("stretched.log"));
  MainAction("FileSaveDepMi")->trigger();
  TDepthLog again;
  // Reads the file back into a fresh log and compares the time of the last record with the one in
  // memory.
  ASSERT_TRUE(again.LoadFromFile(dir.file("stretched.log"), s.notifier));
  EXPECT_EQ(again.records().back().timeWord, form->workstation().depthLog.records().back().timeWord);

  // "<--  с графика" in another time format than the dialog shows: a warning, nothing changes.
  params.GraphData.timeFormat = GraphData::kDayAndTime;
  s.notifier.Clear();
  const QString before = In<QLineEdit>(d, "Hour3Ed")->text();
  Click(d, "FromGraphBtn");
  ASSERT_EQ(s.notifier.texts().size(), 1u);
  EXPECT_EQ(s.notifier.texts()[0], kSameTimeFormat);
  EXPECT_EQ(s.notifier.messages()[0].request.caption, "Внимание");
  EXPECT_EQ(In<QLineEdit>(d, "Hour3Ed")->text(), before);
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

// All windows are opened first, so each request for help has to be told apart by the window it
// comes from.
TEST_F(GraphDepthGui, EachWindowOpensItsOwnHelpPage) {
  ImportSampleDepth();
  form->GraphAction(0);
  GraphAction("GenDepMi")->trigger();
  GraphAction("DepthOnGraMi")->trigger();
  GraphAction("DepthStrechMi")->trigger();
  // Finds the visible help window and returns the file name of its page. Without such a window the
  // result is an empty string, so the comparison fails cleanly instead of using a null pointer.
  auto page = [] {
    QApplication::processEvents();
    QTextBrowser* b = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == "HelpWindow" && w->isVisible()) b = w->findChild<QTextBrowser*>("HelpBrowser");
    return b ? b->source().fileName() : QString();
  };
  GraphAction("GraphHelpMi")->trigger();
  EXPECT_EQ(page(), "2.html");
  // The key goes straight to the track window and does not depend on which window has the focus;
  // the track must open a page different from the graph window's.
  QTest::keyClick(windows->Graph().Track(1), Qt::Key_F1);
  EXPECT_EQ(page(), "5.html");
  Click(&windows->Generator(), "HelpBtn");
  EXPECT_EQ(page(), "820.html");
  // The shift dialog is asked through F1, where the other two depth dialogs are asked through
  // their help button.
  QTest::keyClick(&windows->ShiftDialog(), Qt::Key_F1);
  EXPECT_EQ(page(), "825.html");
  Click(&windows->StretchDialog(), "HelpBtn");
  EXPECT_EQ(page(), "830.html");
}

}  // namespace
}  // namespace qv
