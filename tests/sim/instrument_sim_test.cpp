// The instrument simulator through its in-memory link in virtual time: every
// command of the set, the clock, the memory, the faults and the log.
#include <gtest/gtest.h>

#include "common/binary.h"
#include "common/filetime.h"
#include "instrument/protocol_constants.h"
#include "sim/instrument_sim.h"
#include "sim/instrument_sim_link.h"
#include "support/instrument_test_client.h"
#include "support/scripted_services.h"

namespace qv::sim {
namespace {

using test::InstrumentTestClient;
using test::Sum8;

// Checks the simulator byte by byte and, since all waiting is done on a virtual pacer, to within
// milliseconds without real delay. Bench joins one simulator, a memory link and a client that
// share this pacer, and sets the line up in its constructor. Tests then either use the client,
// which checks echoes and checksums, or go round it with Send and Collect to see the raw answer.
// PagePattern gives the expected content of a sample page: byte i of page p is (7p + i) mod 256,
// so neighbouring pages differ. Further tests cover time codes, guard codes and image files
// without a line.
std::vector<uint8_t> PagePattern(int page) {
  std::vector<uint8_t> v(kPageSize);
  for (int i = 0; i < kPageSize; ++i) v[i] = static_cast<uint8_t>((page * 7 + i) & 0xFF);
  return v;
}

// The result is in milliseconds, so the difference of two such values can be compared directly
// with pacer times.
int64_t At(int y, int mo, int d, int h, int mi, int s) {
  CivilTime t;
  t.year = y, t.month = mo, t.day = d, t.hour = h, t.minute = mi, t.second = s;
  return ToFileTimeMs(t);
}

// One simulated instrument on a memory link in virtual time.
struct Bench {
  // The members are built in the order of their declaration, not of this list. EXPECT is used
  // because the ASSERT macros return from the function, which a constructor does not allow.
  explicit Bench(InstrumentImage image = SampleImage(), SimOptions options = {})
      : sim(std::move(image), std::move(options)), link(sim, pacer), client(link, pacer) {
    EXPECT_TRUE(link.Open(PortEntry("SIM1", "")));
    EXPECT_TRUE(client.Setup());
  }
  // Reads whatever arrives within ms.
  std::vector<uint8_t> Collect(size_t n, uint32_t ms = 1000) {
    link.SetReadTimeout(ms);
    std::vector<uint8_t> v(n);
    size_t got = 0;
    link.Read(v.data(), n, &got);
    // Cut down to what came, so silence gives an empty vector and callers can judge an answer by
    // its size.
    v.resize(got);
    // The timeout goes back to 1000 ms whatever it was before; a test that sets its own must do so
    // again after a Collect.
    link.SetReadTimeout(1000);
    return v;
  }
  // Goes past the client: no wake-up, echo check or checksum is added, and the count written is
  // ignored.
  void Send(std::vector<uint8_t> bytes) {
    size_t put;
    link.Write(bytes.data(), bytes.size(), &put);
  }
  // The pacer and the simulator stand first because the link is built from both, and the client
  // from the link and the pacer.
  test::VirtualPacer pacer;
  InstrumentSim sim;
  InstrumentSimLink link;
  InstrumentTestClient client;
};

TEST(InstrumentTimeCode, PackedAndSecondsForms) {
  InstrumentImage img = SampleImage(5);
  // This is the base year of the packed form, which stores only the years since then.
  PutU16(&img.chars[10], 2004);
  // From the top bit down the fields are year 20 (2004 + 20), month 5, day 6, hour 7, minute 8 and
  // second 9, in 6, 4, 5, 5, 6 and 6 bits.
  EXPECT_EQ(EncodeTimeCode(At(2024, 5, 6, 7, 8, 9), img), 0x514C7209u);
  int64_t ms = 0;
  ASSERT_TRUE(DecodeTimeCode(0x514C7209u, img, &ms));
  EXPECT_EQ(ms, At(2024, 5, 6, 7, 8, 9));
  // Neither value names a date: all ones has month 15, and zero has month 0 and day 0.
  EXPECT_FALSE(DecodeTimeCode(0xFFFFFFFFu, img, &ms));
  EXPECT_FALSE(DecodeTimeCode(0, img, &ms));

  InstrumentImage old = SampleImage(2);  // made 15.03.2021, seconds since then
  // One day and ten seconds after the start: 86400 + 10.
  EXPECT_EQ(EncodeTimeCode(At(2021, 3, 16, 0, 0, 10), old), 86410u);
  ASSERT_TRUE(DecodeTimeCode(86410u, old, &ms));
  EXPECT_EQ(ms, At(2021, 3, 16, 0, 0, 10));
}

TEST(InstrumentSim, WakeUpIsAnsweredForEveryByteOfTheBurst) {
  Bench b;
  b.Send({0x5A, 0x5A, 0x5A, 0x5A});
  // Eight bytes are asked for although four are due, so a surplus answer would show.
  EXPECT_EQ(b.Collect(8, 100), (std::vector<uint8_t>{0x59, 0x59, 0x59, 0x59}));
  EXPECT_TRUE(b.client.WakeUp()) << b.client.error();
}

TEST(InstrumentSim, RecordsComeWithTheirChecksums) {
  InstrumentImage img = SampleImage(5);
  Bench b(img);
  struct Case {
    uint8_t command;
    size_t size;
    std::vector<uint8_t> expected;
  };
  // The characteristics are one run of 272 bytes in the image: the first command reads 16 of them,
  // the second the remaining 256.
  const Case cases[] = {
      {kCmdReadChars, 16, {img.chars.begin(), img.chars.begin() + 16}},
      {kCmdReadExtChars, 256, {img.chars.begin() + 16, img.chars.end()}},
      {kCmdReadInstructions, 256, {img.status.begin(), img.status.begin() + 256}},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> data;
    ASSERT_TRUE(b.client.ReadRecord(c.command, c.size, &data)) << int(c.command) << ": " << b.client.error();
    EXPECT_EQ(data, c.expected) << int(c.command);
  }
  std::vector<uint8_t> state;
  ASSERT_TRUE(b.client.ReadRecord(kCmdReadState, 64, &state)) << b.client.error();
  // The state record begins with the live clock, which does not match the image; the 60 bytes
  // after it come from offset 512 + 4.
  EXPECT_TRUE(std::equal(state.begin() + 4, state.end(), img.status.begin() + 516));
}

TEST(InstrumentSim, TheClockRunsAndCanBeSet) {
  Bench b;
  std::vector<uint8_t> state;
  ASSERT_TRUE(b.client.ReadRecord(kCmdReadState, 64, &state));
  int64_t first = 0;
  ASSERT_TRUE(DecodeTimeCode(GetU32(state.data()), b.sim.Image(), &first));
  // The code holds whole seconds and the exchange itself takes virtual time, hence the tolerance
  // of two seconds.
  EXPECT_NEAR(static_cast<double>(first), static_cast<double>(At(2024, 5, 6, 7, 8, 9)), 2000.0);

  b.pacer.Sleep(60000);
  ASSERT_TRUE(b.client.ReadRecord(kCmdReadState, 64, &state));
  int64_t later = 0;
  ASSERT_TRUE(DecodeTimeCode(GetU32(state.data()), b.sim.Image(), &later));
  EXPECT_NEAR(static_cast<double>(later - first), 60000.0, 2000.0);

  std::vector<uint8_t> code(4);
  // Encoding needs the image, since the form of the code and its starting point depend on it.
  PutU32(code.data(), EncodeTimeCode(At(2025, 1, 2, 3, 4, 5), b.sim.Image()));
  ASSERT_TRUE(b.client.WriteChecked(kCmdSetClock, code)) << b.client.error();
  b.pacer.Sleep(10000);
  ASSERT_TRUE(b.client.ReadRecord(kCmdReadState, 64, &state));
  ASSERT_TRUE(DecodeTimeCode(GetU32(state.data()), b.sim.Image(), &later));
  // Set to 03:04:05 and left alone for ten seconds, the clock must show about 03:04:15. This
  // proves that it runs on from the new value.
  EXPECT_NEAR(static_cast<double>(later), static_cast<double>(At(2025, 1, 2, 3, 4, 15)), 2000.0);
}

TEST(InstrumentSim, PagesAreSelectedAndReadOneAfterAnother) {
  Bench b;
  ASSERT_TRUE(b.client.SelectPage(3)) << b.client.error();
  std::vector<uint8_t> page;
  ASSERT_TRUE(b.client.ReadNextPage(&page)) << b.client.error();
  EXPECT_EQ(page, PagePattern(3));
  ASSERT_TRUE(b.client.ReadNextPage(&page));
  EXPECT_EQ(page, PagePattern(4));
  // Each read moves the selection on by one: 3, then 4, which leaves 5.
  EXPECT_EQ(b.sim.SelectedPage(), 5);

  ASSERT_TRUE(b.client.SelectPage(4000));  // past the recorded image: erased flash
  ASSERT_TRUE(b.client.ReadNextPage(&page));
  EXPECT_EQ(page, std::vector<uint8_t>(256, 0xFF));
}

TEST(InstrumentSim, MemoryTestErasesSixteenPagesAndReportsTheFailingOnes) {
  SimOptions opt;
  opt.failingPages = {17, 20, 40};
  Bench b(SampleImage(5), opt);
  ASSERT_TRUE(b.client.SelectPage(16));
  std::vector<uint8_t> result;
  ASSERT_TRUE(b.client.ReadRecord(kCmdTestPages, 4, &result)) << b.client.error();
  // Bit n reports page 16 + n: page 17 gives bit 1 and page 20 gives bit 4, together 18. Page 40
  // lies outside 16 to 31 and must not appear.
  EXPECT_EQ(GetU32(result.data()), (1u << 1) | (1u << 4));
  // Taken after the test command, so it shows the erased pages; the failing pages 17 and 20 must
  // be blank as well.
  const InstrumentImage img = b.sim.Image();
  for (int p = 16; p < 32; ++p) {
    EXPECT_EQ(std::vector<uint8_t>(img.memory.begin() + p * 256, img.memory.begin() + p * 256 + 256),
              std::vector<uint8_t>(256, 0xFF))
        << "page " << p;
  }
  // The pattern starts page 32 with 32 * 7 = 224, which cannot be mistaken for erased 0xFF.
  EXPECT_EQ(img.memory[32 * 256], PagePattern(32)[0]) << "the 17th page is kept";
}

TEST(InstrumentSim, InstructionChunksLandOnlyWhenTheirFrameChecksOut) {
  Bench b;
  std::vector<uint8_t> frame(16);
  for (int i = 0; i < 16; ++i) frame[i] = static_cast<uint8_t>(0x10 + i);
  frame.push_back(32);  // offset
  // The sum is worked out before the byte is appended, so it covers the data and the offset alike.
  frame.push_back(Sum8(frame));
  uint8_t ack = 0;
  ASSERT_TRUE(b.client.WriteData(kCmdWriteInstructionChunk, frame, &ack)) << b.client.error();
  EXPECT_EQ(ack, frame.back());
  std::vector<uint8_t> area;
  ASSERT_TRUE(b.client.ReadRecord(kCmdReadInstructions, 256, &area));
  EXPECT_TRUE(std::equal(frame.begin(), frame.begin() + 16, area.begin() + 32));

  std::vector<uint8_t> bad = frame;
  bad[16] = 48;  // offset changed, checksum left: the instrument refuses it
  // The refusal is still an answer: WriteData succeeds, and only the differing acknowledge byte
  // tells the host that the chunk was dropped.
  ASSERT_TRUE(b.client.WriteData(kCmdWriteInstructionChunk, bad, &ack));
  EXPECT_NE(ack, bad.back());
  ASSERT_TRUE(b.client.ReadRecord(kCmdReadInstructions, 256, &area));
  // The good chunk filled bytes 32 to 47, so byte 48 is the first one the bad frame would have
  // changed, to 0x10.
  EXPECT_EQ(area[48], 0xFF);
}

TEST(InstrumentSim, OldVersionsWritePagesThroughTheBuffer) {
  Bench b(SampleImage(2));
  std::vector<uint8_t> page(256);
  for (int i = 0; i < 256; ++i) page[i] = static_cast<uint8_t>(255 - i);
  for (int pass = 0; pass < 2; ++pass) {
    const int target = pass == 0 ? 9 : 1;  // page 1 is the second half of the instruction area
    ASSERT_TRUE(b.client.SelectPage(target));
    for (int k = 0; k < 8; ++k) {
      std::vector<uint8_t> part(page.begin() + 32 * k, page.begin() + 32 * k + 32);
      // Part k has a command code of its own, 2k above the first, and carries bytes 32k to 32k +
      // 31 of the page.
      ASSERT_TRUE(b.client.WriteChecked(static_cast<uint8_t>(kCmdWritePageBuffer + 2 * k), part))
          << b.client.error();
    }
    ASSERT_TRUE(b.client.WakeUp());
    ASSERT_TRUE(b.client.Command(kCmdFlashPageBuffer));
    // Selecting the target again makes the read start there, whatever the flash command did to the
    // selection.
    ASSERT_TRUE(b.client.SelectPage(target));
    std::vector<uint8_t> back;
    ASSERT_TRUE(b.client.ReadNextPage(&back));
    EXPECT_EQ(back, page) << "page " << target;
  }
  const InstrumentImage img = b.sim.Image();
  EXPECT_TRUE(std::equal(page.begin(), page.end(), img.status.begin() + 256));
  // In this version the image memory starts at address 512, so page 9 is found at 2304 - 512 =
  // 1792. The pages below that live in the status area.
  EXPECT_TRUE(std::equal(page.begin(), page.end(), img.memory.begin() + (9 * 256 - 512)));
}

TEST(InstrumentSim, CommandsOfOtherFormatVersionsAreNotAnswered) {
  struct Case {
    int version;
    uint8_t command;
    bool answered;
  };
  // The rows mark where support begins or ends: extended characteristics from version 1,
  // instruction commands from 3, the page buffer up to 2 and power-off from 5. The + 14 is the
  // last of the eight buffer commands. The last two rows are codes that even version 5 does not
  // know.
  const Case cases[] = {
      {0, kCmdReadExtChars, false},     {1, kCmdReadExtChars, true},
      {2, kCmdReadInstructions, false}, {3, kCmdReadInstructions, true},
      {2, kCmdWriteInstructionChunk, false}, {3, kCmdWritePageBuffer, false},
      {2, kCmdWritePageBuffer + 14, true},   {3, kCmdFlashPageBuffer, false},
      {4, kCmdPowerOff, false},         {5, kCmdPowerOff, true},
      {5, 0x21, false},                 {5, 0x00, false},
  };
  for (const auto& c : cases) {
    // A fresh instrument for each row keeps a half-finished write command from disturbing the next
    // one.
    Bench b(SampleImage(c.version));
    ASSERT_TRUE(b.client.WakeUp());
    EXPECT_EQ(b.client.Command(c.command), c.answered) << "version " << c.version << " command " << int(c.command);
  }
}

TEST(InstrumentSim, StartStopAnalogPowerAndPowerOff) {
  Bench b;
  ASSERT_TRUE(b.client.WakeUp());
  ASSERT_TRUE(b.client.Command(kCmdStart));
  EXPECT_TRUE(b.sim.Measuring());
  ASSERT_TRUE(b.client.WakeUp());
  ASSERT_TRUE(b.client.Command(kCmdStop));
  EXPECT_FALSE(b.sim.Measuring());
  ASSERT_TRUE(b.client.WakeUp());
  ASSERT_TRUE(b.client.Command(kCmdAnalogPowerOn));
  EXPECT_TRUE(b.sim.AnalogPower());
  ASSERT_TRUE(b.client.WakeUp());
  ASSERT_TRUE(b.client.Command(kCmdReadChars));  // ends permanent analog power
  EXPECT_FALSE(b.sim.AnalogPower());

  uint8_t ack = 0;
  // Unlike a bad instruction chunk, which is answered with another byte, a wrong guard code makes
  // the whole exchange fail.
  EXPECT_FALSE(b.client.WriteData(kCmdPowerOff, {1, 2, 3}, &ack)) << "a wrong guard code is ignored";
  EXPECT_FALSE(b.sim.PoweredOff());
  const std::vector<uint8_t> guard(kPowerOffGuardCode.begin(), kPowerOffGuardCode.end());
  ASSERT_TRUE(b.client.WriteData(kCmdPowerOff, guard, &ack)) << b.client.error();
  // The acknowledge is the last byte of the guard code, not a checksum.
  EXPECT_EQ(ack, guard[2]);
  EXPECT_TRUE(b.sim.PoweredOff());
  // Raising the interface lines (as every link set-up does) powers it up.
  ASSERT_TRUE(b.link.SetControlLines(true));
  EXPECT_FALSE(b.sim.PoweredOff());
  EXPECT_TRUE(b.client.WakeUp());
}

TEST(InstrumentSim, GuardCodeCanBeConfigured) {
  std::array<uint8_t, 3> code{};
  // Either letter case and separators between the bytes are accepted; the two calls below fail on
  // too few digits and on a letter that is not hexadecimal.
  EXPECT_TRUE(ParseGuardCode("a1 B2-c3", &code));
  EXPECT_EQ(code, (std::array<uint8_t, 3>{0xA1, 0xB2, 0xC3}));
  EXPECT_FALSE(ParseGuardCode("a1b2", &code));
  EXPECT_FALSE(ParseGuardCode("zz0000", &code));
  SimOptions opt;
  // This uses the code from the first parse, so it also relies on the two failed parses leaving
  // their output alone.
  opt.guardCode = code;
  Bench b(SampleImage(5), opt);
  uint8_t ack = 0;
  ASSERT_TRUE(b.client.WriteData(kCmdPowerOff, {0xA1, 0xB2, 0xC3}, &ack));
  EXPECT_EQ(ack, 0xC3);
}

TEST(InstrumentSim, PoweredOffInstrumentLosesTheFirstByte) {
  Bench b;
  const std::vector<uint8_t> guard(kPowerOffGuardCode.begin(), kPowerOffGuardCode.end());
  uint8_t ack;
  ASSERT_TRUE(b.client.WriteData(kCmdPowerOff, guard, &ack));
  b.pacer.Sleep(100);
  // Whatever is left of the power-off exchange must go first, or it would be counted with the
  // wake-up answers.
  b.link.Purge(kPurgeBoth);
  b.Send({0x5A, 0x5A, 0x5A, 0x5A});
  // The first of the four bytes only powers the instrument up; the other three are answered.
  EXPECT_EQ(b.Collect(8, 100).size(), 3u);
  EXPECT_FALSE(b.sim.PoweredOff());
}

TEST(InstrumentSim, AnswersArePacedAtTheLineRate) {
  Bench b;
  ASSERT_TRUE(b.client.SelectPage(0));
  ASSERT_TRUE(b.client.Command(kCmdReadPage));
  // The echo has already been read here, so only the page and its checksum are timed.
  const int64_t t0 = b.pacer.NowMs();
  std::vector<uint8_t> data;
  ASSERT_TRUE(b.client.ReadExactly(257, &data));
  // 257 bytes of 10 bits at 38400 baud: about 67 ms.
  EXPECT_NEAR(static_cast<double>(b.pacer.NowMs() - t0), 67.0, 4.0);
}

TEST(InstrumentSim, PurgeDropsOnlyWhatHasArrived) {
  Bench b;
  ASSERT_TRUE(b.client.WakeUp());
  ASSERT_TRUE(b.client.Command(kCmdReadExtChars));
  ComStat st;
  ASSERT_TRUE(b.link.ClearErrors(nullptr, &st));
  EXPECT_LT(st.inQueue, 8u) << "most of the answer is still on its way";
  b.pacer.Sleep(20);
  ASSERT_TRUE(b.link.ClearErrors(nullptr, &st));
  // At 3.84 bytes per millisecond, about 77 bytes arrive in 20 ms.
  EXPECT_GT(st.inQueue, 50u);
  EXPECT_LT(st.inQueue, 100u);
  ASSERT_TRUE(b.link.Purge(kPurgeRx));
  const auto rest = b.Collect(300, 200);
  // Of the 257 bytes after the echo about 77 were purged, so some 180 must still come in. A purge
  // that also dropped bytes under way would leave nothing.
  EXPECT_GT(rest.size(), 150u);
  EXPECT_LT(rest.size(), 210u);
}

TEST(InstrumentSim, ReadTimeoutsFollowTheLinkRules) {
  Bench b;
  b.link.SetReadTimeout(700);
  uint8_t buf[4];
  // Starts at a value other than 0, so the read must really write its count.
  size_t got = 9;
  const int64_t t0 = b.pacer.NowMs();
  // A timeout is not a failure: the read returns true with a count of zero.
  ASSERT_TRUE(b.link.Read(buf, 4, &got));
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(b.pacer.NowMs() - t0, 700);

  // One wake-up answer, then nothing: the read ends 500 ms after it.
  b.link.SetReadTimeout(5000);
  b.Send({0x5A});
  const int64_t t1 = b.pacer.NowMs();
  ASSERT_TRUE(b.link.Read(buf, 4, &got));
  EXPECT_EQ(got, 1u);
  // The 5000 ms limit must not be waited out. The few milliseconds of tolerance cover the time of
  // the bytes on the line, about 0.26 ms each.
  EXPECT_NEAR(static_cast<double>(b.pacer.NowMs() - t1), 501.0, 2.0);
}

// One row of the fault table: the fault is armed, the command is sent, and the raw answer is
// compared. The command is kept apart from the one inside the fault, so a row can show that a
// fault for another command does not strike.
struct FaultCase {
  const char* what;
  Fault fault;
  // Bytes the host sees after it sends the command (without a wake-up).
  uint8_t command;
  std::vector<uint8_t> expectedStart;
  // Counts the whole answer, while expectedStart covers only its first bytes.
  size_t expectedSize;
  uint32_t expectedErrors;
};

TEST(InstrumentSimFaults, EachFaultShapesTheAnswer) {
  const InstrumentImage img = SampleImage(5);
  std::vector<uint8_t> chars(img.chars.begin(), img.chars.begin() + 16);
  const uint8_t sum = Sum8(chars);
  // Appends just the first two data bytes; the echo, where there is one, is already part of the
  // head that the caller passes.
  auto withEcho = [&](std::vector<uint8_t> head) {
    head.insert(head.end(), chars.begin(), chars.begin() + 2);
    return head;
  };
  Fault stale{FaultKind::StaleBytes, kCmdReadChars};
  stale.bytes = {0x11, 0x22};
  Fault brk{FaultKind::LineBreak, kCmdReadChars};
  Fault frame{FaultKind::FramingError, kCmdReadChars};
  frame.afterEcho = true;
  Fault shortAnswer{FaultKind::ShortAnswer, kCmdReadChars};
  shortAnswer.keepBytes = 5;
  // An undisturbed answer has 18 bytes: echo, 16 characteristics and checksum. Hence 17 without
  // the echo, 20 with two stale bytes, 19 with the zero byte of a break, and 1 + 5 = 6 for the
  // short answer.
  const FaultCase cases[] = {
      {"silence", Fault(FaultKind::Silence, kCmdReadChars), kCmdReadChars, {}, 0, 0},
      {"missing echo", Fault(FaultKind::MissingEcho, kCmdReadChars), kCmdReadChars, {chars[0], chars[1]}, 17, 0},
      {"stale bytes", stale, kCmdReadChars, withEcho({0x11, 0x22, kCmdReadChars}), 20, 0},
      {"line break", brk, kCmdReadChars, withEcho({0x00, kCmdReadChars}), 19, CE_BREAK | CE_FRAME},
      {"framing error after echo", frame, kCmdReadChars, withEcho({kCmdReadChars}), 18, CE_FRAME},
      {"short answer", shortAnswer, kCmdReadChars, withEcho({kCmdReadChars}), 6, 0},
      {"another command's fault", Fault(FaultKind::Silence, kCmdReadState), kCmdReadChars, withEcho({kCmdReadChars}),
       18, 0},
  };
  for (const auto& c : cases) {
    Bench b(img);
    b.sim.AddFault(c.fault);
    b.Send({c.command});
    const auto got = b.Collect(64, 300);
    uint32_t errors = 0;
    b.link.ClearErrors(&errors, nullptr);
    EXPECT_EQ(got.size(), c.expectedSize) << c.what;
    // Has to stop the test here, because the comparison below would otherwise read past the end of
    // a short answer.
    ASSERT_GE(got.size(), c.expectedStart.size()) << c.what;
    EXPECT_TRUE(std::equal(c.expectedStart.begin(), c.expectedStart.end(), got.begin())) << c.what;
    EXPECT_EQ(errors, c.expectedErrors) << c.what;
    // Only rows of full length end with the checksum; in the others the last byte is something
    // else or lies elsewhere.
    if (c.expectedSize == 18) {
      EXPECT_EQ(got.back(), sum) << c.what;
    }
    const size_t left = c.fault.command == c.command ? 0 : 1;
    EXPECT_EQ(b.sim.PendingFaults(), left) << c.what << ": a fault for one time is used up when it strikes";
  }
}

TEST(InstrumentSimFaults, WrongChecksumStrikesThePageAsOftenAsAsked) {
  Fault f{FaultKind::WrongChecksum, kCmdReadPage};
  f.page = 7;
  f.times = 2;
  Bench b;
  b.sim.AddFault(f);
  std::vector<uint8_t> page;
  ASSERT_TRUE(b.client.SelectPage(6));
  EXPECT_TRUE(b.client.ReadNextPage(&page)) << "page 6 is not struck";
  for (int attempt = 0; attempt < 3; ++attempt) {
    ASSERT_TRUE(b.client.SelectPage(7));
    // The fault is good for two strikes, so attempts 0 and 1 fail and attempt 2 passes.
    EXPECT_EQ(b.client.ReadNextPage(&page), attempt == 2) << "attempt " << attempt;
    // Only the checksum is falsified: the page data is right and is handed over even when the read
    // reports failure.
    EXPECT_EQ(page, PagePattern(7));
  }
}

TEST(InstrumentSimFaults, WrongAcknowledgeAndSlowAnswer) {
  Bench b;
  // A page selection returns no record, so here the fault hits the acknowledge byte.
  b.sim.AddFault(Fault(FaultKind::WrongChecksum, kCmdSelectPage));
  EXPECT_FALSE(b.client.SelectPage(2));
  EXPECT_EQ(b.client.error(), "wrong acknowledge");
  EXPECT_TRUE(b.client.SelectPage(2));

  Fault slow{FaultKind::SlowAnswer, kCmdReadChars};
  slow.delayMs = 700;
  b.sim.AddFault(slow);
  ASSERT_TRUE(b.client.WakeUp());
  b.pacer.Sleep(25);
  // Late wake-up answers would otherwise count among the 17 bytes and arrive before the delay is
  // over.
  b.link.Purge(kPurgeBoth);
  const int64_t t0 = b.pacer.NowMs();
  b.Send({kCmdReadChars});
  // The timeout must be longer than the 700 ms delay, or the read would end empty before the
  // answer starts.
  EXPECT_EQ(b.Collect(17, 2000).size(), 17u);
  EXPECT_GE(b.pacer.NowMs() - t0, 700);
}

TEST(InstrumentSimFaults, SilenceForEverKeepsTheInstrumentMute) {
  Bench b;
  // No command is named, so the fault strikes wake-ups too, and a count of -1 is not used up by
  // them.
  Fault mute{FaultKind::Silence};
  mute.times = -1;
  b.sim.AddFault(mute);
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(b.client.WakeUp());
  b.sim.ClearFaults();
  EXPECT_TRUE(b.client.WakeUp());
}

TEST(InstrumentSim, LogRecordsCommandsAndTheirData) {
  Bench b;
  ASSERT_TRUE(b.client.SelectPage(0x0102));
  std::vector<uint8_t> page;
  ASSERT_TRUE(b.client.ReadNextPage(&page));
  const auto log = b.sim.Log();
  // The log has entries beyond the two commands that Commands() lists.
  ASSERT_GE(log.size(), 6u);
  EXPECT_EQ(b.sim.Commands(), (std::vector<uint8_t>{kCmdSelectPage, kCmdReadPage}));
  const LoggedCommand* select = nullptr;
  for (const auto& e : log) {
    // Points into the local log, which must stay unchanged while the pointer is in use; with
    // several matches the last one wins.
    if (e.command == kCmdSelectPage) select = &e;
  }
  ASSERT_NE(select, nullptr);
  // The page number travels low byte first: 0x0102 becomes 0x02, 0x01.
  EXPECT_EQ(select->data, (std::vector<uint8_t>{0x02, 0x01}));
  EXPECT_TRUE(select->answered);
}

TEST(InstrumentSim, SleepingInstrumentWantsAWakeUpFirst) {
  SimOptions opt;
  opt.requireWakeUp = true;
  opt.awakeMs = 2000;
  Bench b(SampleImage(5), opt);
  EXPECT_FALSE(b.client.Command(kCmdReadChars)) << "asleep from the start";
  ASSERT_TRUE(b.client.WakeUp());
  EXPECT_TRUE(b.client.Command(kCmdReadChars));
  // Longer than the 2000 ms for which the instrument stays awake.
  b.pacer.Sleep(3000);
  EXPECT_FALSE(b.client.Command(kCmdStop)) << "fell asleep again";
}

TEST(InstrumentSim, AbandonedFrameIsDropped) {
  Bench b;
  ASSERT_TRUE(b.client.WakeUp());
  ASSERT_TRUE(b.client.Command(kCmdSelectPage));
  b.Send({0x05});  // one of the two page bytes, then the host gives up
  b.pacer.Sleep(1500);
  EXPECT_TRUE(b.client.WakeUp()) << "0x5A after the pause is a wake-up, not page data";
  // A complete selection shows that the stray 0x05 is not counted as part of the new frame.
  EXPECT_TRUE(b.client.SelectPage(5));
}

TEST(InstrumentSim, OtherBaudRateIsNoise) {
  Bench b;
  ASSERT_TRUE(b.link.Configure(9600, 0, 8, 0, 0));
  EXPECT_FALSE(b.client.WakeUp());
  // Back at 38400 baud the same instrument answers, so the noise has left no lasting state.
  ASSERT_TRUE(b.link.Configure(38400, 0, 8, 0, 0));
  EXPECT_TRUE(b.client.WakeUp());
}

TEST(InstrumentSimFiles, B3dRoundTripAndHeaderByVersion) {
  test::TempDir dir;
  for (int version : {0, 5}) {
    InstrumentImage img = SampleImage(version, 10);
    const std::string path = dir.file("v" + std::to_string(version) + ".b3d");
    std::string error;
    ASSERT_TRUE(SaveB3d(path, img, &error)) << error;
    // Version 0 has 256 bytes less, the size of the extended characteristics, which that version
    // does not offer.
    const size_t header = version > 0 ? 1328 : 1072;
    EXPECT_EQ(test::ReadFileBytes(path).size(), header + 10 * 256);
    InstrumentImage back;
    ASSERT_TRUE(LoadB3d(path, &back, &error)) << error;
    EXPECT_EQ(back.chars, img.chars);
    EXPECT_EQ(back.status, img.status);
    EXPECT_EQ(back.memory, img.memory);
    // Before version 3 the memory part starts at address 512, because the first two pages belong
    // to the instruction area.
    EXPECT_EQ(back.memoryBase, version < 3 ? 512u : 0u);
  }
  // 1000 bytes are fewer than even the smaller header of 1072.
  test::WriteFileBytes(dir.file("short.b3d"), std::vector<uint8_t>(1000, 0));
  InstrumentImage img;
  std::string error;
  EXPECT_FALSE(LoadB3d(dir.file("short.b3d"), &img, &error));
  EXPECT_NE(error.find("header"), std::string::npos);
  EXPECT_FALSE(LoadB3d(dir.file("missing.b3d"), &img, &error));
}

TEST(InstrumentSim, BlankCharacteristicsAnswerAllOnes) {
  InstrumentImage img = SampleImage(5);
  std::fill(img.chars.begin(), img.chars.end(), 0xFF);
  Bench b(img);
  std::vector<uint8_t> chars;
  ASSERT_TRUE(b.client.ReadRecord(kCmdReadChars, 16, &chars));
  EXPECT_EQ(chars, std::vector<uint8_t>(16, 0xFF));
  // An erased version field must read as 0 and not as 255.
  EXPECT_EQ(img.Version(), 0);
}

}  // namespace
}  // namespace qv::sim
