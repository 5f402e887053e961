// Raw channel fragments, and the splitting of the first and second models.
#include <gtest/gtest.h>

#include "common/binary.h"
#include "data/channel_splitting.h"
#include "instrument/second_model.h"
#include "support/scripted_services.h"

namespace qv {
namespace {

// ---- fragments ----

TEST(RawFragments, GrowInStepsAndShareTheirBuffer) {
  TPriborChanelFragment f(0, 1000, 4);
  EXPECT_EQ(f.Capacity(), 0);
  const uint8_t s[4] = {1, 2, 3, 4};
  ASSERT_TRUE(f.Append(s));
  EXPECT_EQ(f.Capacity(), 4096 * 4);
  for (int i = 1; i < 4096; ++i) f.Append(s);
  EXPECT_EQ(f.Capacity(), 4096 * 4);
  f.Append(s);
  EXPECT_EQ(f.Capacity(), (4096 + 1024) * 4);
  EXPECT_EQ(f.Count(), 4097);

  TPriborChanelFragment copy = f;
  TPriborChanelFragment third;
  third = copy;
  EXPECT_EQ(f.References(), 3);
  EXPECT_TRUE(third.SharesBufferWith(f));
  // Samples appended through one copy are seen by all.
  copy.Append(s);
  EXPECT_EQ(f.Count(), 4098);
  EXPECT_EQ(third.Data(), f.Data());

  TPriborChanelFragment other(0, 1, 1);
  const uint8_t b = 9;
  other.Append(&b);
  third = other;  // releases its share of f first
  EXPECT_EQ(f.References(), 2);
  EXPECT_EQ(other.References(), 2);
  copy.Release();
  f.Release();  // the last holder frees the buffer (checked by the sanitizers)
  EXPECT_EQ(f.Count(), 0);
  EXPECT_EQ(third.Count(), 1);

  TPriborChanelFragment none(0, 1, 0);
  EXPECT_FALSE(none.Append(s));
  EXPECT_EQ(none.Count(), 0);
}

TEST(RawFragments, RawChannelHoldsSharedCopies) {
  TPriborChanel ch("Манометр", "Температура манометра", kConvManometer, 4);
  TPriborChanelFragment f(5, 10, 2);
  const uint8_t s[2] = {7, 0};
  f.Append(s);
  ch.AddFragment(f);
  ch.AddFragment(f);
  EXPECT_EQ(f.References(), 3);
  EXPECT_EQ(ch.SampleCount(), 2);
  ch.Clear();
  EXPECT_EQ(f.References(), 1);
  EXPECT_FALSE(ch.HasFragments());
}

// ---- second model ----

SecondModelSplitInstruction Cycles(uint8_t mask, uint16_t period, uint8_t m, uint32_t endLinear, uint32_t cycles,
                                   uint8_t flags = 0x00) {
  SecondModelSplitInstruction r;
  r.flags = flags;
  r.channels = mask;
  r.period = static_cast<uint16_t>(period | 0xC000);
  r.divider = m;
  r.endAddress = BankedAddress(endLinear);
  r.cycleCount = cycles;
  return r;
}

constexpr uint32_t kStart = 0xA000;  // linear address where recording starts

RawChannelSet SplitSecond(const SecondModelSplitInput& in, const std::vector<uint8_t>& image, float clockK = 1.0f) {
  RawChannelSet set = MakeSecondModelSlots();
  SplitOptions o;
  o.clockK = clockK;
  SplitSecondModel(in, image.data(), image.size(), o, {}, set);
  return set;
}

// An image with `bytes` written from the recording start on.
std::vector<uint8_t> SecondImage(const std::vector<uint8_t>& bytes) {
  std::vector<uint8_t> image(kStart - 0x8400 + bytes.size(), 0xFF);
  std::copy(bytes.begin(), bytes.end(), image.begin() + (kStart - 0x8400));
  return image;
}

TEST(SecondModelSplit, BankedAddressesAndPeriods) {
  EXPECT_EQ(SecondModelImageOffset(0x1A123), 0x12123 - 0x8400);
  EXPECT_EQ(SecondModelImageOffset(0xA000), kSecondModelWalkStart);
  // A manometer-only instruction, two samples every 5 base periods, then a wait.
  std::vector<uint8_t> bytes = {1, 0, 2, 0, 3, 0, 4, 0};
  SecondModelSplitInput in;
  in.instructions = {Cycles(0, 64, 5, kStart + 8, 2), Cycles(0, 64, 1, kStart + 8, 100, 0x80),
                     Cycles(0, 128, 1, kStart + 8, 0)};
  in.runningIndex = 2;
  in.currentAddress = BankedAddress(kStart + 8);
  const struct {
    float clockK;
    int32_t manometerPeriod;
  } cases[] = {{1.0f, 5000}, {1.25f, 6250}};
  for (const auto& c : cases) {
    const RawChannelSet set = SplitSecond(in, SecondImage(bytes), c.clockK);
    const auto& f = set.Slot(kSlotManometer)->fragments;
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0].period, c.manometerPeriod);
    EXPECT_EQ(f[0].start, 0);
    EXPECT_EQ(f[0].Count(), 2);
    EXPECT_EQ(GetU16(f[0].Sample(1)), 3);
  }
  // With ClockK 1 a base period of 64 is one second.
  SecondModelSplitInput one;
  one.instructions = {Cycles(0x08, 64, 1, kStart + 12, 2)};
  one.runningIndex = 0;
  one.currentAddress = BankedAddress(kStart + 12);
  one.currentCycles = 2;
  const RawChannelSet set = SplitSecond(one, SecondImage({9, 0, 1, 0, 2, 0, 8, 0, 3, 0, 4, 0}));
  EXPECT_EQ(set.Slot(kSlotFastThermometer)->fragments.at(0).period, 1000);
  EXPECT_EQ(set.Slot(kSlotFastThermometer)->SampleCount(), 2);
  EXPECT_EQ(GetU16(set.Slot(kSlotFastThermometer)->fragments[0].Sample(1)), 8);
}

TEST(SecondModelSplit, TimeRunsOnOverWaitsAndUnrecordedInstructions) {
  // Instruction 0: 1 s base period, manometer each cycle, 3 cycles; then a
  // wait of 50 cycles of 1 s; then an unrecorded one of 10 × 2 s; then one
  // with a 1/2 s base period that is running now.
  std::vector<uint8_t> bytes;
  for (int i = 0; i < 5; ++i) bytes.insert(bytes.end(), {static_cast<uint8_t>(i), 0, 0, 0});
  SecondModelSplitInput in;
  in.instructions = {Cycles(0, 64, 1, kStart + 12, 3), Cycles(0, 64, 1, kStart + 12, 50, 0x80),
                     Cycles(0, 128, 1, kStart + 12, 10, 0x80), Cycles(0, 32, 1, kStart + 0, 0, 0x01)};
  in.runningIndex = 3;
  in.currentAddress = BankedAddress(kStart + 20);
  in.currentCycles = 2;
  const RawChannelSet set = SplitSecond(in, SecondImage(bytes));
  const auto& f = set.Slot(kSlotManometer)->fragments;
  ASSERT_EQ(f.size(), 2u);
  EXPECT_EQ(f[0].Count(), 3);
  EXPECT_EQ(f[1].start, 3000 + 50000 + 20000);
  EXPECT_EQ(f[1].period, 500);
  EXPECT_EQ(f[1].Count(), 2);
}

TEST(SecondModelSplit, FlowmeterDifferences) {
  const struct {
    std::vector<uint8_t> counter;
    std::vector<uint8_t> expected;
  } cases[] = {
      {{10, 12, 11}, {0, 2, 2}},               // 255 repeats the previous difference
      {{250, 4, 9}, {0, 10, 5}},               // wrap-around of the counter
      {{10, 12, 6, 20}, {0, 2, 2, 8}},         // after a glitch the reference stays 12
      {{7}, {0}},
  };
  for (const auto& c : cases) {
    SecondModelSplitInput in;
    const uint32_t n = static_cast<uint32_t>(c.counter.size());
    // Flowmeter byte plus a manometer sample per cycle.
    std::vector<uint8_t> bytes;
    for (uint8_t b : c.counter) bytes.insert(bytes.end(), {b, 1, 0, 1, 0});
    in.instructions = {Cycles(0x01, 64, 1, kStart + 5 * n, n)};
    in.runningIndex = 1;
    const RawChannelSet set = SplitSecond(in, SecondImage(bytes));
    const auto& f = set.Slot(kSlotFlowmeter)->fragments;
    ASSERT_EQ(f.size(), 1u);
    ASSERT_EQ(f[0].Count(), static_cast<int32_t>(c.expected.size()));
    for (size_t i = 0; i < c.expected.size(); ++i) EXPECT_EQ(*f[0].Sample(static_cast<int>(i)), c.expected[i]) << i;
  }
}

TEST(SecondModelSplit, GammaCounterCorrections) {
  const struct {
    const char* what;
    std::vector<uint16_t> words;
    std::vector<uint16_t> expected;
  } cases[] = {
      {"differences", {0x0010, 0x0030, 0x0050}, {0, 32, 32}},
      {"a jump above ten times the last value keeps the last value", {0x0010, 0x0030, 0x0050, 0x0200}, {0, 32, 32, 32}},
      {"a jump above 400 after a zero is zero", {0x0010, 0x0010, 0x0300}, {0, 0, 0}},
      {"top bits unlike bits 8 and 9 add 0x100 when bit 7 is clear", {0xC310, 0x4310}, {0, 256}},
      {"... and not when bit 7 is set", {0xC310, 0x4390}, {0, 128}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SecondModelSplitInput in;
    const uint32_t n = static_cast<uint32_t>(c.words.size());
    std::vector<uint8_t> bytes;
    for (uint16_t w : c.words)
      bytes.insert(bytes.end(), {static_cast<uint8_t>(w), static_cast<uint8_t>(w >> 8), 1, 0, 1, 0});
    in.instructions = {Cycles(0x02, 64, 1, kStart + 6 * n, n)};
    in.runningIndex = 1;
    const RawChannelSet set = SplitSecond(in, SecondImage(bytes));
    const auto& f = set.Slot(kSlotGK)->fragments;
    ASSERT_EQ(f.size(), 1u);
    ASSERT_EQ(f[0].Count(), static_cast<int32_t>(n));
    for (uint32_t i = 0; i < n; ++i) EXPECT_EQ(GetU16(f[0].Sample(static_cast<int>(i))), c.expected[i]) << i;
  }
}

TEST(SecondModelSplit, BadStatusNeverReadsOutsideTheImageNorLoops) {
  std::vector<uint8_t> bytes(37, 0x11);
  SecondModelSplitInput in;
  // The end beyond the image, a divider of 0, every channel: the walk ends at
  // the image end, inside a cycle.
  in.instructions = {Cycles(0x0F, 0, 0, 0xFFFFFF, 0xFFFFFF)};
  in.runningIndex = 0;
  in.currentAddress = 0xFFFFFF;
  in.currentCycles = 0xFFFFFF;
  const RawChannelSet set = SplitSecond(in, SecondImage(bytes));
  EXPECT_EQ(set.Slot(kSlotManometer)->SampleCount(), 3);  // 3 cycles of 10 bytes fit into 37
  EXPECT_EQ(set.Slot(kSlotManometer)->fragments[0].period, 0);
  // An end before the image, an absurd running index, an empty image.
  in.instructions = {Cycles(0x0F, 64, 1, 0x100, 5)};
  in.runningIndex = 200;
  EXPECT_FALSE(SplitSecond(in, SecondImage(bytes)).AnyFragments());
  EXPECT_FALSE(SplitSecond(in, {}).AnyFragments());
  in.instructions.clear();
  EXPECT_FALSE(SplitSecond(in, SecondImage(bytes)).AnyFragments());
}

// ---- first model ----

std::vector<uint8_t> FirstImage(const std::vector<uint16_t>& pressures, uint32_t number) {
  std::vector<uint8_t> image(32768, 0);
  for (size_t i = 0; i < pressures.size(); ++i) {
    PutU16(image.data() + 2 * i, pressures[i]);
    PutU16(image.data() + 2 * (8190 + i), static_cast<uint16_t>(1000 + i));
  }
  (void)number;
  return image;
}

RawChannelSet SplitFirst(const std::vector<uint8_t>& image, uint32_t number, int64_t interval = 10) {
  RawChannelSet set = MakeFirstModelSlots();
  FirstModelSplitInput in;
  in.instrumentNumber = number;
  in.intervalSeconds = interval;
  SplitFirstModel(in, image.data(), image.size(), {}, set);
  return set;
}

TEST(FirstModelSplit, TrailingSamplesAreDropped) {
  const struct {
    std::vector<uint16_t> pressures;
    int expected;
  } cases[] = {
      {{}, 0},                    // all zeros: no fragment
      {{5, 6, 7, 8}, 3},          // the last non-zero sample is not included
      {{5}, 0},
      {{5, 6}, 1},
      {{5, 0, 7, 8}, 3},          // zeros inside stay
  };
  for (const auto& c : cases) {
    const RawChannelSet set = SplitFirst(FirstImage(c.pressures, 321), 321);
    const TPriborChanel* man = set.Slot(kSlotManometer);
    EXPECT_EQ(man->SampleCount(), c.expected) << c.pressures.size();
    if (c.expected > 0) {
      EXPECT_EQ(man->fragments[0].period, 10000);
      EXPECT_EQ(man->fragments[0].start, 0);
      EXPECT_EQ(GetU16(man->fragments[0].Sample(0)), c.pressures[0]);
      EXPECT_EQ(GetU16(man->fragments[0].Sample(0) + 2), 1000);
    }
  }
  // Full memory: everything but the last sample.
  std::vector<uint16_t> full(8190, 77);
  EXPECT_EQ(SplitFirst(FirstImage(full, 500), 500).Slot(kSlotManometer)->SampleCount(), 8189);
  // With the third sample from the end non-zero only the trailing zeros go.
  full.back() = 0;
  EXPECT_EQ(SplitFirst(FirstImage(full, 500), 500).Slot(kSlotManometer)->SampleCount(), 8188);
}

TEST(FirstModelSplit, MemoryViewOfBothLayouts) {
  std::vector<uint8_t> image(2 * 32768, 0);
  PutU16(image.data() + 2 * 5, 0x1111);             // block 0, sample 5: pressure
  PutU16(image.data() + 2 * (8190 + 5), 0x2222);    // its temperature
  PutU16(image.data() + 32768 + 2 * 3, 0x3333);     // block 1, sample 3
  PutU16(image.data() + 32768 + 2 * (8190 + 3), 0x4444);
  const TRawPriborData big(image.data(), image.size(), 1000);
  EXPECT_EQ(big.count(), (65536 - 32) / 4);
  EXPECT_EQ(big.Sample(5).pressure, 0x1111);
  EXPECT_EQ(big.Sample(5).temperature, 0x2222);
  EXPECT_EQ(big.Sample(8190 + 3).pressure, 0x3333);
  EXPECT_EQ(big.Sample(8190 + 3).temperature, 0x4444);
  EXPECT_EQ(big.Sample(big.count()).pressure, 0);
  EXPECT_EQ(big.Sample(-1).pressure, 0);
  // More samples counted than the image holds read (0, 0), not past its end.
  const std::vector<uint8_t> cut(image.begin(), image.end() - 100);
  const TRawPriborData tail(cut.data(), cut.size(), 1000);
  EXPECT_EQ(tail.Sample(tail.count() - 1).temperature, 0);

  const TRawPriborData small(image.data(), 32768, 999);
  EXPECT_EQ(small.count(), 8190);
  EXPECT_EQ(small.Sample(5).pressure, 0x1111);
  EXPECT_EQ(small.Sample(5).temperature, 0x2222);
  const std::vector<uint8_t> hundred(image.begin(), image.begin() + 100);
  const TRawPriborData shortImage(hundred.data(), hundred.size(), 999);
  EXPECT_EQ(shortImage.count(), 23);
  EXPECT_EQ(shortImage.Sample(22).temperature, 0);  // its temperature lies beyond the image
  EXPECT_EQ(TRawPriborData(image.data(), 4, 5).count(), 0);
}

}  // namespace
}  // namespace qv
