/*
 * Pins down the byte level of the counter link without a port or a thread. Encoded frames go
 * through RingBuf into FindFrame, which fills a RawFrame; PayloadSumOk judges its sum separately,
 * and DecodeFrame turns it into numbers. Outgoing commands are compared byte by byte, the clock
 * and truncation helpers with tables of values. The finder consumes the ring as it goes, so a call
 * on one ring depends on the calls before it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

#include "recorder/counter_protocol.h"

namespace qv {
namespace {

std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST(RingBuf, WrapsAcrossTheEndAndNormalisesBothPositions) {
  RingBuf ring;
  std::vector<uint8_t> bytes(1000);
  // The values wrap modulo 256, so byte 990 holds 222 and byte 999 holds 231; the casts further
  // down rely on that.
  std::iota(bytes.begin(), bytes.end(), 0);
  ASSERT_TRUE(ring.Put(bytes.data(), bytes.size()));
  ring.Advance(990);
  EXPECT_EQ(ring.Pending(), 10u);
  // 100 more bytes: 24 before the end, 76 from the start of the array.
  std::vector<uint8_t> more(100);
  std::iota(more.begin(), more.end(), 100);
  ASSERT_TRUE(ring.Put(more.data(), more.size()));
  EXPECT_EQ(ring.WritePos(), 1100u);  // write is past the size, read is not yet
  EXPECT_EQ(ring.Pending(), 110u);
  std::vector<uint8_t> out(110);
  // Reading 110 bytes from 990 also ends at 1100, and 1100 - 1024 = 76.
  ring.Take(out.data(), 110);
  EXPECT_EQ(out[0], static_cast<uint8_t>(990));
  EXPECT_EQ(out[9], static_cast<uint8_t>(999));
  EXPECT_EQ(out[10], 100);
  EXPECT_EQ(out[109], 199);
  // Both positions passed the size: both reduced.
  EXPECT_EQ(ring.ReadPos(), 76u);
  EXPECT_EQ(ring.WritePos(), 76u);
}

TEST(RingBuf, RefusesWhatDoesNotFitIntoTheFreeRoom) {
  RingBuf ring;
  std::vector<uint8_t> bytes(1000, 7);
  ASSERT_TRUE(ring.Put(bytes.data(), bytes.size()));
  // 1000 of 1024 bytes are taken. A refused Put stores nothing, not even the part that would fit,
  // yet the ring can be filled to its last byte.
  EXPECT_EQ(ring.Free(), 24u);
  EXPECT_FALSE(ring.Put(bytes.data(), 25));
  EXPECT_EQ(ring.Pending(), 1000u);
  EXPECT_TRUE(ring.Put(bytes.data(), 24));
  EXPECT_EQ(ring.Free(), 0u);
}

TEST(FrameFinder, FindsEachKindAndSkipsBytesBeforeTheSync) {
  const auto shortF = EncodeShortFrame(123, 456, StatusByte(3, true));
  const auto long1 = EncodeLongFrame(1, 10, 20, 30, -40, 50, StatusByte(0, false));
  const auto long0 = EncodeLongFrame(0, 1, 2, 3, 4, 5, StatusByte(63, false));
  // A frame is taken once a byte beyond it is there. The stray 0xFF serves the short frame, long0
  // serves long1, and the five trailing bytes serve long0.
  const auto bytes = Concat({{0x00, 0xDD, 0x17}, shortF, {0xFF}, long1, long0, {0x01, 0x02, 0x03, 0x04, 0x05}});
  RingBuf ring;
  ASSERT_TRUE(ring.Put(bytes.data(), bytes.size()));
  RawFrame f;
  ASSERT_TRUE(FindFrame(ring, &f));
  EXPECT_EQ(f.kind, FrameKind::Short);
  EXPECT_TRUE(PayloadSumOk(f));
  CounterFrame d = DecodeFrame(f);
  EXPECT_FALSE(d.isLong);
  EXPECT_EQ(d.count, 123);
  EXPECT_EQ(d.time, 456);
  EXPECT_EQ(d.status, 3);
  EXPECT_TRUE(d.mark);

  ASSERT_TRUE(FindFrame(ring, &f));
  EXPECT_EQ(f.kind, FrameKind::Long1);
  d = DecodeFrame(f);
  EXPECT_TRUE(d.isLong);
  EXPECT_EQ(d.windowLow, 10);
  EXPECT_EQ(d.expectedMark, 20);
  EXPECT_EQ(d.windowHigh, 30);
  EXPECT_EQ(d.count, -40);
  EXPECT_EQ(d.time, 50);

  ASSERT_TRUE(FindFrame(ring, &f));
  EXPECT_EQ(f.kind, FrameKind::Long0);
  EXPECT_EQ(DecodeFrame(f).status, 63);
  // Five stray bytes: skipped down to four, then the finder waits.
  EXPECT_FALSE(FindFrame(ring, &f));
  EXPECT_EQ(ring.Pending(), 4u);
}

TEST(FrameFinder, WaitsOnTheSyncUntilTheWholeFrameIsIn) {
  const auto frame = EncodeLongFrame(1, 0, 0, 0, 77, 88, 0);
  RingBuf ring;
  // Up to payload + 2 bytes the frame counts as incomplete.
  for (size_t n = 5; n <= frame.size(); ++n) {
    RingBuf r;
    ASSERT_TRUE(r.Put(frame.data(), n));
    RawFrame f;
    EXPECT_FALSE(FindFrame(r, &f)) << n;
    EXPECT_EQ(r.Pending(), n) << "read stays on the sync";
  }
  // One byte more than the frame: found.
  auto plus = frame;
  plus.push_back(0x00);
  ASSERT_TRUE(ring.Put(plus.data(), plus.size()));
  RawFrame f;
  ASSERT_TRUE(FindFrame(ring, &f));
  EXPECT_EQ(DecodeFrame(f).count, 77);
}

TEST(FrameFinder, DetectsAWrongPayloadSum) {
  auto frame = EncodeShortFrame(1, 2, 0);
  // Flipping one payload bit moves the sum by 16 modulo 256, so it cannot match. The frame is
  // still found: checking the sum is left to the caller.
  frame[5] ^= 0x10;
  frame.push_back(0);
  RingBuf ring;
  ASSERT_TRUE(ring.Put(frame.data(), frame.size()));
  RawFrame f;
  ASSERT_TRUE(FindFrame(ring, &f));
  EXPECT_FALSE(PayloadSumOk(f));
}

TEST(CounterCommands, CarryTheirCheckBytes) {
  const auto count = EncodeSetCount(5000);
  ASSERT_EQ(count.size(), 6u);
  EXPECT_EQ(count[0], 0x53);
  // 5000 is 0x1388, sent low byte first. The check byte brings the data to zero modulo 256: 0x88 +
  // 0x13 + 0x65 = 0x100.
  EXPECT_EQ(count[1], 0x88);
  EXPECT_EQ(count[2], 0x13);
  EXPECT_EQ(static_cast<uint8_t>(count[1] + count[2] + count[3] + count[4] + count[5]), 0);

  const auto window = EncodeSetWindow(-100, 50);
  ASSERT_EQ(window.size(), 10u);
  EXPECT_EQ(window[0], 0x18);
  // -100 is 0xFFFFFF9C: 0x9C comes first and byte 4 is the top 0xFF. The second bound starts at
  // byte 5.
  EXPECT_EQ(window[1], 0x9C);
  EXPECT_EQ(window[4], 0xFF);
  EXPECT_EQ(window[5], 50);
  uint8_t sum = 0;
  for (size_t i = 1; i < window.size(); ++i) sum = static_cast<uint8_t>(sum + window[i]);
  EXPECT_EQ(sum, 0) << "the command byte is not counted";
}

TEST(CounterCommands, AnswerToAStatus) {
  struct Case {
    int status;
    uint8_t command;
  } cases[] = {{1, 0xF1}, {3, 0xF1}, {5, 0xF1}, {6, 0xFF}, {63, 0xFF}};
  for (const auto& c : cases) EXPECT_EQ(AckCommand(AckFor(c.status)), c.command) << c.status;
  EXPECT_EQ(AckCommand(40), 0xFF);
}

TEST(CounterTime, Type0ClockConvertsToHundredths) {
  // Scaled by 25/24 with the fraction dropped: 23 x 25 / 24 = 23.96 gives 23, while 24 gives
  // exactly 25.
  struct Case {
    int32_t raw, hundredths;
  } cases[] = {{96, 100}, {0, 0}, {1, 1}, {23, 23}, {24, 25}, {-96, -100}, {1000000000, 1041666666}};
  // 1e9 x 25 overflows 32 bits: the product is taken in 64 bits.
  for (const auto& c : cases) EXPECT_EQ(Type0TimeToHundredths(c.raw), c.hundredths) << c.raw;
}

TEST(CounterCommands, TruncationTowardZeroSaturates) {
  EXPECT_EQ(TruncToI32(5000.9), 5000);
  EXPECT_EQ(TruncToI32(-5.9), -5);
  // A plain cast of an out-of-range or NaN double to int is undefined in C++, so the helper
  // settles these inputs itself: the nearest limit, or 0 for NaN.
  EXPECT_EQ(TruncToI32(1e12), 2147483647);
  EXPECT_EQ(TruncToI32(-1e12), -2147483647 - 1);
  EXPECT_EQ(TruncToI32(std::nan("")), 0);
}

}  // namespace
}  // namespace qv
