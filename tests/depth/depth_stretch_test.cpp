#include <gtest/gtest.h>

#include "depth/depth_fixtures.h"
#include "depth/depth_log.h"
#include "support/scripted_services.h"

namespace qv {
namespace {

const int64_t kL0 = ToFileTimeMs(test::Civil(2023, 5, 17, 10, 0, 0));

TDepthLog LogOf(const std::vector<int32_t>& words, int version = 24) {
  std::vector<DepthFileRecord> recs;
  for (size_t i = 0; i < words.size(); ++i) recs.push_back(test::MakeRecord({static_cast<int32_t>(i * 10), words[i]}));
  TDepthLog log;
  log.Assign(std::move(recs), kL0, version);
  return log;
}

std::vector<int32_t> Words(const TDepthLog& log) {
  std::vector<int32_t> w;
  for (const auto& r : log.records()) w.push_back(r.timeWord);
  return w;
}

TEST(DepthStretch, MapsSourceIntervalOntoRequired) {
  struct Case {
    const char* what;
    std::vector<int32_t> words;
    int64_t s1, s2, n1, n2;  // offsets from the log start
    std::vector<int32_t> expected;
  } cases[] = {
      // Before the interval scaled by 3000/2000, inside by 2 (r = -1000), after moved by 5000.
      {"general", {0, 1000, 2000, 4000, 6000, 8000}, 2000, 6000, 3000, 11000, {0, 1500, 3000, 7000, 11000, 13000}},
      // a = 0: nothing lies left of the interval except records before the
      // log start, which move with the required start.
      {"source starts at the log start", {-500, 0, 1000, 2000}, 0, 1000, 500, 2500, {0, 500, 2500, 3500}},
      // S2 = S1: the instant is moved to N1, the rest by N2 - S2.
      {"source of one instant", {0, 500, 1000, 2000}, 1000, 1000, 2000, 3000, {0, 1000, 2000, 4000}},
      // 500 ms before the log start counts as the start.
      {"start 500 ms early", {0, 1000, 2000}, -500, 1000, 0, 2000, {0, 2000, 3000}},
      // 500 ms past the end counts as the end (1997 ms: the words of version
      // 24 are 0.99865 ms each, so the last word lies just past it).
      {"end 500 ms late", {0, 1000, 2000}, 0, 2500, 0, 4000, {0, 2003, 4003}},
  };
  for (const auto& c : cases) {
    TDepthLog log = LogOf(c.words);
    ASSERT_TRUE(log.Stretch(kL0 + c.s1, kL0 + c.s2, kL0 + c.n1, kL0 + c.n2)) << c.what;
    EXPECT_EQ(Words(log), c.expected) << c.what;
    EXPECT_EQ(log.start(), kL0) << c.what;
    EXPECT_EQ(log.end(), kL0 + DepthTimeToMs(c.expected.back(), 24)) << c.what;
  }
}

TEST(DepthStretch, RefusalsLeaveTheLogUnchanged) {
  const std::vector<int32_t> words = {0, 1000, 2000, 3000};
  const int64_t l1 = kL0 + DepthTimeToMs(3000, 24);
  struct Case {
    const char* what;
    int64_t s1, s2, n1, n2;
  } cases[] = {
      {"source 1500 ms before the start", kL0 - 1500, l1, kL0, l1},
      {"source end 1000 ms past the end", kL0, l1 + 1000, kL0, l1},
      {"required start before the log", kL0, l1, kL0 - 1, l1},
      {"reversed required interval", kL0, l1, kL0 + 2000, kL0 + 1000},
      {"words beyond 32 bits", kL0, l1, kL0, l1 + 3'000'000'000LL},
  };
  for (const auto& c : cases) {
    TDepthLog log = LogOf(words);
    EXPECT_FALSE(log.Stretch(c.s1, c.s2, c.n1, c.n2)) << c.what;
    EXPECT_EQ(Words(log), words) << c.what;
    EXPECT_EQ(log.version(), 24);
  }
  TDepthLog empty;
  EXPECT_FALSE(empty.Stretch(0, 0, 0, 0));
}

TEST(DepthStretch, OldVersionBecomesMillisecondsAndSavesAs24) {
  test::TempDir dir;
  TDepthLog log = LogOf({0, 10, 20}, 20);  // ticks: 0, 549, 1098 ms
  const int64_t l1 = log.end();
  ASSERT_EQ(l1, kL0 + 1098);
  ASSERT_TRUE(log.Stretch(kL0, l1, kL0, l1));
  EXPECT_EQ(Words(log), (std::vector<int32_t>{0, 549, 1098}));
  EXPECT_EQ(log.version(), 24);
  std::string path = dir.file("s.log");
  ASSERT_TRUE(log.SaveToFile(path));
  auto bytes = test::ReadFileBytes(path);
  EXPECT_EQ(GetI16(&bytes[60]), 2);
  EXPECT_EQ(GetI16(&bytes[62]), 4);
}

}  // namespace
}  // namespace qv
