// The link set-up and the instrument exchanges of the actions run through the
// pacer's Await: in the window on a worker thread while the window thread
// handles events. Here a pacer that does the same, against the simulated
// instrument in real time; the calling thread asks to stop as a key would.
// (Also run under ThreadSanitizer by scripts/test.)
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "instrument/memory_reader.h"
#include "sim/instrument_sim.h"
#include "sim/instrument_sim_link.h"
#include "support/instrument_rig.h"
#include "support/scripted_services.h"
#include "workstation/instrument_operations.h"

namespace qv::test {
namespace {

// Await runs the work on a thread of its own; the calling thread meanwhile
// runs `meanwhile` every 2 ms, as a window handles its events.
class ThreadedPacer : public RealPacer {
 public:
  void Await(const std::function<void()>& work) override {
    std::atomic<bool> done{false};
    std::thread worker([&] {
      work();
      done = true;
    });
    const auto started = std::chrono::steady_clock::now();
    while (!done) {
      if (meanwhile) meanwhile(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now() - started)
                                   .count());
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    worker.join();
    ++awaited;
  }
  std::function<void(int64_t elapsedMs)> meanwhile;
  int awaited = 0;
};

class LinkSetUpOffTheCallingThread : public ::testing::Test {
 protected:
  LinkSetUpOffTheCallingThread()
      : ops(ctx, data, Services{&notifier, &dialogs, &status, &pacer}, ui, readDialogs, &mailbox, nullptr,
            [this](LinkKind) { return std::make_unique<sim::InstrumentSimLink>(instrument, pacer); }) {}

  ScriptedNotifier notifier;
  ScriptedFileDialogs dialogs;
  RecordingStatusSink status;
  ThreadedPacer pacer;
  sim::InstrumentSim instrument{sim::SampleImage(5, 16)};
  InstrumentContext ctx;
  DataSet data;
  ScriptedInstrumentUi ui;
  ScriptedReadDialogs readDialogs;
  ReaderMailbox mailbox;
  InstrumentOperations ops;
};

TEST_F(LinkSetUpOffTheCallingThread, IdentifiesAndStartsMeasurements) {
  std::thread::id caller = std::this_thread::get_id();
  bool calledHere = false;
  pacer.meanwhile = [&](int64_t) { calledHere = calledHere || std::this_thread::get_id() == caller; };
  EXPECT_EQ(ops.InitLink(), InitLinkResult::Identified);
  EXPECT_TRUE(ctx.identified);
  EXPECT_NE(ctx.link, nullptr);
  EXPECT_EQ(data.CurrentModel, ModelThird);
  EXPECT_TRUE(calledHere);
  EXPECT_TRUE(ops.StartStopMeasurements(true));
  EXPECT_TRUE(instrument.Measuring());
  EXPECT_EQ(pacer.awaited, 2);
  EXPECT_EQ(status.last(1), "Запуск измерений.");
}

TEST_F(LinkSetUpOffTheCallingThread, AStopFromTheCallingThreadEndsASilentSetUp) {
  sim::Fault silence(sim::FaultKind::Silence);
  silence.times = -1;
  instrument.AddFault(silence);
  bool asked = false;
  int64_t askedAt = 0, endedAt = 0;
  pacer.meanwhile = [&](int64_t elapsed) {
    endedAt = elapsed;
    if (!asked && elapsed >= 300) {
      asked = true;
      askedAt = elapsed;
      EXPECT_TRUE(ctx.RequestCancel());
    }
  };
  EXPECT_EQ(ops.InitLink(), InitLinkResult::Cancelled);
  EXPECT_TRUE(asked);
  EXPECT_LT(endedAt - askedAt, 1200) << "ms from the stop to the end";
  EXPECT_FALSE(ctx.identified);
  EXPECT_EQ(ctx.link, nullptr);
  EXPECT_EQ(ctx.cancel.load(), nullptr);
  EXPECT_EQ(status.last(1), "Инициализация не выполнена");
  // A stop asked for after the set-up has ended reaches nothing.
  EXPECT_FALSE(ctx.RequestCancel());
}

}  // namespace
}  // namespace qv::test
