#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "export/export_fixtures.h"
#include "export/row_blocks.h"
#include "export/sequential_values.h"
#include "graph/horizontal_renderer.h"

namespace qv {
namespace {

TEST(SequentialValues, SameAnswersAsValueAt) {
  std::mt19937 rng(7);
  for (int trial = 0; trial < 200; ++trial) {
    // Fragments with gaps, overlaps, equal starts, other sample types and
    // empty ones, in any order (the engine sorts them).
    std::vector<test::FragmentSpec> shapes;
    int nf = 1 + static_cast<int>(rng() % 6);
    for (int f = 0; f < nf; ++f) {
      int64_t start = static_cast<int64_t>(rng() % 5000) - 1000;
      int64_t period = 1 + static_cast<int64_t>(rng() % 700);
      size_t n = rng() % 40;
      shapes.push_back({start, period, test::Samples(n, [&](size_t i) { return f * 1000.0 + i; })});
    }
    auto ch = test::MakeChannel(0, "c", shapes);
    if (trial % 5 == 0 && ch->series.Count() > 0) {
      // One fragment of 16-bit samples.
      TYTFragment g;
      g.SetType(kSampleI16);
      g.start = 200;
      g.period = 50;
      int16_t v[3] = {-5, 6, 7};
      g.SetSamples(v, 3);
      ch->series.Add(g);
    }
    THorizGT engine;
    engine.Reset(2);
    engine.SetSeries(0, ch->series);
    SequentialValues seq(engine, 0);
    int64_t t = -1500;
    while (t < 40000) {
      float a = 0, b = 0;
      bool fa = engine.ValueAt(0, t, a);
      bool fb = seq.At(t, b);
      ASSERT_EQ(fa, fb) << "trial " << trial << " t " << t;
      if (fa) {
        ASSERT_EQ(a, b) << "trial " << trial << " t " << t;
      }
      t += static_cast<int64_t>(rng() % 300);  // steps of 0 included
    }
    // Going back is answered too.
    float a = 0, b = 0;
    ASSERT_EQ(engine.ValueAt(0, 100, a), seq.At(100, b));
    ASSERT_EQ(a, b);
  }
  // An empty slot, or a plot that is not ready, finds nothing.
  THorizGT empty;
  empty.Reset(1);
  float v;
  EXPECT_FALSE(SequentialValues(empty, 0).At(0, v));
  EXPECT_FALSE(SequentialValues(empty, 5).At(0, v));
}

TEST(RowBlocks, OrderProgressStopAndFailure) {
  for (int threads : {1, 4}) {
    std::vector<int64_t> order;
    std::atomic<int64_t> rowsSeen{0};
    RowBlockJob job;
    job.rows = 10007;
    job.blockRows = 100;
    job.threads = threads;
    job.maxAhead = 3;
    job.produce = [&](int64_t, int64_t first, int64_t last) { rowsSeen += last - first; };
    job.consume = [&](int64_t b) { order.push_back(b); };
    int64_t lastDone = 0;
    job.progress = [&](int64_t done) {
      EXPECT_GE(done, lastDone);
      lastDone = done;
      return true;
    };
    ASSERT_TRUE(RunRowBlocks(job));
    EXPECT_EQ(rowsSeen.load(), 10007);
    ASSERT_EQ(order.size(), 101u);
    for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(order[i], static_cast<int64_t>(i));
    EXPECT_EQ(lastDone, 10007);

    // A stop: the consumed blocks are a prefix. Blocks of 2 ms make the
    // threaded job last beyond its first report (after 20 ms).
    order.clear();
    int calls = 0;
    job.produce = [&](int64_t, int64_t, int64_t) { std::this_thread::sleep_for(std::chrono::milliseconds(2)); };
    job.progress = [&](int64_t) { return ++calls < (threads == 1 ? 3 : 1); };
    EXPECT_FALSE(RunRowBlocks(job));
    for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(order[i], static_cast<int64_t>(i));
    EXPECT_LT(order.size(), 101u);

    // A failure in a block is thrown again.
    job.progress = {};
    job.produce = [&](int64_t b, int64_t, int64_t) {
      if (b == 50) throw std::runtime_error("block 50");
    };
    EXPECT_THROW(RunRowBlocks(job), std::runtime_error);
  }
}

}  // namespace
}  // namespace qv
