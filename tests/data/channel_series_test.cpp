/*
 * Checks sample fragments, the lists that hold them and the small channel helpers around them. A
 * fragment owns or views a counted buffer; copying one adds a holder, and the buffer goes when the
 * last holder lets go. Many expectations therefore read References() to prove that samples were
 * shared. The min/max summary hangs on the same buffer, and the list tests build on fragment
 * copies to check growth, copying and sorting.
 */
#include "data/channel_series.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace qv {
namespace {

// Sets no type, so it relies on a new fragment holding floats. The check is EXPECT because the
// ASSERT macros return without a value and cannot be used in a function that returns one. An empty
// vector fails the check, since a count of 0 is refused.
TYTFragment FloatFragment(int64_t start, int64_t period, std::vector<float> values) {
  TYTFragment f;
  f.start = start;
  f.period = period;
  EXPECT_TRUE(f.SetSamples(values.data(), static_cast<int32_t>(values.size())));
  return f;
}

TEST(TYTFragment, RefusesEmptyAndOversizedSampleCounts) {
  // One element more than the limit, so even the oversized count names memory that exists and the
  // refusal rests on the count alone.
  std::vector<float> big(kMaxFragmentSamples + 1, 1.0f);
  for (int32_t n : {0, -3, kMaxFragmentSamples + 1}) {
    TYTFragment f;
    EXPECT_FALSE(f.SetSamples(big.data(), n)) << n;
    EXPECT_TRUE(f.Empty());
    EXPECT_EQ(f.Buffer(), nullptr);
    EXPECT_EQ(f.References(), 0);
  }
  TYTFragment f;
  EXPECT_TRUE(f.SetSamples(big.data(), kMaxFragmentSamples));
  EXPECT_EQ(f.Count(), kMaxFragmentSamples);
  EXPECT_EQ(f.References(), 1);
}

TEST(TYTFragment, RefusalKeepsTheSamplesAlreadyHeld) {
  TYTFragment f = FloatFragment(0, 1, {1, 2, 3});
  EXPECT_FALSE(f.SetSamples(nullptr, 5));
  // The source is the fragment's own buffer, so releasing the old samples before checking the
  // count would lose them.
  EXPECT_FALSE(f.SetSamples(f.Buffer(), 0));
  EXPECT_EQ(f.Count(), 3);
  EXPECT_EQ(f.ValueAt(2), 3.0);
}

TEST(TYTFragment, UnknownTypeIsRefusedAndTypeIsFixedWhileHeld) {
  TYTFragment f;
  EXPECT_EQ(f.Type(), kSampleF32);  // a new fragment holds floats
  ASSERT_TRUE(f.SetType(9));
  uint8_t raw[4] = {1, 2, 3, 4};
  // SetType accepts the unknown type 9; the refusal comes here, when a sample size is needed.
  EXPECT_FALSE(f.SetSamples(raw, 4));
  ASSERT_TRUE(f.SetType(kSampleU8));
  ASSERT_TRUE(f.SetSamples(raw, 4));
  EXPECT_FALSE(f.SetType(kSampleI32));  // would read past the 4 bytes held
  EXPECT_EQ(f.Type(), kSampleU8);
  f.Release();
  EXPECT_TRUE(f.SetType(kSampleI32));
}

TEST(TYTFragment, ValueAtReadsEveryType) {
  struct Case {
    uint8_t type;
    std::vector<uint8_t> bytes;
    int index;
    double value;
  };
  // Bytes are listed low byte first: FE FF is 0xFFFE, which is -2 as a signed 16-bit value, and 00
  // 00 C0 3F is 0x3FC00000, which is 1.5 as a float. The 32-bit rows use extreme values to catch a
  // wrong sign.
  const Case cases[] = {
      {kSampleU8, {7, 200}, 1, 200.0},
      {kSampleI16, {0x34, 0x12, 0xFE, 0xFF}, 1, -2.0},
      {kSampleU16, {1, 0, 2, 0, 3, 0, 0xFF, 0xFF}, 3, 65535.0},
      {kSampleI32, {0, 0, 0, 0x80}, 0, -2147483648.0},
      {kSampleU32, {0xFF, 0xFF, 0xFF, 0xFF}, 0, 4294967295.0},
      {kSampleF32, {0, 0, 0xC0, 0x3F}, 0, 1.5},
  };
  for (const Case& c : cases) {
    TYTFragment f;
    ASSERT_TRUE(f.SetType(c.type));
    // The count is in samples, not bytes: 8 bytes of a 2-byte type give 4 samples, so index 3 is
    // the last.
    const int32_t n = static_cast<int32_t>(c.bytes.size()) / SampleSize(c.type);
    ASSERT_TRUE(f.SetSamples(c.bytes.data(), n));
    EXPECT_EQ(f.ValueAt(c.index), c.value) << "type " << int(c.type);
  }
}

TEST(TYTFragment, CopiesShareOneBufferAndTheLastHolderFreesItOnce) {
  static uint8_t view[16] = {0, 0, 0, 0, 10, 20, 30, 40};
  int unmapped = 0;
  const uint8_t* unmappedBase = nullptr;
  {
    TYTFragment a;
    ASSERT_TRUE(a.SetType(kSampleU8));
    // The samples begin 4 bytes into the view, so ValueAt(3) reads view[7], which is 40. The
    // callback must still receive the start of the view, because that is the address an unmapping
    // needs.
    ASSERT_TRUE(a.SetView(view, 4, 4, [&](const uint8_t* base) {
      ++unmapped;
      unmappedBase = base;
    }));
    EXPECT_TRUE(a.Mapped());
    EXPECT_EQ(a.ViewOffset(), 4);
    EXPECT_EQ(a.ValueAt(3), 40.0);
    TYTFragment b(a);
    TYTFragment c;
    c = b;
    EXPECT_EQ(a.References(), 3);
    EXPECT_EQ(b.Buffer(), a.Buffer());
    EXPECT_EQ(c.Buffer(), a.Buffer());
    a.Release();
    EXPECT_TRUE(a.Empty());
    EXPECT_EQ(c.References(), 2);
    b.Release();
    b.Release();  // a second release of an empty holder drops nothing
    EXPECT_EQ(c.References(), 1);
    EXPECT_EQ(unmapped, 0);
    EXPECT_EQ(c.ValueAt(0), 10.0);
  }  // c goes last
  EXPECT_EQ(unmapped, 1);
  EXPECT_EQ(unmappedBase, view);
}

TEST(TYTFragment, AssignmentBetweenCopiesOfOneBufferKeepsIt) {
  TYTFragment a = FloatFragment(0, 1, {5, 6});
  TYTFragment b(a);
  a = b;  // same buffer: must not be freed on the way
  a = a;
  EXPECT_EQ(a.References(), 2);
  EXPECT_EQ(a.ValueAt(1), 6.0);
  // A move hands over b's share without adding one, so the count stays at 2, now held by a and
  // moved.
  TYTFragment moved(std::move(b));
  EXPECT_TRUE(b.Empty());
  EXPECT_EQ(moved.References(), 2);
}

TEST(SampleSummary, RangeMatchesAScanForAnyWindow) {
  std::mt19937 rng(17);
  std::uniform_real_distribution<float> val(-1000.0f, 1000.0f);
  for (int32_t n : {1, 63, 64, 65, 4096, 70001}) {
    std::vector<float> v(static_cast<size_t>(n));
    for (float& x : v) x = val(rng);
    if (n > 100) v[50] = std::numeric_limits<float>::quiet_NaN();
    TYTFragment f = FloatFragment(0, 1, v);
    // The upper bound n is included, so a window can reach the end of the samples, and a == b
    // gives an empty one.
    std::uniform_int_distribution<int32_t> pos(0, n);
    for (int k = 0; k < 200; ++k) {
      int32_t a = pos(rng), b = pos(rng);
      if (a > b) std::swap(a, b);
      double mx = NAN, mn = NAN, smx = NAN, smn = NAN;
      for (int32_t i = a; i < b; ++i) TakeMinMax(v[static_cast<size_t>(i)], mx, mn);
      f.RangeMinMax(a, b, smx, smn);
      // NaN stands for "no value found", as in an empty window. It compares unequal to itself, so
      // it needs its own branch.
      if (std::isnan(mx)) {
        EXPECT_TRUE(std::isnan(smx)) << n << " " << a << ".." << b;
      } else {
        EXPECT_EQ(smx, mx) << n << " " << a << ".." << b;
        EXPECT_EQ(smn, mn) << n << " " << a << ".." << b;
      }
    }
  }
}

TEST(SampleSummary, IsBuiltOnceAndSharedByCopies) {
  std::vector<float> v(10000, 2.0f);
  TYTFragment a = FloatFragment(0, 1, v);
  TYTFragment b(a);
  const SampleSummary* s = a.Summary();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(b.Summary(), s);
  EXPECT_GE(s->LevelCount(), 2);
  a.Release();
  EXPECT_EQ(b.Summary(), s);  // lives with the buffer
  EXPECT_EQ(a.Summary(), nullptr);
}

TEST(TYTFragmentList, GrowsByStepOrPercentage) {
  TYTFragment f = FloatFragment(0, 1, {1});
  TYTFragmentList list;
  EXPECT_EQ(list.Growth(), 10);
  list.Add(f);
  EXPECT_EQ(list.Capacity(), 5);  // the first addition makes room for 5
  // The sixth addition finds the 5 places full and triggers the growth.
  for (int i = 0; i < 5; ++i) list.Add(f);
  EXPECT_EQ(list.Capacity(), 15);  // 5 + 10
  EXPECT_EQ(list.Count(), 6);
  EXPECT_EQ(list.ValidCount(), 6);
  // One reference is f itself and six are the list entries.
  EXPECT_EQ(f.References(), 7);

  TYTFragmentList pct;
  // A negative growth is a percentage of the current capacity. Integer division makes 50 * 5 / 100
  // equal 2, and the added 1 ensures progress even when the quotient is 0.
  pct.SetGrowth(-50);
  for (int i = 0; i < 6; ++i) pct.Add(f);
  EXPECT_EQ(pct.Capacity(), 8);  // 5 + (50 * 5 / 100 + 1)
  TYTFragmentList zero;
  zero.SetGrowth(0);
  for (int i = 0; i < 7; ++i) zero.Add(f);
  EXPECT_EQ(zero.Capacity(), 7);  // 5 + 1, then 6 + 1

  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.ValidCount(), 0);
  EXPECT_EQ(list.Capacity(), 0);
  // Clearing gave back the first list's six references; f, pct and zero keep theirs.
  EXPECT_EQ(f.References(), 1 + 6 + 7);
}

TEST(TYTFragmentList, CopySharesBuffersAndTakesTheGrowth) {
  TYTFragmentList a;
  a.SetGrowth(3);
  // The temporary is gone after this statement, so the list entry is the sole holder and later
  // counts show just what Copy adds.
  a.Add(FloatFragment(0, 1, {1, 2}));
  a.Add(FloatFragment(10, 1, {3}));
  TYTFragmentList b;
  b.Copy(a);
  EXPECT_EQ(b.Count(), 2);
  EXPECT_EQ(b.ValidCount(), 2);
  EXPECT_EQ(b.Growth(), 3);
  EXPECT_EQ(b[0].Buffer(), a[0].Buffer());
  EXPECT_EQ(a[1].References(), 2);
  a.Clear();
  EXPECT_EQ(b[1].References(), 1);
  EXPECT_EQ(b[1].ValueAt(0), 3.0);
}

TEST(TYTFragmentList, SortByStartIsStableAndHonoursDirection) {
  // Starts 30, 10(a), 20, 10(b): the value tells the fragments apart.
  auto make = [] {
    TYTFragmentList l;
    l.Add(FloatFragment(30, 1, {1}));
    l.Add(FloatFragment(10, 1, {2}));
    l.Add(FloatFragment(20, 1, {3}));
    l.Add(FloatFragment(10, 1, {4}));
    return l;
  };
  auto order = [](const TYTFragmentList& l) {
    std::vector<int> v;
    for (int32_t i = 0; i < l.Count(); ++i) v.push_back(static_cast<int>(l[i].ValueAt(0)));
    return v;
  };
  // The sign of a picks the direction. When a is 0, flag decides between an ascending sort and
  // leaving the order alone.
  struct Case {
    int64_t a;
    bool flag;
    std::vector<int> expected;
  };
  const Case cases[] = {
      {5, false, {2, 4, 3, 1}},   // ascending, the earlier of the equal starts first
      {0, true, {2, 4, 3, 1}},
      {-5, false, {1, 3, 2, 4}},  // descending
      {0, false, {1, 2, 3, 4}},   // nothing happens
  };
  for (const Case& c : cases) {
    TYTFragmentList l = make();
    l.SortByStart(c.a, c.flag);
    EXPECT_EQ(order(l), c.expected) << c.a << " " << c.flag;
    EXPECT_EQ(l[0].References(), 1);  // the swap shared, it did not duplicate
  }
  // A plain swap would carry 20(a) past 20(b) here.
  TYTFragmentList eq;
  eq.Add(FloatFragment(20, 1, {1}));
  eq.Add(FloatFragment(20, 1, {2}));
  eq.Add(FloatFragment(10, 1, {3}));
  // Exchanging the first and last entries would give 3, 2, 1; a stable sort must give 3, 1, 2.
  eq.SortByStart(1);
  EXPECT_EQ(order(eq), (std::vector<int>{3, 1, 2}));
  // Only the valid entries take part.
  TYTFragmentList l = make();
  // Starts 30 and 10 change places, while the entries with values 3 and 4 stay put, although a
  // full sort would move 4 to second place.
  l.SetValidCount(2);
  l.SortByStart(1);
  EXPECT_EQ(order(l), (std::vector<int>{2, 1, 3, 4}));
}

TEST(TChanel, StartsEmptyAndNamesItsComponent) {
  TChanel ch;
  EXPECT_EQ(ch.number, 0);
  EXPECT_FALSE(ch.checked);
  EXPECT_EQ(ch.tag, 0);
  EXPECT_TRUE(ch.caption.empty());
  EXPECT_EQ(ch.series.Count(), 0);
  ch.number = 14;
  EXPECT_EQ(ch.ComponentName(), "Chanel14Mi");
}

TEST(DisplayMask, SetsAndClearsTheBitOfTheTagModulo32) {
  uint32_t mask = 0;
  SetDisplayMaskBit(mask, 3, true);
  SetDisplayMaskBit(mask, 33, true);  // bit 1
  SetDisplayMaskBit(mask, 31, true);
  // Bits 3, 1 and 31 add up to 0x8 + 0x2 + 0x80000000.
  EXPECT_EQ(mask, 0x8000000Au);
  SetDisplayMaskBit(mask, 35, false);  // bit 3
  EXPECT_EQ(mask, 0x80000002u);
}

}  // namespace
}  // namespace qv
