// The command exchange on a scripted in-memory link in virtual time.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "instrument/command_exchange.h"
#include "instrument/protocol_constants.h"
#include "support/scripted_link.h"

namespace qv::test {
namespace {

// Joins a scripted instrument, an in-memory link and a virtual clock. Members are destroyed in
// reverse order, so ctx and link let go of the link before dev and the pacer it points to are
// gone; keep that order when adding fields.
class ExchangeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    link = std::make_shared<ScriptedLink>(&dev, &svc.pacer);
    link->Open(PortEntry("COM1", "RS-232C"));
    link->SetReadTimeout(1000);
    ctx.link = link;
  }
  // Makes a new exchange on each call. What has to last lives in ctx, so a test can replace
  // ctx.link and the next call uses the new one.
  CommandExchange ex() { return CommandExchange(ctx, svc.pacer, svc.notifier); }
  // Occurrence 1 or 2 picks the first or second time the command is heard, and 0 matches any of
  // them. A times value of 0 keeps the fault for good. The argument order differs from the fields
  // of FaultRule, which some tests fill directly.
  void Fault(uint8_t command, test::Fault f, int occurrence = 0, int param = 0, int times = 1) {
    dev.faults.push_back({command, occurrence, f, param, -1, times});
  }

  ScriptedServices svc;
  ScriptedInstrument dev;
  std::shared_ptr<ScriptedLink> link;
  InstrumentContext ctx;
};

// 0x61 + 0x62 + 0x63 = 0x126, of which the low byte 0x26 stays. A length of zero gives 0 and the
// pointer isn't read.
TEST(Checksum8Test, SumsModulo256) {
  const uint8_t abc[] = {0x61, 0x62, 0x63};
  EXPECT_EQ(Checksum8(abc, 3), 0x26);
  const uint8_t wrap[] = {0xFF, 0x02};
  EXPECT_EQ(Checksum8(wrap, 2), 0x01);
  EXPECT_EQ(Checksum8(nullptr, 0), 0);
}

TEST_F(ExchangeTest, WakeUpAndSimpleCommandKeepTheirPauses) {
  EXPECT_EQ(ex().WakeUp(), kResultOk);
  // The wake-up is 50 ms of pause and then the 25 ms line drain.
  EXPECT_EQ(svc.pacer.sleeps(), (std::vector<int>{50, 25}));
  EXPECT_EQ(dev.commands(), (std::vector<uint8_t>{0x5A, 0x5A, 0x5A, 0x5A}));

  dev.faults.clear();
  // New services start with an empty list of sleeps, so the next check sees only this command's
  // pauses.
  ScriptedServices fresh;
  CommandExchange ex2(ctx, fresh.pacer, fresh.notifier);
  EXPECT_EQ(ex2.SimpleCommand(kCmdStop), kResultOk);
  // 111 ms come before the command, then the wake-up's 50 and 25, then the drain of the command's
  // own exchange.
  EXPECT_EQ(fresh.pacer.sleeps(), (std::vector<int>{111, 50, 25, 25}));
  EXPECT_EQ(dev.commands().back(), kCmdStop);
}

// Stale bytes in front of the echo are skipped while the queue shows more and
// the line is clean, up to ten extra reads; past that the first attempt fails
// and the second sends the command again.
TEST_F(ExchangeTest, StaleBytesBeforeTheEcho) {
  struct Case {
    int stale;
    int sends;
  } cases[] = {{1, 1}, {10, 1}, {11, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stale);
    dev.faults.clear();
    Fault(kCmdStop, Fault::StaleBytes, 0, c.stale);
    // The instrument's log runs on through the cases, so each one counts from where it began.
    const int before = dev.count(kCmdStop);
    // The result is the same in all three cases; only the number of sends shows whether the stale
    // bytes were skipped or forced a second attempt.
    EXPECT_EQ(ex().Exchange(kCmdStop, kCmdStop, 1000, false), kResultOk);
    EXPECT_EQ(dev.count(kCmdStop) - before, c.sends);
  }
}

// On a clean line a single stale byte costs no second send, as the test above shows. The line
// error is what makes the exchange give up its first attempt here.
TEST_F(ExchangeTest, StaleBytesWithALineErrorAreNotSkipped) {
  Fault(kCmdStop, Fault::StaleBytes, 1, 1);
  Fault(kCmdStop, Fault::LineErrorInData, 1, CE_OVERRUN);
  // Only the first matching rule fires, so arm the error by hand: the stale
  // byte and the echo are queued, the fetch after the first byte sees it.
  dev.faults.erase(dev.faults.begin() + 1);
  link->ArmError(CE_OVERRUN, 2);  // skip the drain's two fetches
  EXPECT_EQ(ex().Exchange(kCmdStop, kCmdStop, 1000, false), kResultOk);
  // The second attempt found the echo purged and sent again.
  EXPECT_EQ(dev.count(kCmdStop), 2);
}

// Five stale bytes are within the limit and would otherwise end in kResultOk, so the result can
// only come from the flag, which is already set when the exchange starts.
TEST_F(ExchangeTest, CancelWhileSkippingStaleBytes) {
  CancelFlag flag{true};
  ctx.cancel = &flag;
  Fault(kCmdStop, Fault::StaleBytes, 0, 5);
  EXPECT_EQ(ex().Exchange(kCmdStop, kCmdStop, 1000, false), kResultCancelled);
}

TEST_F(ExchangeTest, SilentInstrument) {
  Fault(0x5A, Fault::Silent, 0, 0, 0);
  Fault(kCmdStop, Fault::Silent, 0, 0, 0);
  Fault(kCmdReadPage, Fault::Silent, 0, 0, 0);
  CommandExchange e = ex();
  uint8_t buf[256];
  // A bare exchange reports the missing answer directly. The calls below that wake the instrument
  // first return 257, which separates a failed wake-up from a command that got no echo after a
  // good one.
  EXPECT_EQ(e.Exchange(kCmdStop, kCmdStop, 1000, false), kResultNoAnswer);
  EXPECT_EQ(e.WakeUp(), kResultNoAnswer);
  EXPECT_EQ(e.SimpleCommand(kCmdStop), 257);
  EXPECT_EQ(e.ReadBlock(kCmdReadState, buf, 64), 257);
  EXPECT_EQ(e.WriteBlock(kCmdSetClock, buf, 4), 257);
  EXPECT_EQ(e.WriteInstructionChunk(buf, 0), 257);
  EXPECT_EQ(e.ReadPage(3, buf), 257);
  EXPECT_EQ(e.TestPages(0, buf), 257);
  int version = 5;
  EXPECT_EQ(e.ReadIdentification(version), 257);
  EXPECT_FALSE(ctx.identified);
}

// Virtual time allows an exact sum. The pause between the attempts is half of the 1000 ms timeout
// that was passed in.
TEST_F(ExchangeTest, SilentExchangeWaitsHalfItsTimeBeforeTheSecondAttempt) {
  Fault(kCmdStop, Fault::Silent, 0, 0, 0);
  const int64_t t0 = svc.pacer.NowMs();
  EXPECT_EQ(ex().Exchange(kCmdStop, kCmdStop, 1000, false), kResultNoAnswer);
  // drain 25, read 1000, pause 500, drain 25, read 1000
  EXPECT_EQ(svc.pacer.NowMs() - t0, 2550);
  EXPECT_EQ(dev.count(kCmdStop), 2);
}

TEST_F(ExchangeTest, ReadBlockChecksumAndShortAnswers) {
  // Multiplying by 7 gives 64 different bytes, so a shifted or repeated part of the answer would
  // show.
  for (int i = 0; i < 64; ++i) dev.stateBlock[i] = static_cast<uint8_t>(i * 7);
  struct Case {
    const char* name;
    std::vector<FaultRule> rules;
    int code;
  } cases[] = {
      {"clean", {}, kResultOk},
      {"checksum once", {{kCmdReadState, 1, Fault::WrongChecksum}}, kResultOk},
      {"checksum twice", {{kCmdReadState, 0, Fault::WrongChecksum, 0, -1, 2}}, kResultBadChecksum},
      {"short once", {{kCmdReadState, 1, Fault::ShortAnswer, 10}}, kResultOk},
      {"short on the second", {{kCmdReadState, 1, Fault::WrongChecksum}, {kCmdReadState, 2, Fault::ShortAnswer, 10}}, kResultShortRead},
      {"no checksum byte on the second", {{kCmdReadState, 1, Fault::WrongChecksum}, {kCmdReadState, 2, Fault::ShortAnswer, 64}}, kResultShortRead},
      // Each exchange tries twice itself: four silent echoes fail both attempts.
      {"silent echo four times", {{kCmdReadState, 0, Fault::Silent, 0, -1, 4}}, kResultNoAnswer},
      {"silent echo twice", {{kCmdReadState, 0, Fault::Silent, 0, -1, 2}}, kResultOk},
      {"framing on the first echo", {{kCmdReadState, 1, Fault::LineError, CE_FRAME}}, kResultOk},
  };
  // ReadBlock has two attempts of its own on top of the two inside each exchange. That is why one
  // bad checksum is recovered and two are not, and why it takes four silent echoes to fail. When
  // both attempts fail, the code of the second is returned: a wrong checksum followed by a short
  // answer gives kResultShortRead.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new instrument for each case restarts the occurrence numbers that the rules refer to.
    ScriptedInstrument fresh;
    fresh.stateBlock = dev.stateBlock;
    fresh.faults = c.rules;
    auto l = std::make_shared<ScriptedLink>(&fresh, &svc.pacer);
    l->Open(PortEntry("COM1", ""));
    l->SetReadTimeout(1000);
    ctx.link = l;
    uint8_t buf[64] = {};
    EXPECT_EQ(ex().ReadBlock(kCmdReadState, buf, 64), c.code);
    // The buffer is compared only after success; its content after a failed read isn't part of
    // what is tested.
    if (c.code == kResultOk) {
      EXPECT_EQ(std::vector<uint8_t>(buf, buf + 64), dev.stateBlock);
    }
  }
}

TEST_F(ExchangeTest, WriteBlockAcknowledge) {
  const uint8_t code[4] = {1, 2, 3, 4};
  EXPECT_EQ(ex().WriteBlock(kCmdSetClock, code, 4), kResultOk);
  EXPECT_EQ(dev.lastWrite(), (std::vector<uint8_t>{1, 2, 3, 4}));
  // Two wrong acknowledges use up both attempts; a single one would leave the second attempt to
  // succeed.
  Fault(kCmdSetClock, Fault::WrongAck, 0, 0, 2);
  EXPECT_EQ(ex().WriteBlock(kCmdSetClock, code, 4), kResultBadChecksum);
  // One send from the clean write and two from the failed one.
  EXPECT_EQ(dev.count(kCmdSetClock), 3);
}

TEST_F(ExchangeTest, FramingErrorOnTheFirstAndOnTheSecondAttempt) {
  Fault(kCmdStop, Fault::LineError, 1, CE_FRAME);
  // A line error on the first attempt ends the exchange at once, without a second send. Callers
  // with attempts of their own, such as ReadBlock, are the ones that try again.
  EXPECT_EQ(ex().Exchange(kCmdStop, kCmdStop, 1000, false), kResultLineError);
  EXPECT_EQ(dev.count(kCmdStop), 1);

  dev.faults.clear();
  Fault(kCmdStart, Fault::Silent, 1);
  Fault(kCmdStart, Fault::LineError, 2, CE_BREAK);
  const int purges = link->purges();
  // On the second attempt the same kind of error is reported as no answer, not as a line error.
  EXPECT_EQ(ex().Exchange(kCmdStart, kCmdStart, 1000, false), kResultNoAnswer);
  EXPECT_EQ(dev.count(kCmdStart), 2);
  // Two drains and the line reset after the second attempt.
  EXPECT_EQ(link->purges() - purges, 3);
}

TEST_F(ExchangeTest, IdentificationOfAnEmptyInstrument) {
  // A block of nothing but 0xFF counts as no instrument. The version passed in as 4 must come back
  // as 0, so that no old value survives a failed identification.
  dev.basic.assign(16, 0xFF);
  int version = 4;
  EXPECT_EQ(ex().ReadIdentification(version), kResultNoInstrument);
  EXPECT_FALSE(ctx.identified);
  EXPECT_EQ(version, 0);

  dev.SetIdentity(0, 3);  // number 0 is no instrument either
  EXPECT_EQ(ex().ReadIdentification(version), kResultNoInstrument);

  dev.SetIdentity(1234, 6);
  uint8_t basic[16] = {};
  // The optional third argument receives the 16 raw bytes that the version was taken from.
  EXPECT_EQ(ex().ReadIdentification(version, basic), kResultOk);
  EXPECT_TRUE(ctx.identified);
  EXPECT_EQ(version, 6);
  EXPECT_EQ(std::vector<uint8_t>(basic, basic + 16), dev.basic);
}

// Each call checks for a link before anything else. SendBytes and ReceiveBytes return counts and
// so report it in their own way, as 0 and -1.
TEST_F(ExchangeTest, NoLinkTouchesNothing) {
  InstrumentContext empty;
  CommandExchange e(empty, svc.pacer, svc.notifier);
  uint8_t buf[256] = {};
  int version = 0;
  EXPECT_EQ(e.Exchange(1, 1, 1000, false), kResultNoLink);
  EXPECT_EQ(e.WakeUp(), kResultNoLink);
  EXPECT_EQ(e.SimpleCommand(1), kResultNoLink);
  EXPECT_EQ(e.ReadBlock(1, buf, 4), kResultNoLink);
  EXPECT_EQ(e.WriteBlock(1, buf, 4), kResultNoLink);
  EXPECT_EQ(e.WriteInstructionChunk(buf, 0), kResultNoLink);
  EXPECT_EQ(e.ReadPage(0, buf), kResultNoLink);
  EXPECT_EQ(e.TestPages(0, buf), kResultNoLink);
  EXPECT_EQ(e.ReadIdentification(version), kResultNoLink);
  EXPECT_EQ(e.SendBytes(buf, 3), 0u);
  EXPECT_EQ(e.ReceiveBytes(buf, 3), -1);
  // Not even the 111 ms pause of SimpleCommand is spent when there is no link.
  EXPECT_TRUE(svc.pacer.sleeps().empty());
  EXPECT_TRUE(svc.notifier.messages().empty());
}

TEST_F(ExchangeTest, InstructionChunkFrame) {
  uint8_t chunk[16];
  for (int i = 0; i < 16; ++i) chunk[i] = static_cast<uint8_t>(0x10 + i);
  EXPECT_EQ(ex().WriteInstructionChunk(chunk, 32), kResultOk);
  std::vector<uint8_t> frame(chunk, chunk + 16);
  frame.push_back(32);
  // The checksum covers the 16 data bytes and the offset: 376 + 32 = 408, which is 0x98 modulo
  // 256. The whole frame is 18 bytes long.
  frame.push_back(Checksum8(frame.data(), 17));
  EXPECT_EQ(dev.lastWrite(), frame);
  // The position of the 100 ms pause is left open; it only has to be among the sleeps.
  EXPECT_NE(std::find(svc.pacer.sleeps().begin(), svc.pacer.sleeps().end(), 100), svc.pacer.sleeps().end());

  Fault(kCmdWriteInstructionChunk, Fault::WrongAck, 0, 0, 2);
  EXPECT_EQ(ex().WriteInstructionChunk(chunk, 32), kResultBadChecksum);
}

TEST_F(ExchangeTest, ReadPageAndTestPages) {
  dev.memory.resize(4 * 256);
  for (size_t i = 0; i < dev.memory.size(); ++i) dev.memory[i] = static_cast<uint8_t>(i * 31 + 5);
  uint8_t page[256];
  EXPECT_EQ(ex().ReadPage(2, page), kResultOk);
  EXPECT_EQ(std::vector<uint8_t>(page, page + 256),
            std::vector<uint8_t>(dev.memory.begin() + 512, dev.memory.begin() + 768));
  // After page 2 has been read, the instrument stands on the next page.
  EXPECT_EQ(dev.selectedPage(), 3);

  // Both attempts must be spoiled, as a single bad checksum would be repaired by the second read.
  dev.faults.push_back({kCmdReadPage, 0, Fault::WrongChecksum, 0, -1, 2});
  EXPECT_EQ(ex().ReadPage(1, page), kResultBadChecksum);
  dev.faults.clear();
  dev.faults.push_back({kCmdReadPage, 0, Fault::ShortAnswer, 100, -1, 2});
  EXPECT_EQ(ex().ReadPage(1, page), kResultShortRead);

  // Starting from 9s shows that the zeros were really written by the call.
  uint8_t bits[4] = {9, 9, 9, 9};
  EXPECT_EQ(ex().TestPages(16, bits), kResultOk);
  // Unlike a page read, the test leaves the selected page where it was set.
  EXPECT_EQ(dev.selectedPage(), 16);
  EXPECT_EQ(std::vector<uint8_t>(bits, bits + 4), (std::vector<uint8_t>{0, 0, 0, 0}));
}

TEST_F(ExchangeTest, ErrorStateThatCannotBeFetched) {
  // Makes the link fail to report its error state, which the drain asks for while it empties the
  // line.
  link->clearErrorsResult = false;
  ex().DrainLine(25);
  ASSERT_EQ(svc.notifier.messages().size(), 1u);
  EXPECT_EQ(svc.notifier.messages()[0].request.caption, "Ошибка ClearCommError");
  EXPECT_TRUE(svc.notifier.messages()[0].request.taskModal);

  // A USB adapter does not report it.
  ScriptedLink usb(&dev, &svc.pacer, LinkKind::Usb);
  usb.Open(PortEntry("adapter", "FT1"));
  usb.clearErrorsResult = false;
  CommandExchange e(&usb, ctx, svc.pacer, svc.notifier);
  e.DrainLine(25);
  // Still the one message from the first link, so the USB link added none.
  EXPECT_EQ(svc.notifier.messages().size(), 1u);
}

// The cable is pulled after the echo: the data read fails, and the second
// attempt finds no answer to its wake-up.
TEST_F(ExchangeTest, PulledCable) {
  // The rule has no limit on its use, but once the link is down nothing comes back anyway.
  dev.faults.push_back({kCmdReadState, 0, Fault::Disconnect, 0, -1, 0});
  uint8_t buf[64];
  EXPECT_EQ(ex().ReadBlock(kCmdReadState, buf, 64), 257);
  // A new exchange on the same link fails in the same way, because the disconnection belongs to
  // the link and not to the call that met it.
  EXPECT_EQ(ex().ReadPage(0, buf), 257);
}

}  // namespace
}  // namespace qv::test
