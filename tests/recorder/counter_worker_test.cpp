/*
 * Drives CounterWorker through its commands, reads and writes, with a scripted link in place of a
 * port. Most tests post a command or push reads, step the worker on the test's own thread, then
 * look at CounterShared, the notifier's sounds and what the link noted. The last test lets the
 * worker run on its own thread against a simulated counter. Short frames are accepted or ignored
 * according to what came earlier in the same read, so how a test cuts its bytes matters as much as
 * the bytes themselves.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "recorder/counter_worker.h"
#include "recorder_rig.h"

namespace qv {
namespace {

using test::ScriptedLink;

// A worker over one scripted link, stepped by the test.
struct WorkerRig {
  // These members stand before the worker, which is built on shared, the notifier and a lambda
  // that uses the others. Members are destroyed in reverse order, so the worker goes first.
  CounterShared shared;
  test::ScriptedNotifier notifier;
  // Borrowed: the factory hands the owning pointer to the worker and keeps this one for scripting
  // the newest link.
  ScriptedLink* link = nullptr;
  std::function<void(ScriptedLink&)> prepare;
  int made = 0;
  CounterWorker worker{shared, &notifier, [this](LinkKind kind) {
                         auto l = std::make_unique<ScriptedLink>();
                         l->kind = kind;
                         // Runs before the worker gets the link, so a scripted failure already
                         // applies to the first open or configure.
                         if (prepare) prepare(*l);
                         link = l.get();
                         ++made;
                         return l;
                       }};

  void Open(LinkKind kind = LinkKind::Serial) {
    // PostOpen just leaves a command; the link is made in the Step that follows. A failed ASSERT
    // in here leaves Open but not the calling test.
    worker.PostOpen(kind, PortEntry("COM3", ""));
    ASSERT_TRUE(worker.Step(0));
    ASSERT_TRUE(worker.LinkUsable());
  }
  // One worker pass per scripted read.
  void Drain() {
    while (link && !link->reads.empty())
      if (!worker.Step(0)) return;
  }
};

std::vector<uint8_t> Short(int32_t count, int32_t time, int status = 0) {
  return EncodeShortFrame(count, time, StatusByte(status, false));
}
// The window lies 50 to either side of the expected mark: 5000 gives 4950 to 5050.
std::vector<uint8_t> Long(int type, int32_t count, int32_t time, int32_t expected = 0) {
  return EncodeLongFrame(type, expected - 50, expected, expected + 50, count, time, 0);
}
std::vector<uint8_t> Cat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST(CounterWorker, OpensTheLinkAtTheCounterLineSettings) {
  WorkerRig rig;
  rig.Open();
  EXPECT_EQ(rig.link->opens, 1);
  EXPECT_EQ(rig.link->configured.baud, 19200u);
  EXPECT_EQ(rig.link->configured.stopBits, 0);
  EXPECT_EQ(rig.link->configured.byteSize, 8);
  EXPECT_EQ(rig.link->readTimeout, 200u);
  EXPECT_EQ(rig.worker.OpenedLinkKind(), LinkKind::Serial);
}

TEST(CounterWorker, APortThatCannotBeConfiguredIsNotUsable) {
  WorkerRig rig;
  rig.prepare = [](ScriptedLink& l) { l.failConfigure = true; };
  rig.worker.PostOpen(LinkKind::Serial, PortEntry("COM9", ""));
  // A failed configuration does not end the worker: Step still returns true, and Send reports an
  // unusable link instead of a failed write.
  ASSERT_TRUE(rig.worker.Step(0));
  EXPECT_FALSE(rig.worker.LinkUsable());
  EXPECT_EQ(rig.worker.Send(EncodeSetCount(1)), SendResult::LinkNotUsable);
}

TEST(CounterWorker, CommandsAreAnAutoResetMailbox) {
  WorkerRig rig;
  // Two opens posted before the worker looks: one event, one new link.
  rig.worker.PostOpen(LinkKind::Serial, PortEntry("COM1", ""));
  // The later command replaces the one not yet looked at, so the single link made is the Usb one.
  rig.worker.PostOpen(LinkKind::Usb, PortEntry("Counter", "DEPC0001"));
  ASSERT_TRUE(rig.worker.Step(0));
  EXPECT_EQ(rig.made, 1);
  EXPECT_EQ(rig.worker.OpenedLinkKind(), LinkKind::Usb);
  ASSERT_TRUE(rig.worker.Step(0));
  EXPECT_EQ(rig.made, 1) << "the event reset itself";
  rig.worker.Post(kWorkerEndOnClose);
  EXPECT_FALSE(rig.worker.Step(0));
  EXPECT_TRUE(rig.worker.Ended());
}

TEST(CounterWorker, ShortFramesNeedALongFrameEarlierInTheSameBatch) {
  WorkerRig rig;
  rig.Open();
  CounterState s;
  // One stream in three reads. A frame is taken once a byte beyond it has
  // come, so each read ends with the first byte of the next frame.
  const auto batch1 = Cat({Short(10, 100), Short(11, 110), Short(12, 120)});
  const auto batch2 = Cat({Long(1, 20, 200, 5000), Short(21, 210), Short(22, 220)});
  const auto batch3 = Cat({Short(30, 300), {0xDD}});
  auto cut = [](const std::vector<uint8_t>& now, const std::vector<uint8_t>& next) {
    // The first byte came with the read before.
    std::vector<uint8_t> out(now.begin() + 1, now.end());
    out.push_back(next.front());
    return out;
  };
  rig.link->Push(Cat({batch1, {batch2[0]}}));
  rig.Drain();
  EXPECT_FALSE(rig.shared.TakeNew(&s)) << "short frames alone are ignored";
  rig.link->Push(cut(batch2, batch3));
  rig.Drain();
  ASSERT_TRUE(rig.shared.TakeNew(&s)) << "a long frame first lets the short frames after it pass";
  // The frames counting 20, 21 and 22 were taken in this one read, and the shared state holds just
  // the latest. TakeNew uses up the news, so the next call can expect false while Peek still shows
  // 22.
  EXPECT_EQ(s.count, 22);
  EXPECT_EQ(s.time, 220);
  EXPECT_EQ(s.expectedMark, 5000) << "a short frame keeps the window of the long one";
  rig.link->Push(std::vector<uint8_t>(batch3.begin() + 1, batch3.end()));
  rig.Drain();
  EXPECT_FALSE(rig.shared.TakeNew(&s)) << "the type does not carry over to the next read";
  EXPECT_EQ(rig.shared.Peek().count, 22);
}

TEST(CounterWorker, AFrameSplitAcrossTwoReadsIsFoundAfterTheSecond) {
  struct Case {
    const char* name;
    size_t split;
  } cases[] = {{"between the sync bytes", 1}, {"after the sync", 2}, {"inside the payload", 13}};
  for (const auto& c : cases) {
    WorkerRig rig;
    rig.Open();
    const auto frame = Cat({Long(1, 1234, 500), Long(1, 1235, 510), {0}});
    // 24 is the length of the first long frame. The byte needed beyond it is the first sync byte
    // of the second frame, so a split of at least 1 is required here; 13 cuts after two sync bytes
    // and 11 payload bytes.
    rig.link->Push(std::vector<uint8_t>(frame.begin(), frame.begin() + 24 + static_cast<long>(c.split)));
    rig.Drain();
    CounterState s;
    ASSERT_TRUE(rig.shared.TakeNew(&s)) << c.name;
    EXPECT_EQ(s.count, 1234) << c.name;
    rig.link->Push(std::vector<uint8_t>(frame.begin() + 24 + static_cast<long>(c.split), frame.end()));
    rig.Drain();
    ASSERT_TRUE(rig.shared.TakeNew(&s)) << c.name;
    EXPECT_EQ(s.count, 1235) << c.name;
  }
}

TEST(CounterWorker, Type0TimeIsConvertedAndType1TimeKept) {
  WorkerRig rig;
  rig.Open();
  // The time of the short frame is converted by the type of the long frame before it: 192 x 25 /
  // 24 = 200.
  rig.link->Push(Cat({Long(0, 5, 96), Short(6, 192), {0}}));
  rig.Drain();
  CounterState s;
  ASSERT_TRUE(rig.shared.TakeNew(&s));
  EXPECT_EQ(s.time, 200);
  rig.link->Push(Cat({Long(1, 5, 96), {0}}));
  rig.Drain();
  ASSERT_TRUE(rig.shared.TakeNew(&s));
  EXPECT_EQ(s.time, 96);
}

TEST(CounterWorker, AWrongChecksumDropsTheFrameWithASound) {
  WorkerRig rig;
  rig.Open();
  auto bad = Long(1, 99, 990);
  // Byte 10 lies in the payload, so the sum no longer matches. Just that frame is lost: the intact
  // one in the same read is still published.
  bad[10] ^= 0x01;
  rig.link->Push(Cat({bad, Long(1, 100, 1000), {0}}));
  rig.Drain();
  CounterState s;
  ASSERT_TRUE(rig.shared.TakeNew(&s));
  EXPECT_EQ(s.count, 100);
  EXPECT_EQ(rig.notifier.sounds(), std::vector<std::string>{"SystemAsterisk"});
}

TEST(CounterWorker, GarbageNeverStopsTheWorker) {
  WorkerRig rig;
  rig.Open();
  std::vector<uint8_t> junk;
  uint32_t x = 12345;
  for (int i = 0; i < 5000; ++i) {
    // Unsigned arithmetic wraps by definition and the seed is fixed, so each run gets the same
    // junk. The byte comes from bits 16 to 23 because the low bits of such a generator repeat
    // quickly.
    x = x * 1103515245 + 12345;
    junk.push_back(static_cast<uint8_t>(x >> 16));
  }
  // Sync bytes among the junk make frames with wrong sums; a few may even pass.
  for (size_t at = 0; at < junk.size(); at += 64)
    rig.link->Push(std::vector<uint8_t>(junk.begin() + static_cast<long>(at),
                                        junk.begin() + static_cast<long>(std::min(junk.size(), at + 64))));
  rig.Drain();
  EXPECT_FALSE(rig.worker.Ended());
  rig.link->Push(Cat({Long(1, 4242, 7777), {0}}));
  rig.Drain();
  // Peek shows the latest state whether or not it was taken, so a junk frame that passed by luck
  // does not disturb the check.
  EXPECT_EQ(rig.shared.Peek().count, 4242);
  EXPECT_EQ(rig.shared.Peek().time, 7777);
}

TEST(CounterWorker, LineErrorsAreAnsweredWithASoundAndAPurge) {
  WorkerRig rig;
  rig.Open();
  // An entry holds the data, whether the read fails, and the line error bits. The error bits are
  // enough for an answer: the second read does not fail and still brings a sound and a purge.
  rig.link->reads.push_back({{}, true, CE_FRAME});
  rig.link->reads.push_back({{}, false, CE_OVERRUN});
  rig.link->reads.push_back({{}, false, 0});  // a quiet time-out: nothing to do
  rig.Drain();
  EXPECT_EQ(rig.link->purges, 2);
  EXPECT_EQ(rig.notifier.sounds(), (std::vector<std::string>{"SystemHand", "SystemHand"}));
  EXPECT_FALSE(rig.worker.Ended());
}

TEST(CounterWorker, ALineThatHasGoneIsGivenUpSoThatThePortIsOpenedAgain) {
  // Giving up the link takes both a failed read and CE_IOE. A failed read with another error, or
  // CE_IOE on a read that did not fail, costs one sound and keeps the link.
  struct Case {
    const char* name;
    bool readFails;
    uint32_t errors;
    bool usableAfter;
  } cases[] = {
      {"a failed read on a line that has gone", true, CE_IOE, false},
      {"a failed read with a framing error", true, CE_FRAME, true},
      {"a quiet time-out on a line that has gone", false, CE_IOE, true},
  };
  for (const auto& c : cases) {
    WorkerRig rig;
    rig.Open();
    rig.link->reads.push_back({{}, c.readFails, c.errors});
    rig.Drain();
    EXPECT_EQ(rig.worker.LinkUsable(), c.usableAfter) << c.name;
    EXPECT_EQ(rig.notifier.sounds().size(), 1u) << c.name << ": one sound, not one every pass";
    EXPECT_FALSE(rig.worker.Ended()) << c.name;
    if (!c.usableAfter) {
      EXPECT_EQ(rig.worker.Send(EncodeSetCount(1)), SendResult::LinkNotUsable) << c.name;
      rig.Open();  // the port is there again
      EXPECT_EQ(rig.made, 2) << c.name;
    }
  }
}

TEST(CounterWorker, SendsACommandByteThenItsData) {
  WorkerRig rig;
  rig.Open();
  EXPECT_EQ(rig.worker.Send(EncodeSetWindow(6000, 50)), SendResult::Sent);
  EXPECT_EQ(rig.link->written, EncodeSetWindow(6000, 50));
  rig.link->failWrites = true;
  // The link is still usable here, so the result is Failed and not LinkNotUsable.
  EXPECT_EQ(rig.worker.Send({0xF1}), SendResult::Failed);
}

TEST(CounterWorker, ThreadReadsUntilTheEndCommand) {
  CounterShared shared;
  test::ScriptedNotifier notifier;
  test::VirtualPacer pacer;
  sim::CounterSimConfig cfg;
  cfg.framePeriodMs = 100;
  cfg.motion = {{100000, 1000.0}};
  sim::CounterModel model(cfg);
  // The lambda holds model and pacer by reference, so both are declared before the worker and
  // outlive its links.
  CounterWorker worker(shared, &notifier,
                       [&](LinkKind kind) { return std::make_unique<sim::CounterSimLink>(model, pacer, kind); });
  worker.Start();
  worker.PostOpen(LinkKind::Serial, PortEntry("COM1", ""));
  // The model moves on in virtual time; the thread picks the frames up.
  for (int i = 0; i < 500 && shared.Peek().count < 1000; ++i) {
    // One frame period of virtual time passes per round, and the real sleep lets the thread run.
    // After 500 rounds, about five seconds, the wait ends even if no frame has arrived.
    pacer.Advance(100);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_GE(shared.Peek().count, 1000);
  // The end command has to come before Join, which waits for the thread to finish.
  worker.Post(kWorkerEnd);
  worker.Join();
  EXPECT_TRUE(worker.Ended());
}

}  // namespace
}  // namespace qv
