// A track's plot as the track windows change it: channels switched on and off
// (also while the plot counts in absolute ticks), the depth channels moved by
// the depth shift, and the values under the mouse.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "common/filetime.h"
#include "graph/graph_fixtures.h"
#include "graph/track_plot.h"

namespace qv {
namespace {

// 13e12 ms is 1.3e17 ticks of 100 ns, well inside int64_t, so adding a few seconds of ticks to it
// cannot overflow.
constexpr int64_t kBase = int64_t{13'000'000'000'000} * kFileTimeTicksPerMs;  // ticks

// start and period are in milliseconds. The caption, "C" plus the number, is what ValueList prints
// in front of each value.
std::unique_ptr<TChanel> Channel(int number, int64_t start, std::vector<float> values, int64_t period = 1000) {
  auto ch = test::MakeChannel(number, start, values, period);
  ch->caption = "C" + std::to_string(number);
  return ch;
}

// Reads the plot's copy of the series, not the channel's own. The slot must be present in the
// plot, because Series gives null for an absent one.
int64_t FirstStart(const TrackPlot& t, int slot) { return (*t.Plot().Series(slot))[0].start; }

TEST(TrackPlotChannels, AChannelSwitchedOnInAbsoluteTimeLandsBesideTheOthers) {
  CXQVLparams p;
  p.GraphData.timeFormat = GraphData::kDayAndTime;
  auto a = Channel(0, 5000, {1, 2, 3});
  auto b = Channel(3, 7000, {4, 5});
  TrackPlot track(false, kBase);
  track.SetRange(0, 10000);
  track.PutChannels({a.get()}, p);
  ASSERT_TRUE(track.Absolute());

  track.ToggleChannel(*b, true, p);
  ASSERT_NE(track.Plot().Series(3), nullptr);
  // The late channel has to be converted like those already there: 7000 ms becomes kBase plus
  // 70,000,000 ticks. Left in milliseconds it would lie far before the visible range.
  EXPECT_EQ(FirstStart(track, 3), kBase + 7000 * kFileTimeTicksPerMs);
  // The period is converted along with the start; otherwise the samples would bunch up at the
  // first one.
  EXPECT_EQ((*track.Plot().Series(3))[0].period, 1000 * kFileTimeTicksPerMs);
  EXPECT_EQ(FirstStart(track, 0), kBase + 5000 * kFileTimeTicksPerMs);
  EXPECT_TRUE(track.Shows(3));
  EXPECT_EQ(track.Channel(3), b.get());

  // An empty track that is not yet absolute becomes so with its first channel.
  TrackPlot empty(false, kBase);
  empty.SetRange(0, 10000);
  empty.PutChannels({}, p, false);
  ASSERT_FALSE(empty.Absolute());
  empty.ToggleChannel(*b, true, p);
  EXPECT_TRUE(empty.Absolute());
  EXPECT_EQ(FirstStart(empty, 3), kBase + 7000 * kFileTimeTicksPerMs);
  // The range set earlier in milliseconds is converted too, so its beginning, 0, is now kBase.
  EXPECT_EQ(empty.Plot().Begin(), kBase);

  track.ToggleChannel(*b, false, p);
  EXPECT_EQ(track.Plot().Series(3), nullptr);
  EXPECT_FALSE(track.Shows(3));
  EXPECT_EQ(track.Channel(3), nullptr);
  track.ToggleChannel(*b, false, p);  // not in the track: nothing
  EXPECT_NE(track.Plot().Series(0), nullptr);
}

TEST(TrackPlotChannels, TheDepthShiftOutlivesEveryNewCopyOfTheSeries) {
  CXQVLparams p;
  p.GraphData.timeFormat = GraphData::kTimeOfDay;
  auto depth = Channel(14, 1000, {10, 20, 30}, 250);
  auto speed = Channel(13, 1000, {0, 5}, 1000);
  auto pressure = Channel(0, 0, {1, 2, 3});
  TrackPlot track(false, kBase);
  track.SetRange(0, 10000);
  track.PutChannels({depth.get(), speed.get(), pressure.get()}, p);

  EXPECT_TRUE(track.SetDepthStart(301000));
  // The value is the new start, not an offset: both series began at 1000 and now begin at 301000.
  EXPECT_EQ(FirstStart(track, 14), 301000);
  EXPECT_EQ(FirstStart(track, 13), 301000);
  EXPECT_EQ(FirstStart(track, 0), 0);  // only 13, 14, 15 move
  EXPECT_EQ(depth->series[0].start, 1000);  // the channel keeps its own times

  p.GraphData.timeFormat = GraphData::kDayAndTime;
  // New settings rebuild the series from the unshifted channels, so the track has to apply the
  // shift again, here in ticks.
  track.ApplySettings(p);
  EXPECT_EQ(FirstStart(track, 14), kBase + 301000 * kFileTimeTicksPerMs);
  p.GraphData.kind = GraphData::kVertical;
  p.GraphData.timeFormat = GraphData::kTimeOfDay;
  track.ApplySettings(p);
  EXPECT_EQ(FirstStart(track, 14), 301000);
  // Switching off drops the shifted copy, so the shift must be kept by the track and not by the
  // series.
  track.ToggleChannel(*depth, false, p);
  track.ToggleChannel(*depth, true, p);
  EXPECT_EQ(FirstStart(track, 14), 301000);

  track.SetDepthStart(std::nullopt);
  EXPECT_EQ(FirstStart(track, 14), 1000);
  TrackPlot none(false, kBase);
  none.PutChannels({pressure.get()}, p);
  EXPECT_FALSE(none.SetDepthStart(5000)) << "no depth channel to move";
}

TEST(TrackPlotChannels, TheValuesUnderTheMouseWithEachChannelsDigits) {
  CXQVLparams p;
  p.GraphData.timeFormat = GraphData::kDayAndTime;
  p.PropChan[0].decimals = 3;
  p.PropChan[14].decimals = 1;
  auto pressure = Channel(0, 0, {1.5f, 2.25f, 3});
  auto depth = Channel(14, 1000, {10, 20.26f});
  TrackPlot track(false, kBase);
  track.SetRange(0, 3000);
  track.PutChannels({pressure.get(), depth.get()}, p);
  // A sample holds until the next one: 1500 lies in the pressure sample from 1000 to 2000, giving
  // 2.250 and not the interpolated 2.625.
  EXPECT_EQ(track.ValueList(1500, p), "C0 = 2.250;  C14 = 10.0");
  EXPECT_EQ(track.ValueList(2000, p), "C0 = 3.000;  C14 = 20.3");
  // Depth starts at 1000, so at 500 it is left out of the list.
  EXPECT_EQ(track.ValueList(500, p), "C0 = 1.500");
  EXPECT_EQ(track.ValueList(10000, p), "");
  EXPECT_EQ(track.FromPlotTime(track.ToPlotTime(1234)), 1234);
}

}  // namespace
}  // namespace qv
