// The graph window's arithmetic without its windows: zooming, the tracks'
// scroll requests and scroll bar positions, and where the tracks go on the
// screen.
#include <gtest/gtest.h>

#include "graph/graph_view.h"

namespace qv {
namespace {

TEST(GraphViewZoom, OnlyAnIntervalInOrderZoomsAndTheWholeRecordComesBack) {
  GraphView v;
  v.Reset(0, 100000);
  EXPECT_FALSE(v.Zoomed());
  // A refused Select must leave the view as it was, here the whole record.
  EXPECT_FALSE(v.Select(5000, 5000));  // empty
  EXPECT_FALSE(v.Select(9000, 5000));  // reversed
  EXPECT_EQ(v.ViewBegin(), 0);
  EXPECT_EQ(v.ViewEnd(), 100000);

  ASSERT_TRUE(v.Select(20000, 30000));
  EXPECT_EQ(v.ViewBegin(), 20000);
  EXPECT_EQ(v.ViewEnd(), 30000);
  EXPECT_TRUE(v.Zoomed());
  // The bar tells where the view begins in the record: 20000 of 100000 is a fifth, so 2000 on the
  // default scale of 10000, and 100 + 1000 / 5 = 300 on a bar from 100 to 1100.
  EXPECT_EQ(v.BarPosition(), 2000);
  EXPECT_EQ(v.BarPosition(100, 1100), 300);

  v.ShowWholeRecord();
  EXPECT_EQ(v.ViewBegin(), 0);
  EXPECT_EQ(v.ViewEnd(), 100000);
  EXPECT_FALSE(v.Zoomed());
}

// A view that would pass an end of the record is pushed back with its span kept: 97500 + 10000
// lies past 101000, so the view begins at 91000. For kScrollStartOrEnd the sign of begin picks the
// end to go to. A span longer than the record is cut to the whole record.
TEST(GraphViewScroll, KeepsTheSpanInsideTheRecord) {
  struct Case {
    const char* what;
    int mode;
    int64_t span, begin;
    int position;
    int64_t wantBegin, wantEnd;
    int wantPosition;
  } cases[] = {
      {"a line up at the start", kScrollNewBegin, 10000, -1000, 0, 1000, 11000, 0},
      {"a page down near the end", kScrollNewBegin, 10000, 97500, 0, 91000, 101000, 9000},
      {"a new begin inside", kScrollNewBegin, 10000, 41000, 0, 41000, 51000, 4000},
      {"the thumb let go", kScrollPosition, 10000, 0, 5000, 51000, 61000, 5000},
      {"the thumb at the far end", kScrollPosition, 10000, 0, 10000, 91000, 101000, 9000},
      {"the top key", kScrollStartOrEnd, 10000, -1, 0, 1000, 11000, 0},
      {"the bottom key", kScrollStartOrEnd, 10000, 1, 0, 91000, 101000, 9000},
      {"a span longer than the record", kScrollNewBegin, 200000, 5000, 0, 1000, 101000, 0},
  };
  for (const Case& c : cases) {
    GraphView v;
    v.Reset(1000, 101000);
    const int pos = v.Scroll(c.mode, c.span, c.begin, c.position);
    EXPECT_EQ(v.ViewBegin(), c.wantBegin) << c.what;
    EXPECT_EQ(v.ViewEnd(), c.wantEnd) << c.what;
    // The answer is the corrected bar position: a thumb at 10000 comes back as 9000, because a
    // span of 10000 can begin no later than 91000.
    EXPECT_EQ(pos, c.wantPosition) << c.what;
  }
}

TEST(TrackPlacement, ANewGraphPutsItsTracksBelowItself) {
  const WindowRect wa{100, 30, 1600, 1000};
  // Horizontal: the full width, each (bottom - top)/n + 1 high, starting at
  // the last pixel of the one above; bottom = work area bottom - 2.
  auto h = PlaceTracks(false, wa, 1600, 80, 3);
  ASSERT_EQ(h.size(), 3u);
  // The 918 units between top and bottom give a step of 306, so the tracks start at 110, 416 and
  // 722. Each is 307 high and bottom() is its last row, so the third ends exactly on 1028.
  const int top = 30 + 80, bottom = 30 + 1000 - 2, step = (bottom - top) / 3;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(h[i], (WindowRect{100, top + i * step, 1600, step + 1})) << i;
  EXPECT_EQ(h[1].top, h[0].bottom());
  EXPECT_LE(h[2].bottom(), bottom);

  // Vertical: the full height, each width/n + 1 wide, side by side.
  auto v = PlaceTracks(true, wa, 1600, 80, 3);
  ASSERT_EQ(v.size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(v[i], (WindowRect{100 + i * 533, top, 534, bottom - top})) << i;
  EXPECT_EQ(v[1].left, v[0].right());

  EXPECT_TRUE(PlaceTracks(false, wa, 1600, 80, 0).empty());
}

TEST(TrackPlacement, TilingFillsTheRestOfTheWorkArea) {
  const WindowRect wa{0, 0, 1600, 1000};
  auto v = TileTracks(true, wa, 80, 2);
  ASSERT_EQ(v.size(), 2u);
  EXPECT_EQ(v[0], (WindowRect{0, 80, 800, 920}));
  EXPECT_EQ(v[1], (WindowRect{800, 80, 800, 920}));
  // Tiled tracks share no pixel, unlike those of PlaceTracks: the first covers columns 0 to 799
  // and the second starts at 800.
  EXPECT_EQ(v[1].left, v[0].right() + 1);

  auto h = TileTracks(false, wa, 80, 3);
  ASSERT_EQ(h.size(), 3u);
  // 920 / 3 is rounded down to 306, so the last track ends on row 997 and two rows stay free below
  // it.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(h[i], (WindowRect{0, 80 + i * 306, 1601, 306})) << i;
  EXPECT_EQ(h[2].top, h[1].bottom() + 1);
}

TEST(GraphWindowSize, TheSmallestWidth) {
  EXPECT_EQ(GraphMinimumWidth(1920), 350);
  EXPECT_EQ(GraphMinimumWidth(800), 320);
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

// The time texts keep their own leading space, which is why two spaces follow each preposition.
// Without values the caption gets no brackets at all.
TEST(GraphReadout, StatusLineAndTrackCaptions) {
  EXPECT_EQ(SelectingStatus(" 1:00", " 2:30"), "Выделение интервала времени от  1:00 до  2:30");
  EXPECT_EQ(CursorStatus("06/05--07:00:00"), "Время на графике: 06/05--07:00:00");
  EXPECT_EQ(TrackCaptionWithValues("Дорожка №2", "P,МПа = 1.500;  T,°C = 20.000"),
            "Дорожка №2 [ P,МПа = 1.500;  T,°C = 20.000 ] ");
  EXPECT_EQ(TrackCaptionWithValues("Дорожка №2", ""), "Дорожка №2");
}

}  // namespace
}  // namespace qv
