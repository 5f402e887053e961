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

#include "depth/ui/depth_dialogs.h"
#include "graph/ui/graph_form.h"
#include "graph/ui/track_form.h"
#include "support/scripted_services.h"
#include "support/ui/screenshot.h"
#include "workstation/ui/graph_windows.h"
#include "workstation/ui/logo_app_form.h"

namespace qv {
namespace {

QString Q(const char* s) { return QString::fromUtf8(s); }
std::string Sample(const std::string& name) { return std::string(QUORVEL_BINARY_DIR) + "/samples/" + name; }

class GraphSampleGui : public ::testing::Test {
 protected:
  void SetUp() override {
    params.AutoReadState = false;
    params.RezDir = Sample("Cdata");
    params.BankDir = dir.path().string();
    params.TempFile = dir.file("pribdata.tmp");
    params.GraphData.kind = GraphData::kHorizontal;
    form = std::make_unique<TLogoAppForm>(params);
    form->SetServices(&s.notifier, &s.dialogs);
    windows = std::make_unique<WorkstationWindows>(*form, params);
    windows->Graph().SetWorkArea(QRect(0, 0, 1600, 1000));
    form->show();
    ASSERT_TRUE(form->OpenDataFileNamed(Sample("run-b3.b3d")));
    s.notifier.Clear();
  }
  void TearDown() override {
    windows.reset();
    form.reset();
  }
  QAction* MainAction(const char* name) { return form->findChild<QAction*>(name); }
  QAction* GraphAction(const char* name) { return windows->Graph().findChild<QAction*>(name); }
  void ImportSampleDepth() {
    s.dialogs.NextFile(Sample("run-b3.0.log"));
    MainAction("ImportGlubMi")->trigger();
  }
  std::vector<QWidget*> GraphWindows() {
    TGraphForm& g = windows->Graph();
    return {&g, g.Track(1), g.Track(2), g.Track(3)};
  }
  void RedrawTracks() {
    for (int n = 1; n <= 3; ++n)
      if (TGTrackForm* t = windows->Graph().Track(n)) t->RedrawNow();
    QApplication::processEvents();
  }

  test::TempDir dir;
  CXQVLparams params;
  test::ScriptedServices s;
  std::unique_ptr<TLogoAppForm> form;
  std::unique_ptr<WorkstationWindows> windows;
};

TEST_F(GraphSampleGui, BundledRunWithDepthOnThreeTracksThenLasFromTheMenu) {
  ImportSampleDepth();
  ASSERT_EQ(s.notifier.messages().size(), 1u);
  EXPECT_EQ(s.notifier.messages()[0].request.caption, "Информация");
  EXPECT_NE(s.notifier.messages()[0].request.text.find("Импорт глубин выполнен успешно."), std::string::npos);

  form->GraphAction(0);
  TGraphForm& g = windows->Graph();
  ASSERT_TRUE(g.isVisible());
  EXPECT_EQ(g.OpenTrackCount(), 3);
  EXPECT_TRUE(GraphAction("DepthOnGraMi")->isEnabled());
  EXPECT_TRUE(GraphAction("DepthStrechMi")->isEnabled());
  // Depth, marks and speed are on the graph with the instrument's channels.
  bool depthShown = false;
  for (int n = 1; n <= 3; ++n) depthShown = depthShown || g.Track(n)->Plot().Shows(14);
  EXPECT_TRUE(depthShown);
  RedrawTracks();
  EXPECT_TRUE(test::SaveScreenshot(GraphWindows(), "graph-horizontal.png"));

  // The LAS item ends in the box that the export is not available yet when no export is bound.
  s.notifier.Clear();
  GraphAction("ExportLasMi")->trigger();
  ASSERT_EQ(s.notifier.messages().size(), 1u);

  // The export hook gets the shown channels, the view and the depth reference.
  GraphLasRequest got;
  g.exportLas = [&](const GraphLasRequest& r) { got = r; };
  s.dialogs.NextFile(dir.file("run.las"));
  GraphAction("ExportLasMi")->trigger();
  EXPECT_EQ(got.fileName, dir.file("run.las"));
  EXPECT_NE(got.channels[14], nullptr);
  EXPECT_EQ(got.viewBegin, g.View().FullBegin());
  EXPECT_EQ(got.viewEnd, g.View().FullEnd());
  EXPECT_EQ(got.depthReference, got.channels[14]->series[0].start);
}

TEST_F(GraphSampleGui, VerticalZoomedWithBandAndCursorReadout) {
  ImportSampleDepth();
  form->GraphAction(1);
  TGraphForm& g = windows->Graph();
  ASSERT_EQ(g.OpenTrackCount(), 3);
  EXPECT_TRUE(GraphAction("VertMi")->isChecked());
  RedrawTracks();
  EXPECT_TRUE(test::SaveScreenshot(GraphWindows(), "graph-vertical.png"));

  g.SetKind(false);
  RedrawTracks();
  // Zoom into an hour in the middle, then a band and the cursor from track 1.
  TGTrackForm* t1 = g.Track(1);
  const int64_t hour = 3600000;
  ASSERT_TRUE(g.View().FullEnd() > 3 * hour);
  t1->onEvent(*t1, kTrackSelect, t1->Plot().ToPlotTime(2 * hour), t1->Plot().ToPlotTime(hour));
  RedrawTracks();
  EXPECT_TRUE(t1->ScrollBar()->isVisible());
  const QRect plot = t1->PlotRect();
  ASSERT_FALSE(plot.isEmpty());
  QTest::qWait(300);  // past the activation click
  const int y = plot.center().y();
  QTest::mousePress(t1, Qt::LeftButton, Qt::NoModifier, QPoint(plot.left() + plot.width() / 4, y));
  QTest::mouseMove(t1, QPoint(plot.left() + plot.width() / 2, y));
  QApplication::processEvents();
  EXPECT_NE(g.statusBar()->currentMessage().indexOf(Q("Выделение интервала времени от ")), -1);
  EXPECT_GE(g.Track(2)->ShownEnd(), 0) << "the band is mirrored";
  EXPECT_TRUE(test::SaveScreenshot(GraphWindows(), "graph-zoomed-band.png"));
  QTest::mouseRelease(t1, Qt::RightButton, Qt::NoModifier, QPoint(plot.left() + plot.width() / 2, y));
  QTest::mouseRelease(t1, Qt::LeftButton, Qt::NoModifier, QPoint(plot.left() + plot.width() / 2, y));
  RedrawTracks();
  QTest::mouseMove(t1, QPoint(plot.left() + plot.width() * 2 / 3, y));
  QApplication::processEvents();
  EXPECT_NE(g.statusBar()->currentMessage().indexOf(Q("Время на графике: ")), -1);
  EXPECT_NE(t1->windowTitle().indexOf(Q(" = ")), -1) << t1->windowTitle().toStdString() << " / "
                                                      << g.statusBar()->currentMessage().toStdString();
  EXPECT_TRUE(test::SaveScreenshot(GraphWindows(), "graph-zoomed-cursor.png"));
}

TEST_F(GraphSampleGui, DepthDialogs) {
  ImportSampleDepth();
  form->GraphAction(0);
  TGraphForm& g = windows->Graph();
  GraphAction("GenDepMi")->trigger();
  GraphAction("DepthOnGraMi")->trigger();
  GraphAction("DepthStrechMi")->trigger();
  QApplication::processEvents();
  for (QWidget* d : std::vector<QWidget*>{&windows->Generator(), &windows->ShiftDialog(), &windows->StretchDialog()}) {
    ASSERT_TRUE(d->isVisible()) << d->objectName().toStdString();
    EXPECT_TRUE(d->grab().save(test::ScreenshotPath("dialog-" + d->objectName().toStdString() + ".png")));
  }
  (void)g;
}

}  // namespace
}  // namespace qv
