// A data set let go while its splitting or its calculation still runs: both
// hand window events on as they go, and one of those events may discard the
// data set or start a state reading whose thread writes the data set's
// records. The run keeps what it reads; its result is dropped when the data
// set it started from has gone.
#include <gtest/gtest.h>

#include <thread>

#include "instrument/memory_reader.h"
#include "sim/instrument_sim.h"
#include "sim/instrument_sim_link.h"
#include "sim/synth.h"
#include "support/instrument_rig.h"
#include "support/scripted_services.h"
#include "workstation/instrument_operations.h"
#include "workstation/workstation.h"

namespace qv::test {
namespace {

class DataSetSharing : public ::testing::Test {
 protected:
  void SetUp() override {
    params.RezDir = dir.path().string();
    params.BankDir = dir.path().string();
    ws = std::make_unique<Workstation>(params, s.services());
    ops = std::make_unique<InstrumentOperations>(ctx, ws->data, s.services(), ui, dialogs, &mailbox, nullptr,
                                                 [this](LinkKind) {
                                                   return std::make_unique<sim::InstrumentSimLink>(instrument,
                                                                                                   s.pacer);
                                                 });
  }
  void TearDown() override {
    s.pacer.onPump = nullptr;
    ops.reset();
  }

  std::string Synthesize(InstrumentModel model, const char* name) {
    const std::string path = dir.file(name);
    sim::SynthesizeRun(sim::StandardRun(model, 3), model, path, dir.path().string());
    return path;
  }
  // Runs `act` once, at the first window-thread pump from now on.
  void AtFirstPump(std::function<void()> act) {
    const std::thread::id window = std::this_thread::get_id();
    auto once = std::make_shared<bool>(false);
    s.pacer.onPump = [=] {
      if (*once || std::this_thread::get_id() != window) return;
      *once = true;
      act();
    };
  }
  bool AnySlot() const {
    for (const auto& slot : ws->raw.slots)
      if (slot) return true;
    return false;
  }

  TempDir dir;
  CXQVLparams params;
  ScriptedServices s;
  sim::InstrumentSim instrument{sim::SampleImage(5, 64)};
  InstrumentContext ctx;
  ScriptedInstrumentUi ui;
  ScriptedReadDialogs dialogs;
  ReaderMailbox mailbox;
  std::unique_ptr<Workstation> ws;
  std::unique_ptr<InstrumentOperations> ops;
};

TEST_F(DataSetSharing, ReleasedDuringTheSplittingOfEachModel) {
  const struct {
    InstrumentModel model;
    const char* name;
  } cases[] = {{ModelFirst, "run.bin"}, {ModelSecond, "run.qvb"},
               {ModelThird, "run.b3d"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Synthesize(c.model, c.name);
    // Undisturbed, the file splits into channels.
    ASSERT_TRUE(ws->OpenDataFile(path));
    ASSERT_TRUE(AnySlot());

    AtFirstPump([this] { ws->ClearDataSet(); });
    EXPECT_FALSE(ws->OpenDataFile(path));
    EXPECT_EQ(ws->data.MemImage, nullptr);
    EXPECT_FALSE(AnySlot()) << "channels of a data set that has gone";
    EXPECT_FALSE(ws->HasProcessableData());
  }
}

TEST_F(DataSetSharing, AStateReadingStartedDuringTheSplitting) {
  const std::string path = Synthesize(ModelThird, "run.b3d");
  // The reading discards the data set and its thread fills the data set's
  // records while the splitting goes on reading its own.
  AtFirstPump([this] { ops->ReadStateAction(); });
  EXPECT_FALSE(ws->OpenDataFile(path));
  ASSERT_NE(ops->stateReader(), nullptr);
  EXPECT_EQ(FinishOneReader(*ops, mailbox, 60000), 0);
  const sim::InstrumentImage held = instrument.Image();
  EXPECT_TRUE(std::equal(held.chars.begin(), held.chars.begin() + 16, ws->data.CharBuf.begin()));
  EXPECT_FALSE(AnySlot());
  EXPECT_EQ(ws->data.MemImage, nullptr);
}

TEST_F(DataSetSharing, ReleasedDuringTheCalculation) {
  const std::string path = Synthesize(ModelThird, "run.b3d");
  ASSERT_TRUE(ws->OpenDataFile(path));
  ASSERT_TRUE(ws->Calculate()) << (s.notifier.texts().empty() ? "" : s.notifier.texts().back());
  ASSERT_NE(ws->channels[0], nullptr);

  ASSERT_TRUE(ws->OpenDataFile(path));
  AtFirstPump([this] { ws->ClearDataSet(); });
  EXPECT_FALSE(ws->Calculate());
  for (const auto& c : ws->channels) EXPECT_EQ(c, nullptr);
  EXPECT_TRUE(s.notifier.texts().empty());

  // A state reading started mid-run: its thread writes the records the run started from.
  ASSERT_TRUE(ws->OpenDataFile(path));
  AtFirstPump([this] { ops->ReadStateAction(); });
  EXPECT_FALSE(ws->Calculate());
  EXPECT_EQ(FinishOneReader(*ops, mailbox, 60000), 0);
  for (const auto& c : ws->channels) EXPECT_EQ(c, nullptr);
}

}  // namespace
}  // namespace qv::test
