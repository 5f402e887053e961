// The graph window's channel-to-track assignment and what a track does with
// its plot: the channels it holds, the channel look, the date-and-time mode
// and the automatic scale.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "graph/track_assignment.h"
#include "graph/track_plot.h"
#include "graph/vertical_renderer.h"
#include "common/filetime.h"

namespace qv {
namespace {

struct Channels {
  std::array<std::unique_ptr<TChanel>, kChannelCount> owned;
  std::array<const TChanel*, kChannelCount> view{};

  // A channel of that number at a position, with `samples` samples of 1000 ms from `start`.
  TChanel& Put(int pos, int number, int samples = 10, int64_t start = 0) {
    owned[pos] = std::make_unique<TChanel>();
    TChanel& ch = *owned[pos];
    ch.number = number;
    ch.caption = "C" + std::to_string(number);
    if (samples > 0) {
      std::vector<float> v(static_cast<size_t>(samples));
      for (int i = 0; i < samples; ++i) v[static_cast<size_t>(i)] = static_cast<float>(i * 3 + number);
      TYTFragment f;
      f.SetType(kSampleF32);
      f.SetSamples(v.data(), samples);
      f.start = start;
      f.period = 1000;
      ch.series.Add(f);
    }
    view[pos] = &ch;
    return ch;
  }
};

TEST(TrackAssignment, ThreeChannelsPerTrackInTurnUnlessOneIsPreferred) {
  CXQVLparams p;
  Channels c;
  for (int pos = 0; pos < 10; ++pos) c.Put(pos, pos);
  auto t = AssignTracks(c.view, p.PropChan);
  const int expected[10] = {1, 1, 1, 2, 2, 2, 3, 3, 3, 1};
  for (int pos = 0; pos < 10; ++pos) EXPECT_EQ(t[pos], expected[pos]) << pos;
  EXPECT_EQ(t[10], 0);
  EXPECT_EQ(HighestTrack(t), 3);

  // A preferred track is taken and the channel still counts in the turn; a
  // channel without a number is on no track and does not count.
  p.PropChan[1].track = 3;
  p.PropChan[4].track = 7;  // not a track: any
  c.owned[2]->number = -1;
  t = AssignTracks(c.view, p.PropChan);
  const int after[10] = {1, 3, 0, 1, 2, 2, 2, 3, 3, 3};
  for (int pos = 0; pos < 10; ++pos) EXPECT_EQ(t[pos], after[pos]) << pos;
}

TEST(TrackAssignment, TheCollarLocatorsMaximumAndMinimumShareATrack) {
  CXQVLparams p;
  Channels c;
  c.Put(0, 0);
  c.Put(23, 23);
  c.Put(24, 24);
  p.PropChan[23].track = 1;
  p.PropChan[24].track = 3;
  auto t = AssignTracks(c.view, p.PropChan);
  EXPECT_EQ(t[23], 3);
  EXPECT_EQ(t[24], 3);
  EXPECT_EQ(t[0], 1);
  // Only one of them: nothing to share.
  c.view[24] = nullptr;
  t = AssignTracks(c.view, p.PropChan);
  EXPECT_EQ(t[23], 1);
}

TEST(TrackAssignment, NoChannelsNoTracks) {
  CXQVLparams p;
  std::array<const TChanel*, kChannelCount> none{};
  EXPECT_EQ(HighestTrack(AssignTracks(none, p.PropChan)), 0);
}

TEST(TrackPlot, PutsChannelsByNumberWithTheirLook) {
  CXQVLparams p;
  p.GraphData.timeFormat = GraphData::kTimeOfDay;
  p.GraphData.grid = 5;
  p.PropChan[14].lineStyle = -5;   // "сплошная 0,5 мм"
  p.PropChan[14].axisOrigin = 100;
  p.PropChan[14].unitsPerDivision = 20;
  p.PropChan[2].lineStyle = 2;     // dotted
  p.PropChan[2].visible = 0;
  Channels c;
  const TChanel& depth = c.Put(0, 14);
  const TChanel& fast = c.Put(1, 2);
  const TChanel& empty = c.Put(2, 3, 0);
  TrackPlot track(false, 0);
  track.SetRange(0, 9000);
  track.PutChannels({&depth, &fast, &empty}, p);
  TGraphicU& plot = track.Plot();

  EXPECT_FALSE(track.Absolute());
  EXPECT_EQ(plot.TimeFormat(), PlotTimeFormat::Clock);
  EXPECT_EQ(plot.Begin(), 0);
  EXPECT_EQ(plot.End(), 9000);
  ASSERT_NE(plot.Series(14), nullptr);
  EXPECT_EQ(*plot.Name(14), "C14");
  EXPECT_FALSE(plot.StepDrawing(14));  // depth is a plain line
  EXPECT_TRUE(plot.StepDrawing(2));    // the others are staircases
  EXPECT_EQ(plot.PenStyle(14), 6);
  EXPECT_EQ(plot.PenWidth(14), 5);
  EXPECT_EQ(plot.PenStyle(2), 2);
  EXPECT_EQ(plot.PenWidth(2), 0);
  EXPECT_FLOAT_EQ(plot.DataMax(14), 5 * 20 + 100);
  EXPECT_FLOAT_EQ(plot.DataMin(14), 100);
  EXPECT_TRUE(plot.Show(14));
  EXPECT_FALSE(plot.Show(2));  // hidden on graphs by its parameters
  EXPECT_EQ(plot.Series(3), nullptr);  // no fragments, no series
  EXPECT_EQ(track.Channel(3), &empty);
  EXPECT_EQ(plot.CurveColour(14), static_cast<Colour>(p.PropChan[14].color));
}

TEST(TrackPlot, DateAndTimeFormatWorksInTicksAndBackLeavesTheTimes) {
  CXQVLparams p;
  const int64_t base = int64_t{13'000'000'000'000} * kFileTimeTicksPerMs / 1000;
  Channels c;
  const TChanel& ch = c.Put(0, 0, 10, 5000);
  TrackPlot track(false, base);
  track.SetRange(1000, 9000);
  track.PutChannels({&ch}, p);  // the default look shows day and time
  ASSERT_TRUE(track.Absolute());
  EXPECT_EQ(track.Plot().TimeFormat(), PlotTimeFormat::FileTime);
  EXPECT_EQ(track.Plot().Begin(), base + 1000 * kFileTimeTicksPerMs);
  EXPECT_EQ((*track.Plot().Series(0))[0].start, base + 5000 * kFileTimeTicksPerMs);
  EXPECT_EQ((*track.Plot().Series(0))[0].period, 1000 * kFileTimeTicksPerMs);
  EXPECT_EQ(ch.series[0].start, 5000);  // the channel itself is not touched

  p.GraphData.timeFormat = GraphData::kTimeOfDay;
  track.ApplySettings(p);
  EXPECT_FALSE(track.Absolute());
  EXPECT_EQ((*track.Plot().Series(0))[0].start, 5000);
  EXPECT_EQ((*track.Plot().Series(0))[0].period, 1000);
  EXPECT_EQ(track.Plot().Begin(), 1000);

  // A change of graph kind makes the other plot with the same channels.
  p.GraphData.kind = GraphData::kVertical;
  track.ApplySettings(p);
  EXPECT_TRUE(track.Vertical());
  EXPECT_NE(dynamic_cast<TVertGT*>(&track.Plot()), nullptr);
  ASSERT_NE(track.Plot().Series(0), nullptr);
}

TEST(TrackPlot, AutomaticScaleRounding) {
  struct Case {
    int grid;
    double unitsPerDivision;
    float max, min;
    float wantMax, wantMin;
  } cases[] = {
      {10, 10, 87, 23, 120, 20},     // the candidate above the data is kept
      {10, 10, 500, 23, 510, 20},    // up to the next ten above the data
      {5, 10, -5 + 8, -5, 40, -10},  // below zero: the ten under the data
      {5, 10, 0.5f, 0, 50, 0},       // the minimum 0 stays
      {10, 1, 25000, 12000, 26000, 12000},  // above 10 000: the next thousand
      {10, 1, -3, -50, -0, -60},     // all below zero
  };
  for (const Case& c : cases) {
    float mx = c.max, mn = c.min;
    TrackPlot::RoundAutoScale(c.grid, c.unitsPerDivision, mx, mn);
    EXPECT_FLOAT_EQ(mx, c.wantMax) << c.max << " " << c.min;
    EXPECT_FLOAT_EQ(mn, c.wantMin) << c.max << " " << c.min;
  }
}

TEST(TrackPlot, AutomaticScaleOfAHorizontalTrackFollowsTheVisibleData) {
  CXQVLparams p;
  p.GraphData.autoScale = 1;
  p.GraphData.grid = 10;
  p.GraphData.timeFormat = GraphData::kTimeOfDay;
  Channels c;
  const TChanel& ch = c.Put(0, 5, 40);  // values 5, 8, ... 122
  TrackPlot track(false, 0);
  track.SetRange(0, 10000);  // samples 0..9: 5 .. 32
  track.PutChannels({&ch}, p);
  track.AutoScale(p);
  EXPECT_FLOAT_EQ(track.Plot().DataMin(5), 0);
  EXPECT_FLOAT_EQ(track.Plot().DataMax(5), 100);
  // A vertical track keeps the configured bounds.
  p.GraphData.kind = GraphData::kVertical;
  TrackPlot vertical(true, 0);
  vertical.SetRange(0, 10000);
  vertical.PutChannels({&ch}, p);
  vertical.AutoScale(p);
  EXPECT_FLOAT_EQ(vertical.Plot().DataMax(5), 100);
  EXPECT_FLOAT_EQ(vertical.Plot().DataMin(5), 0);
}

}  // namespace
}  // namespace qv
