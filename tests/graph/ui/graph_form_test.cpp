// The graph window and its tracks offscreen, found by their object names:
// channels on tracks, placement, zoom and scroll, the cursor readout, the
// track submenus, the time format, the look dialog, and the hooks.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTest>
#include <cmath>

#include "common/filetime.h"
#include "graph/graph_fixtures.h"
#include "graph/ui/graph_form.h"
#include "graph/ui/track_form.h"
#include "support/scripted_services.h"
#include "support/ui/modal.h"

namespace qv {
namespace {

QString Q(const char* s) { return QString::fromUtf8(s); }

// Milliseconds, the unit of the view and of the record's full range. kBase is in ticks, so the two
// combine only through kFileTimeTicksPerMs.
constexpr int64_t kHour = 3600000;
// 2024-05-06 07:00 on the local clock, in ticks.
const int64_t kBase = [] {
  // A fixed moment, so that the readout of an absolute-time track can be compared with a literal
  // day and hour.
  CivilTime t;
  t.year = 2024;
  t.month = 5;
  t.day = 6;
  t.hour = 7;
  return ToFileTimeMs(t) * kFileTimeTicksPerMs;
}();

// Each test fills owned with Put, opens the windows with Show, then drives them by actions, mouse
// and keys. The form receives raw channel pointers while the fixture keeps ownership, so a channel
// may be replaced only after the windows showing it are closed.
class GraphFormGui : public ::testing::Test {
 protected:
  // The form works on this same params object: tests change it between here and Show and see the
  // effect, and the kind switch writes its choice back into it. The fixed work area makes window
  // positions comparable with computed rectangles.
  void SetUp() override {
    params.GraphData.kind = GraphData::kHorizontal;
    params.GraphData.timeFormat = GraphData::kTimeOfDay;
    params.BankDir = dir.path().string();
    g = std::make_unique<TGraphForm>(params);
    g->SetServices(s.services());
    g->SetWorkArea(QRect(0, 0, 1200, 900));
  }
  void TearDown() override {
    // The form goes while the channels, params and services it refers to still exist. The event
    // round then lets deferred deletions finish before the next test.
    g.reset();
    QApplication::processEvents();
  }

  // A channel of that number at a position: one sample a second over the
  // first hour, a slow ramp.
  TChanel& Put(int pos, int number, int64_t start = 0, int samples = 3600) {
    // Sample i holds number + i * 0.01, so channel 0 reads 18.00 half an hour in (sample 1800).
    // Zero samples give a channel without data. Putting a channel at an occupied position destroys
    // the one that was there.
    std::vector<float> v(static_cast<size_t>(samples));
    for (int i = 0; i < samples; ++i) v[static_cast<size_t>(i)] = static_cast<float>(number + i * 0.01);
    owned[static_cast<size_t>(pos)] = test::MakeChannel(number, start, v);
    return *owned[static_cast<size_t>(pos)];
  }
  // Hands over all positions, null where nothing was put, and opens the windows last, once
  // channels, range, base time and title are known. The end is in milliseconds; 0 makes a record
  // of no length.
  void Show(int64_t end = kHour) {
    std::array<TChanel*, kChannelCount> ch{};
    for (int i = 0; i < kChannelCount; ++i) ch[static_cast<size_t>(i)] = owned[static_cast<size_t>(i)].get();
    g->SetChannels(ch);
    g->SetFullRange(0, end);
    g->SetBaseTime(kBase);
    g->SetTitle("run.b3d");
    g->SetDepthReference(0);
    g->ShowGraph();
    Redraw();
    QTest::qWait(300);  // past the click that would activate a window
  }
  void Redraw() {
    // Draws now instead of waiting for a pending redraw, so tests can read ranges and redraw
    // counts straight away. Track numbers start at 1, and a closed track answers null.
    for (int n = 1; n <= 3; ++n)
      if (TGTrackForm* t = g->Track(n)) t->RedrawNow();
    QApplication::processEvents();
  }
  QAction* A(const char* name) {
    // A wrong name is reported here with the name itself, which a crash in the caller would not
    // show.
    QAction* a = g->findChild<QAction*>(name);
    EXPECT_NE(a, nullptr) << name;
    return a;
  }
  std::vector<int> Held(int n) {
    // Channel numbers in the order the plot keeps them. The track must be open, since the pointer
    // is used unchecked.
    std::vector<int> out;
    for (const TChanel* ch : g->Track(n)->Plot().Held()) out.push_back(ch->number);
    return out;
  }
  // A point of the plot at a fraction of its time axis, on its middle line.
  QPoint At(TGTrackForm* t, double fraction) {
    // Time runs downwards on a vertical track and to the right on a horizontal one. The fraction
    // is cut to a whole pixel, so times read back from such a point are only approximate.
    const QRect r = t->PlotRect();
    return t->Vertical() ? QPoint(r.center().x(), r.top() + static_cast<int>(r.height() * fraction))
                         : QPoint(r.left() + static_cast<int>(r.width() * fraction), r.center().y());
  }
  void Drag(TGTrackForm* t, double from, double to) {
    // The move to the midpoint comes before the final one, so the track sees a real drag and not a
    // jump. A from greater than to drags backwards. Redraw at the end carries out the zoom's
    // drawing.
    QTest::mousePress(t, Qt::LeftButton, Qt::NoModifier, At(t, from));
    QTest::mouseMove(t, At(t, (from + to) / 2));
    QTest::mouseMove(t, At(t, to));
    QTest::mouseRelease(t, Qt::LeftButton, Qt::NoModifier, At(t, to));
    Redraw();
  }
  void Key(TGTrackForm* t, Qt::Key key) {
    // The key goes to the track's scroll bar, not to the track, so the view has to be zoomed for
    // the bar to be on screen.
    t->activateWindow();
    QTest::keyClick(t->ScrollBar(), key);
    Redraw();
  }

  test::TempDir dir;
  CXQVLparams params;
  test::ScriptedServices s;
  std::array<std::unique_ptr<TChanel>, kChannelCount> owned;
  // Declared last and so destroyed first, before the channels and params it points to.
  std::unique_ptr<TGraphForm> g;
};

// Seven channels split as 3, 3 and 1. Both orientations run on the same form, which also shows
// that a closed graph can be opened again with new channels.
TEST_F(GraphFormGui, ChannelsGoThreeToATrackAndTheTracksFillTheAreaBelow) {
  for (bool vertical : {false, true}) {
    SCOPED_TRACE(vertical ? "vertical" : "horizontal");
    // Set before Show, because the tracks take their orientation when they are opened.
    params.GraphData.kind = vertical ? GraphData::kVertical : GraphData::kHorizontal;
    for (int pos = 0; pos < 7; ++pos) Put(pos, pos);
    Show();
    EXPECT_EQ(g->windowTitle(), Q("run.b3d - График"));
    EXPECT_TRUE(A(vertical ? "VertMi" : "HorMi")->isChecked());
    ASSERT_EQ(g->OpenTrackCount(), 3);
    EXPECT_EQ(Held(1), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(Held(2), (std::vector<int>{3, 4, 5}));
    EXPECT_EQ(Held(3), (std::vector<int>{6}));
    EXPECT_FALSE(A("DepthOnGraMi")->isEnabled()) << "no depth channel";

    // The graph window across the work area's top, the tracks below it.
    EXPECT_EQ(g->frameGeometry().topLeft(), QPoint(0, 0));
    EXPECT_EQ(g->frameGeometry().width(), 1200);
    // The expected places are computed from the real height of the graph window, which depends on
    // the platform's frame and fonts.
    const auto rects = PlaceTracks(vertical, g->WorkArea(), 1200, g->frameGeometry().height(), 3);
    for (int n = 1; n <= 3; ++n) {
      const QRect f = g->Track(n)->frameGeometry();
      const WindowRect& r = rects[static_cast<size_t>(n - 1)];
      EXPECT_EQ(f, QRect(r.left, r.top, r.width, r.height)) << n;
      EXPECT_EQ(g->Track(n)->objectName(), QString("GTrack%1").arg(n));
      EXPECT_EQ(g->Track(n)->windowTitle(), Q("Дорожка №%1").arg(n));
      EXPECT_EQ(g->Track(n)->Vertical(), vertical);
    }
    // Closing and letting events run removes the tracks before the next round replaces the
    // channels they were showing.
    g->close();
    QApplication::processEvents();
    EXPECT_EQ(g->OpenTrackCount(), 0);
    for (auto& ch : owned) {
      if (ch) {
        // Bit n of tag stands for track n, so 0 means that no track shows the channel.
        EXPECT_EQ(ch->tag, 0) << "closing forgets every track mask";
      }
    }
  }
}

// Positions 23 and 24 are set to different tracks, 1 and 3, yet both end up on track 3.
TEST_F(GraphFormGui, TheCollarLocatorsExtremesShareATrackAndDepthEnablesTheShift) {
  Put(0, 0);
  Put(14, 14);
  Put(23, 23);
  Put(24, 24);
  params.PropChan[23].track = 1;
  params.PropChan[24].track = 3;
  Show();
  EXPECT_EQ(Held(3), (std::vector<int>{23, 24}));
  EXPECT_TRUE(A("DepthOnGraMi")->isEnabled());
}

TEST_F(GraphFormGui, ZoomByDraggingInEitherDirectionTheWholeRecordOnTheRightButton) {
  for (int pos = 0; pos < 4; ++pos) Put(pos, pos);
  Show();
  TGTrackForm* t1 = g->Track(1);
  TGTrackForm* t2 = g->Track(2);
  // Taken after Show has drawn, so that only drawings caused by the drag are counted.
  const int before1 = t1->RedrawCount(), before2 = t2->RedrawCount();

  Drag(t1, 0.25, 0.5);
  const int64_t b = g->View().ViewBegin(), e = g->View().ViewEnd();
  // The tolerance is 36 seconds, a hundredth of the hour, because the drag starts and ends on
  // whole pixels.
  EXPECT_NEAR(static_cast<double>(b), 0.25 * kHour, 0.01 * kHour);
  EXPECT_NEAR(static_cast<double>(e), 0.5 * kHour, 0.01 * kHour);
  EXPECT_EQ(t2->Plot().RangeBegin(), b) << "every track shows the view";
  EXPECT_EQ(t1->RedrawCount(), before1 + 1) << "one drawing per zoom";
  EXPECT_EQ(t2->RedrawCount(), before2 + 1);
  for (TGTrackForm* t : {t1, t2}) {
    EXPECT_TRUE(t->ScrollBar()->isVisible());
    // Each track has a scroll bar of its own, and all of them must agree with the one shared view.
    EXPECT_EQ(t->ScrollBar()->value(), g->View().BarPosition());
  }

  QTest::mouseClick(t1, Qt::RightButton, Qt::NoModifier, At(t1, 0.5));
  Redraw();
  EXPECT_FALSE(g->View().Zoomed());
  EXPECT_FALSE(t1->ScrollBar()->isVisible());

  // The same interval selected from right to left (from the same picture:
  // the value axes of a zoomed plot may take a little more room).
  Drag(t1, 0.25, 0.5);
  const int64_t b2 = g->View().ViewBegin(), e2 = g->View().ViewEnd();
  QTest::mouseClick(t1, Qt::RightButton, Qt::NoModifier, At(t1, 0.5));
  Redraw();
  Drag(t1, 0.5, 0.25);
  // Exact equality holds here because both drags use the same two pixels, only in the opposite
  // order.
  EXPECT_EQ(g->View().ViewBegin(), b2);
  EXPECT_EQ(g->View().ViewEnd(), e2);

  // A click without moving: no zoom, the readout is cleared.
  QTest::mouseClick(t1, Qt::LeftButton, Qt::NoModifier, At(t1, 0.3));
  Redraw();
  EXPECT_EQ(g->View().ViewBegin(), b2);
  EXPECT_TRUE(g->statusBar()->currentMessage().isEmpty());

  // A drag that leaves the plot ends at the last position inside it.
  QTest::mouseClick(t1, Qt::RightButton, Qt::NoModifier, At(t1, 0.5));
  Redraw();
  QTest::mousePress(t1, Qt::LeftButton, Qt::NoModifier, At(t1, 0.5));
  QTest::mouseMove(t1, At(t1, 0.9));
  // The last column of the window lies outside the plot rectangle. The selection must keep the end
  // it had at 0.9 and not stretch to the edge.
  QTest::mouseMove(t1, QPoint(t1->width() - 1, At(t1, 0.9).y()));  // beside the plot
  QTest::mouseRelease(t1, Qt::LeftButton, Qt::NoModifier, QPoint(t1->width() - 1, At(t1, 0.9).y()));
  Redraw();
  EXPECT_NEAR(static_cast<double>(g->View().ViewEnd()), 0.9 * kHour, 0.01 * kHour);
}

TEST_F(GraphFormGui, TheCursorShowsTimeAndValuesAndMovesInEveryTrackWithoutRedrawing) {
  for (int pos = 0; pos < 4; ++pos) Put(pos, pos);
  params.PropChan[0].decimals = 2;
  Show();
  TGTrackForm* t1 = g->Track(1);
  TGTrackForm* t2 = g->Track(2);
  // Compared again after the mouse moves: an unchanged count proves that the cursor did not cause
  // a redraw of the curves.
  const int drawn = t1->RedrawCount();
  // The last point is 0.52 of the hour, about sample 1872, so channel 0 reads about 18.72. The
  // title is compared only up to "18." because the pixel decides the decimals.
  for (double f : {0.5, 0.51, 0.52}) QTest::mouseMove(t1, At(t1, f));
  QApplication::processEvents();
  const QString status = g->statusBar()->currentMessage();
  ASSERT_TRUE(status.startsWith(Q("Время на графике: "))) << status.toStdString();
  EXPECT_TRUE(status.contains(":")) << "the time as hours, minutes and seconds";
  EXPECT_TRUE(t1->windowTitle().startsWith(Q("Дорожка №1 [ K0 = 18."))) << t1->windowTitle().toStdString();
  EXPECT_TRUE(t1->windowTitle().contains(Q(";  K1 = ")));
  EXPECT_TRUE(t2->windowTitle().startsWith(Q("Дорожка №2 [ K3 = ")));
  EXPECT_GE(t2->ShownStart(), 0) << "the cursor mirrored in the other track";
  // A start without an end is a plain cursor; an end would mean that a selection is being dragged.
  EXPECT_EQ(t2->ShownEnd(), -1);
  EXPECT_EQ(t1->RedrawCount(), drawn) << "the cursor is drawn over the picture";

  // Leaving the plot takes the cursor away and clears the readout.
  QTest::mouseMove(t1, QPoint(2, 2));
  QApplication::processEvents();
  EXPECT_EQ(t1->ShownStart(), -1);
  EXPECT_TRUE(g->statusBar()->currentMessage().isEmpty());
  EXPECT_EQ(t1->windowTitle(), Q("Дорожка №1"));
}

TEST_F(GraphFormGui, ScrollBarKeysMoveTheViewInsideTheRecord) {
  for (int pos = 0; pos < 2; ++pos) Put(pos, pos);
  Show();
  TGTrackForm* t1 = g->Track(1);
  // Raising the event directly sets the view to the exact millisecond, which a mouse drag could
  // not, so the comparisons below can be exact. The later end is passed first; either order is
  // accepted.
  t1->onEvent(*t1, kTrackSelect, kHour / 4, 0);  // the first quarter
  Redraw();
  ASSERT_TRUE(t1->ScrollBar()->isVisible());
  const int64_t span = kHour / 4;

  Key(t1, Qt::Key_Up);  // a line back at the start stays at the start
  EXPECT_EQ(g->View().ViewBegin(), 0);
  EXPECT_EQ(g->View().ViewEnd(), span);
  Key(t1, Qt::Key_Down);
  // The span is 900000 ms, so one line moves the view by 90000 ms, a minute and a half.
  EXPECT_EQ(g->View().ViewBegin(), span / 10);
  EXPECT_EQ(g->View().ViewEnd() - g->View().ViewBegin(), span);
  Key(t1, Qt::Key_End);
  EXPECT_EQ(g->View().ViewEnd(), kHour);
  EXPECT_EQ(t1->ScrollBar()->value(), g->View().BarPosition());
  Key(t1, Qt::Key_PageDown);  // near the end: stops there
  EXPECT_EQ(g->View().ViewEnd(), kHour);
  // The view stops at the record's end with its length kept: 3600000 - 900000 = 2700000, not a
  // shortened page.
  EXPECT_EQ(g->View().ViewBegin(), kHour - span);
  Key(t1, Qt::Key_Home);
  EXPECT_EQ(g->View().ViewBegin(), 0);
  EXPECT_EQ(t1->ScrollBar()->value(), 0);
}

TEST_F(GraphFormGui, AFixedTimeScaleShowsTenDivisionsAndScrollsByWholeMinutes) {
  // The step is in milliseconds. Ten divisions of 60000 make the 600000 ms expected below,
  // although the record is an hour long.
  params.GraphData.timeStep = 60000;  // a minute per division
  params.GraphData.grid = 10;
  for (int pos = 0; pos < 2; ++pos) Put(pos, pos);
  Show();
  QTest::qWait(50);  // the zoom the scale asks for
  Redraw();
  EXPECT_EQ(g->View().ViewBegin(), 0);
  EXPECT_EQ(g->View().ViewEnd(), 10 * 60000);
  TGTrackForm* t1 = g->Track(1);
  ASSERT_TRUE(t1->ScrollBar()->isVisible());
  Key(t1, Qt::Key_Down);  // a tenth of the span is one minute
  EXPECT_EQ(g->View().ViewBegin(), 60000);
  Key(t1, Qt::Key_PageDown);  // three quarters: 7.5 minutes, down to whole minutes
  // From minute 1, a step of 7.5 minutes reaches 8.5, which is cut to 8. Cutting the step to 7
  // first would give the same 8.
  EXPECT_EQ(g->View().ViewBegin(), 8 * 60000);
  Key(t1, Qt::Key_End);
  EXPECT_EQ(g->View().ViewEnd(), kHour);
  Key(t1, Qt::Key_Home);
  EXPECT_EQ(g->View().ViewBegin(), 0);
}

TEST_F(GraphFormGui, ChannelItemsMoveAChannelBetweenTracks) {
  for (int pos = 0; pos < 4; ++pos) Put(pos, pos);
  Show();
  QMenu* track2 = g->findChild<QMenu*>("Track2Mi");
  ASSERT_NE(track2, nullptr);
  QAction* item = g->findChild<QAction*>("Track2MiCh0");
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->text(), Q("Канал 0"));
  EXPECT_FALSE(item->isChecked());
  EXPECT_TRUE(A("Track1MiCh0")->isChecked());

  // Triggering an item only switches the channel on its own track. The channel is on both tracks
  // until its item of track 1 is triggered as well, so a move takes two steps.
  item->trigger();
  // The added channel takes its place by position, before channel 3, not at the end.
  EXPECT_EQ(Held(2), (std::vector<int>{0, 3}));
  EXPECT_TRUE(item->isChecked());
  A("Track1MiCh0")->trigger();
  EXPECT_EQ(Held(1), (std::vector<int>{1, 2}));
  EXPECT_EQ(owned[0]->tag, 1 << 2) << "only the bit of track 2";
  EXPECT_FALSE(A("Track1MiCh0")->isChecked());
}

TEST_F(GraphFormGui, ATrackClosedByItsBoxComesBackFromTheMenuWithTheChannelsNoOtherTrackShows) {
  for (int pos = 0; pos < 6; ++pos) Put(pos, pos);
  Show();
  // Puts channel 0 on two tracks, so that closing track 2 leaves it shown elsewhere while 3, 4 and
  // 5 lose their only track.
  A("Track2MiCh0")->trigger();  // channel 0 on tracks 1 and 2
  g->Track(2)->close();
  // The closed track and its menu items go away in the event loop, so the checks have to wait for
  // it.
  QApplication::processEvents();
  EXPECT_EQ(g->Track(2), nullptr);
  EXPECT_FALSE(A("T2OnMi")->isChecked());
  EXPECT_EQ(g->findChild<QAction*>("Track2MiCh3"), nullptr) << "the track's channel items go with it";
  EXPECT_EQ(owned[3]->tag, 0);

  A("T2OnMi")->trigger();
  QApplication::processEvents();
  ASSERT_NE(g->Track(2), nullptr);
  EXPECT_TRUE(A("T2OnMi")->isChecked());
  EXPECT_EQ(Held(2), (std::vector<int>{3, 4, 5})) << "channel 0 is still on track 1";
  EXPECT_NE(g->findChild<QAction*>("Track2MiCh3"), nullptr);
  // The tracks are arranged again: two tracks one below the other.
  const auto rects = TileTracks(false, g->WorkArea(), g->frameGeometry().height(), 2);
  EXPECT_EQ(g->Track(2)->frameGeometry(), QRect(rects[1].left, rects[1].top, rects[1].width, rects[1].height));

  // Switched off from the menu.
  A("T2OnMi")->trigger();
  QApplication::processEvents();
  EXPECT_EQ(g->Track(2), nullptr);
}

TEST_F(GraphFormGui, AbsoluteTimeTracksReportInTicksAndTheViewStaysInMilliseconds) {
  // Set before Show, so that the track is opened with its time axis in ticks.
  params.GraphData.timeFormat = GraphData::kDayAndTime;
  Put(0, 0);
  Show();
  TGTrackForm* t1 = g->Track(1);
  ASSERT_TRUE(t1->Absolute());
  QTest::mouseMove(t1, At(t1, 0.5));
  QApplication::processEvents();
  // Half an hour after 07:00 on the sixth of May. The prefix stops after the hour, because the
  // exact minute depends on the pixel.
  EXPECT_TRUE(g->statusBar()->currentMessage().startsWith(Q("Время на графике: 06/05--07:"))) <<
      g->statusBar()->currentMessage().toStdString();
  Drag(t1, 0.25, 0.5);
  EXPECT_NEAR(static_cast<double>(g->View().ViewBegin()), 0.25 * kHour, 0.01 * kHour);
  // The plot counts in ticks from kBase while the view stays in milliseconds from the record's
  // start, so the expected value needs both the scale and the offset.
  EXPECT_EQ(t1->Plot().Plot().Begin(), kBase + g->View().ViewBegin() * kFileTimeTicksPerMs);

  // Back to time of day through the look dialog: the series keep their times.
  test::OnNextModal([](QWidget* w) {
    w->findChild<QComboBox*>("TimeFmtCb")->setCurrentIndex(0);
    w->findChild<QPushButton*>("OKBtn")->click();
  });
  // The answer was registered above because this call returns only after the dialog has closed.
  g->LookDialog(false);
  EXPECT_FALSE(t1->Absolute());
  EXPECT_EQ((*t1->Plot().Plot().Series(0))[0].start, 0);
  // After the switch the plot's axis must be in the view's own milliseconds again, with no base
  // time left in it.
  EXPECT_EQ(t1->Plot().Plot().Begin(), g->View().ViewBegin());
}

TEST_F(GraphFormGui, TheLookDialogAppliesToOpenTracksAndTheKindSwitchRearranges) {
  // Channels at positions 0 and 3 share track 1: tracks fill up by the channels present, not by
  // position divided by three.
  Put(0, 0);
  Put(3, 3);
  Show();
  test::OnNextModal([](QWidget* w) {
    w->findChild<QComboBox*>("GridCountCb")->setCurrentIndex(1);  // "5"
    w->findChild<QPushButton*>("OKBtn")->click();
  });
  g->LookDialog(false);
  EXPECT_EQ(g->Track(1)->Plot().Plot().GridMode(), 5);

  A("VertMi")->trigger();
  Redraw();
  EXPECT_EQ(params.GraphData.kind, GraphData::kVertical);
  EXPECT_TRUE(g->Track(1)->Vertical());
  // One track is open, so the expected tiling is for a count of 1.
  const auto rects = TileTracks(true, g->WorkArea(), g->frameGeometry().height(), 1);
  EXPECT_EQ(g->Track(1)->frameGeometry(), QRect(rects[0].left, rects[0].top, rects[0].width, rects[0].height));
  EXPECT_EQ(Held(1), (std::vector<int>{0, 3}));
}

TEST_F(GraphFormGui, AGraphWithoutChannelsOrWithoutSamplesShowsEmptyTracks) {
  // Without channels one empty track still opens, and it has to take a mouse move and a right
  // click.
  Show();
  EXPECT_EQ(g->OpenTrackCount(), 1);
  EXPECT_TRUE(g->Track(1)->Plot().Held().empty());
  QTest::mouseMove(g->Track(1), QPoint(50, 50));
  QTest::mouseClick(g->Track(1), Qt::RightButton);
  g->close();

  Put(0, 0, 0, 0);  // channels without fragments
  Put(1, 1, 0, 0);
  // A record of no length, so there is no time span for a pixel to map to. The drag below must
  // leave the view at 0.
  Show(0);
  EXPECT_EQ(g->OpenTrackCount(), 1);
  EXPECT_NE(g->findChild<QAction*>("Track1MiCh1"), nullptr);
  TGTrackForm* t1 = g->Track(1);
  QTest::mousePress(t1, Qt::LeftButton, Qt::NoModifier, QPoint(60, 60));
  QTest::mouseMove(t1, QPoint(90, 60));
  QTest::mouseRelease(t1, Qt::LeftButton, Qt::NoModifier, QPoint(90, 60));
  EXPECT_EQ(g->View().ViewEnd(), 0);
}

TEST_F(GraphFormGui, MinimisingHidesTheTracksAndRestoringShowsThem) {
  Put(0, 0);
  Show();
  g->setWindowState(Qt::WindowMinimized);
  // The window state may change after the call returns, so both checks poll for up to two seconds.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !g->Track(1)->isVisible(); }, 2000));
  g->setWindowState(Qt::WindowNoState);
  EXPECT_TRUE(QTest::qWaitFor([&] { return g->Track(1)->isVisible(); }, 2000));
}

TEST_F(GraphFormGui, LasExportTakesWhatTheTracksShow) {
  Put(0, 0);
  Put(1, 1);
  Show();
  A("Track1MiCh1")->trigger();  // channel 1 off
  GraphLasRequest got;
  int calls = 0;
  // Keeps a copy of the request, because the argument belongs to the caller and is gone after the
  // trigger.
  g->exportLas = [&](const GraphLasRequest& r) {
    got = r;
    ++calls;
  };
  g->SetDepthShift(5000);
  // The answer is queued before the action, which asks for the file name while it runs.
  s.dialogs.NextFile(dir.file("x.las"));
  A("ExportLasMi")->trigger();
  ASSERT_EQ(calls, 1);
  // The missing depth brings a message but does not stop the export: calls is already 1.
  ASSERT_EQ(s.notifier.messages().size(), 1u);
  EXPECT_EQ(s.notifier.messages()[0].request.caption, "Внимание");
  // rfind with position 0 matches only at the beginning, so this checks how the text starts and
  // leaves the rest open.
  EXPECT_EQ(s.notifier.texts()[0].rfind("На графике нет никакой информации о глубине!\n", 0), 0u);
  ASSERT_EQ(s.dialogs.requests.size(), 1u);
  const FileDialogRequest& rq = s.dialogs.requests[0];
  EXPECT_EQ(rq.title, "Введите имя LAS файла для экспорта");
  EXPECT_EQ(rq.filter, "LAS-файлы|*.las|Все файлы|*.*");
  EXPECT_EQ(rq.defaultExt, "las");
  EXPECT_EQ(rq.initialDir, params.BankDir);
  EXPECT_TRUE(rq.options & kOverwritePrompt);
  EXPECT_EQ(got.channels[0], owned[0].get());
  EXPECT_EQ(got.channels[1], nullptr) << "shown in no track";
  EXPECT_EQ(got.viewEnd, kHour);
  // The request carries milliseconds, whereas the form was given ticks.
  EXPECT_EQ(got.baseTimeMs, kBase / kFileTimeTicksPerMs);
  EXPECT_EQ(got.depthShift, 5000);
  EXPECT_FALSE(got.absoluteTime);

  s.dialogs.NextCancel();
  A("ExportLasMi")->trigger();
  EXPECT_EQ(calls, 1) << "a cancelled file name exports nothing";
}

TEST_F(GraphFormGui, PrintingHidesTheTracksAndGivesThemTheirViewBack) {
  for (int pos = 0; pos < 4; ++pos) Put(pos, pos);
  Show();
  // Zooms to the second quarter, again with the ends in reverse order, so that a lost view would
  // be noticed afterwards.
  g->Track(1)->onEvent(*g->Track(1), kTrackSelect, kHour / 2, kHour / 4);
  bool hidden = false;
  GraphPrintRequest got;
  g->print = [&](const GraphPrintRequest& r) {
    got = r;
    // Recorded inside the hook, since the tracks are visible again by the time the trigger
    // returns.
    hidden = !g->Track(1)->isVisible() && !g->Track(2)->isVisible();
    // The hook receives the live plots and not copies, so this range would stay on screen unless
    // the form put its own back.
    r.tracks[0]->SetRange(0, 1000);  // a page of the layout
  };
  A("DoPrintMi")->trigger();
  EXPECT_TRUE(hidden);
  EXPECT_EQ(got.title, "run.b3d");
  EXPECT_EQ(got.fullEnd, kHour);
  EXPECT_EQ(got.tracks[0], &g->Track(1)->Plot());
  EXPECT_EQ(got.tracks[2], nullptr);
  EXPECT_TRUE(g->Track(1)->isVisible());
  EXPECT_EQ(g->Track(1)->Plot().RangeBegin(), kHour / 4);
  EXPECT_EQ(g->Track(1)->Plot().RangeEnd(), kHour / 2);
}

TEST_F(GraphFormGui, AChannelItemOfNoTrackOnlyBeeps) {
  for (int pos = 0; pos < 4; ++pos) Put(pos, pos);
  Show();
  QAction* item = A("Track1MiCh3");
  // No events run between closing and triggering. The item pointer is still valid although its
  // track is gone; after an event round it would dangle.
  g->Track(1)->close();  // the item goes later
  item->trigger();
  ASSERT_EQ(s.notifier.beeps().size(), 1u);
  EXPECT_EQ(s.notifier.beeps()[0], BeepKind::Exclamation);
  EXPECT_EQ(owned[3]->tag, 1 << 2) << "still on track 2 only";
}

}  // namespace
}  // namespace qv
