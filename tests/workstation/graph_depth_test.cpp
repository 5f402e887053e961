// The depth channels of the graph in the workstation's positions: built from
// the log, replaced by the generator.
#include <gtest/gtest.h>

#include "depth/depth_channels.h"
#include "support/scripted_services.h"
#include "workstation/graph_depth.h"
#include "workstation/workstation.h"

namespace qv {
namespace {

// Checks that a depth log becomes depth, speed and mark channels in the workstation's positions,
// and that the generator puts its own depth channel in their place. The tests fill the log
// relative to the graph start, build the channels, then read the positions back. The fixture's log
// has 200 records one second apart, the second flag set at records 0, 50, 100 and 150.
class GraphDepth : public ::testing::Test {
 protected:
  GraphDepth() : ws(params, s.services()) {}
  void Log(int64_t startMs) {
    std::vector<DepthFileRecord> records;
    for (int i = 0; i < 200; ++i) {  // 10 cm a second for 200 s
      DepthFileRecord r;
      r.depthWord = DepthFileRecord::MakeDepthWord(i * 10, i % 50 == 0);
      r.timeWord = i * 1000;
      records.push_back(r);
    }
    ws.depthLog.Assign(records, startMs, kDepthVersionCurrent);
  }
  CXQVLparams params;
  test::ScriptedServices s;
  Workstation ws;
};

TEST_F(GraphDepth, BuiltFromTheLogAtItsPlaceOnTheGraph) {
  int64_t offset = -1;
  EXPECT_FALSE(BuildGraphDepthChannels(ws, offset)) << "an empty log builds nothing";
  EXPECT_EQ(ws.channels[kPosDepth], nullptr);
  // With no depth channel the caller's own value, 77, comes back; once a channel exists, its start
  // time wins over the value passed in.
  EXPECT_EQ(DepthReferenceOf(ws.channels, 77), 77);

  const int64_t graphStart = GraphStartMs(ws);
  Log(graphStart + 60000);
  ASSERT_TRUE(BuildGraphDepthChannels(ws, offset));
  EXPECT_EQ(offset, 60000);
  ASSERT_NE(ws.channels[kPosDepth], nullptr);
  ASSERT_NE(ws.channels[kPosSpeed], nullptr);
  ASSERT_NE(ws.channels[kPosMagneticMarks], nullptr);
  EXPECT_EQ(ws.channels[kPosDepth]->number, 14);
  EXPECT_EQ(ws.channels[kPosDepth]->series[0].start, 60000);
  EXPECT_EQ(DepthReferenceOf(ws.channels, 0), 60000);
  EXPECT_TRUE(s.notifier.messages().empty());
}

TEST_F(GraphDepth, TheGeneratorReplacesDepthAndMarksAndLeavesNoSpeed) {
  Log(GraphStartMs(ws));
  int64_t offset = 0;
  ASSERT_TRUE(BuildGraphDepthChannels(ws, offset));

  GeneratorRequest rq;
  rq.dateFormat = false;
  // The "x" among the seconds makes this first request fail, so the deletion shows even when
  // nothing replaces the old channels.
  rq.point1 = {"", "", "0", "0", "x", "0"};
  rq.point2 = {"", "", "0", "0", "1000", "1000"};
  EXPECT_FALSE(GenerateGraphDepth(ws, rq, offset));
  EXPECT_EQ(ws.channels[kPosDepth], nullptr) << "deleted before the fields are read";
  EXPECT_EQ(ws.channels[kPosMagneticMarks], nullptr);
  ASSERT_EQ(s.notifier.texts().size(), 1u);
  EXPECT_EQ(s.notifier.texts()[0], "В поле Точка1.секунда неправильное число");

  rq.point1.second = "10";
  rq.step = "1";
  ASSERT_TRUE(GenerateGraphDepth(ws, rq, offset));
  EXPECT_EQ(offset, 10000);
  ASSERT_NE(ws.channels[kPosDepth], nullptr);
  EXPECT_EQ(ws.channels[kPosDepth]->series[0].start, 10000);
  EXPECT_EQ(ws.channels[kPosDepth]->series[0].period, 1000);
  // From second 10 to second 1000 at a step of 1 s there are 990 periods; the generated series
  // holds five samples more.
  EXPECT_EQ(ws.channels[kPosDepth]->series[0].Count(), 990 + 5);
  EXPECT_EQ(ws.channels[kPosSpeed], nullptr);
  EXPECT_EQ(ws.channels[kPosMagneticMarks], nullptr);
}

}  // namespace
}  // namespace qv
