// The third model's splitting on hand-made pages: the rules a synthesized
// run does not reach, and images that lie about themselves.
#include <gtest/gtest.h>

#include <limits>

#include "common/binary.h"
#include "data/channel_splitting.h"
#include "data/synth_fixture.h"
#include "support/fixtures.h"
#include "support/scripted_services.h"

namespace qv {
namespace {

constexpr int64_t kNoTime = std::numeric_limits<int64_t>::min() / 4;
constexpr int64_t kRef = 1000 * 1000;  // reference time: code 1000 (s)

// Manometer record: flag 0x01, pressure, temperature.
std::vector<uint8_t> Man(uint16_t p, uint16_t t, uint8_t extraFlags = 0) {
  std::vector<uint8_t> r = {static_cast<uint8_t>(0x01 | extraFlags)};
  test::AppendU16(r, p);
  test::AppendU16(r, t);
  return r;
}

// Hand-made pages of one instruction; time codes are seconds.
class Pages {
 public:
  explicit Pages(int pageSize = 256, int build = 1) : pageSize_(pageSize), build_(build) {}

  // Appends a page; returns its offset. `len` < 0: the length of what was put.
  int64_t Add(int instr, const std::vector<std::vector<uint8_t>>& records, bool stamp2, uint32_t stamp,
              uint32_t closing, int len = -1) {
    const int64_t at = static_cast<int64_t>(image.size());
    image.resize(image.size() + pageSize_, 0xFF);
    uint8_t* p = image.data() + at;
    int used = 0;
    if (stamp2) {
      PutU32(p + 2, stamp);
      used = 4;
    }
    for (const auto& r : records) {
      std::copy(r.begin(), r.end(), p + 2 + used);
      used += static_cast<int>(r.size());
    }
    if (len >= 0) used = len;
    p[0] = static_cast<uint8_t>((instr & 0x0F) | (build_ != 0 ? ((used >> 8) & 0x0F) << 4 : 0));
    p[1] = static_cast<uint8_t>(used);
    PutU32(p + pageSize_ - 4, closing);
    return at;
  }

  // n manometer records with pressure codes from `first` on.
  static std::vector<std::vector<uint8_t>> Samples(int n, uint16_t first) {
    std::vector<std::vector<uint8_t>> out;
    for (int i = 0; i < n; ++i) out.push_back(Man(static_cast<uint16_t>(first + i), 30000));
    return out;
  }

  std::vector<uint8_t> image;

 private:
  int pageSize_, build_;
};

ThirdModelSplitInput Input(int version = 3, int build = 1, int release = 3) {
  ThirdModelSplitInput in;
  in.formatVersion = version;
  in.firmwareBuild = build;
  in.firmwareRelease = release;
  in.blockSize = 256;
  in.referenceTimeMs = kRef;
  in.stampToMs = [](uint32_t code) -> int64_t {
    return code == 0 || code == 0xFFFFFFFFu ? kNoTime : static_cast<int64_t>(code) * 1000;
  };
  return in;
}

ThirdModelSplitInstruction Instr(int64_t start, int64_t end, uint16_t channels = 0x0001, uint16_t period = 1) {
  ThirdModelSplitInstruction r;
  r.flags = 0x00;
  r.channelSet = channels;
  r.period = period;
  r.startAddress = start;
  r.endAddress = end;
  return r;
}

RawChannelSet Split(const ThirdModelSplitInput& in, const std::vector<uint8_t>& image, bool noTime = false,
                    Services services = {}) {
  RawChannelSet set = MakeThirdModelSlots(in.formatVersion, in.firmwareBuild, in.channels);
  SplitOptions o;
  o.noTime = noTime;
  SplitThirdModel(in, image.data(), image.size(), o, services, set);
  return set;
}

uint16_t PressureOf(const TPriborChanelFragment& f, int i) { return GetU16(f.Sample(i)); }

TEST(ThirdModelSplit, ManometerPeriodWords) {
  const struct {
    uint16_t word;
    int32_t ms;
  } cases[] = {{0x8000, 500}, {0x8001, 250}, {0x8003, 62}, {5, 5000}, {0, 0}, {0x801F, 1000}, {0xFF00, 500},
               {0x801E, 0}, {32767, 32767000}};
  for (const auto& c : cases) EXPECT_EQ(ThirdModelManometerPeriodMs(c.word), c.ms) << std::hex << c.word;
}

TEST(ThirdModelSplit, FullPagesMakeOneFragmentAtTheFirstPageTime) {
  Pages pages;
  pages.Add(0, Pages::Samples(49, 100), true, 2000, 2049);  // 4 + 49 × 5 = 249 bytes: full
  pages.Add(0, Pages::Samples(50, 149), false, 0, 2099);    // 250 bytes: full
  pages.Add(0, Pages::Samples(50, 199), false, 0, 2149);
  ThirdModelSplitInput in = Input();
  in.instructions = {Instr(0, 3 * 256 - 1)};
  const RawChannelSet set = Split(in, pages.image);
  const TPriborChanel* man = set.Slot(kSlotManometer);
  ASSERT_EQ(man->fragments.size(), 1u);
  EXPECT_EQ(man->fragments[0].start, 2000 * 1000 - kRef);
  EXPECT_EQ(man->fragments[0].period, 1000);
  ASSERT_EQ(man->fragments[0].Count(), 149);
  for (int i = 0; i < 149; ++i) ASSERT_EQ(PressureOf(man->fragments[0], i), 100 + i);
}

TEST(ThirdModelSplit, APageThatIsNotFullEndsThePassAndTheNextStartsAtItsClosingStamp) {
  Pages pages;
  pages.Add(0, Pages::Samples(49, 100), true, 2000, 2049);
  pages.Add(0, Pages::Samples(10, 149), false, 0, 2059);   // the instrument paused here
  pages.Add(0, Pages::Samples(50, 500), false, 0, 2350);   // resumed at 2300, full at 2350
  pages.Add(0, Pages::Samples(20, 550), false, 0, 2370);
  ThirdModelSplitInput in = Input();
  in.instructions = {Instr(0, 4 * 256 - 1)};

  const RawChannelSet set = Split(in, pages.image);
  const auto& f = set.Slot(kSlotManometer)->fragments;
  ASSERT_EQ(f.size(), 2u);
  EXPECT_EQ(f[0].start, 1000 * 1000);
  EXPECT_EQ(f[0].Count(), 59);
  EXPECT_EQ(f[1].start, (2350 - 50) * 1000 - kRef);  // a gap of 300 - 59 s
  EXPECT_EQ(f[1].Count(), 70);
  EXPECT_EQ(PressureOf(f[1], 0), 500);

  // NoTime ignores the stamps: one fragment, no gap.
  const RawChannelSet joined = Split(in, pages.image, true);
  const auto& j = joined.Slot(kSlotManometer)->fragments;
  ASSERT_EQ(j.size(), 1u);
  EXPECT_EQ(j[0].start, 0);
  EXPECT_EQ(j[0].Count(), 129);
}

TEST(ThirdModelSplit, NoTimeJoinsInstructionsWithoutGaps) {
  Pages pages;
  pages.Add(0, Pages::Samples(30, 100), true, 2000, 2030);
  pages.Add(2, Pages::Samples(20, 900), true, 9000, 9040);
  ThirdModelSplitInput in = Input();
  ThirdModelSplitInstruction wait = Instr(0, 0);
  wait.flags = 0x80;
  in.instructions = {Instr(0, 255), wait, Instr(256, 511, 0x0001, 2)};

  const RawChannelSet timedSet = Split(in, pages.image);
    const auto& timed = timedSet.Slot(kSlotManometer)->fragments;
  ASSERT_EQ(timed.size(), 2u);
  EXPECT_EQ(timed[1].start, 9000 * 1000 - kRef);
  EXPECT_EQ(timed[1].period, 2000);

  const RawChannelSet set = Split(in, pages.image, true);
  const auto& f = set.Slot(kSlotManometer)->fragments;
  ASSERT_EQ(f.size(), 2u);
  EXPECT_EQ(f[0].start, 0);
  // The running time moves on by the longest count × period of the pass.
  EXPECT_EQ(f[1].start, 30 * 1000);
}

TEST(ThirdModelSplit, PagesEarlierThanTheReferenceAndOfOtherInstructionsAreDropped) {
  Pages pages;
  pages.Add(0, Pages::Samples(49, 100), true, 2000, 2049);
  pages.Add(0, Pages::Samples(10, 149), false, 0, 2059);  // not full: pass ends
  pages.Add(0, Pages::Samples(10, 300), false, 0, 900);   // resumed page stamped before switch-on
  pages.Add(1, Pages::Samples(10, 400), false, 0, 3000);  // another instruction's page in between
  pages.Add(0, Pages::Samples(10, 500), false, 0, 3010);
  ThirdModelSplitInput in = Input();
  in.instructions = {Instr(0, 5 * 256 - 1)};
  const RawChannelSet fSet = Split(in, pages.image);
    const auto& f = fSet.Slot(kSlotManometer)->fragments;
  ASSERT_EQ(f.size(), 2u);
  EXPECT_EQ(f[0].Count(), 59);
  // The page before switch-on is gone; the pass goes on with the next page
  // of this instruction.
  EXPECT_EQ(f[1].Count(), 10);
  EXPECT_EQ(PressureOf(f[1], 0), 500);
  EXPECT_EQ(f[1].start, 3000 * 1000 - kRef);
}

TEST(ThirdModelSplit, WaitingAndUnrecordedInstructionsContributeNothing) {
  Pages pages;
  pages.Add(0, Pages::Samples(20, 100), true, 2000, 2020);
  ThirdModelSplitInput in = Input();
  ThirdModelSplitInstruction r = Instr(0, 255);
  r.flags = 0x80;
  in.instructions = {r};
  EXPECT_FALSE(Split(in, pages.image).AnyFragments());
  r.flags = 0x04;  // end of the list
  in.instructions = {r};
  EXPECT_FALSE(Split(in, pages.image).AnyFragments());
}

TEST(ThirdModelSplit, RunningInstructionEndsAtTheWritePointer) {
  Pages pages;
  pages.Add(0, Pages::Samples(49, 100), true, 2000, 2049);
  pages.Add(0, Pages::Samples(50, 149), false, 0, 2099);
  ThirdModelSplitInput in = Input();
  ThirdModelSplitInstruction r = Instr(0, 0x7FFFFF);
  r.flags = 0x01;  // in progress
  in.instructions = {r};
  in.currentInstruction = 0;
  in.writePage = 1;  // only the first page is written
  in.writeOffset = 0;
  EXPECT_EQ(Split(in, pages.image).Slot(kSlotManometer)->SampleCount(), 49);
}

TEST(ThirdModelSplit, PageExtentsFollowTheFirmwareBuild) {
  // Build 0: the length is byte 1 alone; records start right after it and
  // the page time comes from the instruction's count.
  {
    Pages pages(256, 0);
    pages.Add(0, Pages::Samples(50, 100), false, 0, 0);
    ThirdModelSplitInput in = Input(1, 0, 0);
    ThirdModelSplitInstruction r = Instr(512, 512 + 255);
    r.count32 = 5000;
    in.instructions = {r};
    const RawChannelSet fSet = Split(in, pages.image);
    const auto& f = fSet.Slot(kSlotManometer)->fragments;
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0].Count(), 50);
    EXPECT_EQ(f[0].start, 5000 * 1000 - kRef);
  }
  // Build 4: every page begins with a stamp.
  {
    Pages pages(256, 4);
    pages.Add(0, Pages::Samples(49, 100), true, 2000, 2049);
    pages.Add(0, Pages::Samples(49, 149), true, 2049, 2098);
    ThirdModelSplitInput in = Input(5, 4, 3);
    in.instructions = {Instr(0, 511)};
    const RawChannelSet fSet = Split(in, pages.image);
    const auto& f = fSet.Slot(kSlotManometer)->fragments;
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0].Count(), 98);
    EXPECT_EQ(PressureOf(f[0], 49), 149);
  }
  // A length of more than 255 needs the high nibble (1 KiB pages).
  {
    Pages pages(1024, 1);
    pages.Add(0, Pages::Samples(200, 100), true, 2000, 2200);
    ThirdModelSplitInput in = Input(3, 1, 3);
    in.blockSize = 1024;
    in.instructions = {Instr(0, 1023)};
    EXPECT_EQ(Split(in, pages.image).Slot(kSlotManometer)->SampleCount(), 200);
  }
}

TEST(ThirdModelSplit, PackedManometerPairsPressuresWithTheLastTemperature) {
  // Build 3 with a fractional period: 2-byte pressures; temperatures follow
  // the voltage byte of records with bit 7.
  std::vector<std::vector<uint8_t>> recs = {
      {0x01, 0x10, 0x00},                    // no temperature seen yet: dropped
      {0x81, 0x11, 0x00, 0x99, 0x34, 0x12},  // held back until this record's temperature 0x1234
      {0x01, 0x12, 0x00},                    // with 0x1234
      {0x80, 0x98, 0x78, 0x56},              // voltage and temperature only
      {0x01, 0x13, 0x00},                    // with 0x5678
  };
  Pages pages;
  pages.Add(0, recs, true, 2000, 2001);
  ThirdModelSplitInput in = Input(4, 3, 3);
  ThirdModelSplitInstruction r = Instr(0, 255, 0x0001, 0x8001);
  r.highBit = true;
  in.instructions = {r};
  const RawChannelSet set = Split(in, pages.image);
  const auto& f = set.Slot(kSlotManometer)->fragments;
  ASSERT_EQ(f.size(), 1u);
  ASSERT_EQ(f[0].Count(), 3);
  EXPECT_EQ(f[0].period, 250);
  const uint16_t expect[3][2] = {{0x11, 0x1234}, {0x12, 0x1234}, {0x13, 0x5678}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(GetU16(f[0].Sample(i)), expect[i][0]);
    EXPECT_EQ(GetU16(f[0].Sample(i) + 2), expect[i][1]);
  }
  const auto& v = set.Slot(kSlotSupplyVoltage)->fragments;
  ASSERT_EQ(v.size(), 1u);
  EXPECT_EQ(v[0].Count(), 2);
  EXPECT_EQ(*v[0].Sample(0), 0x99);
}

TEST(ThirdModelSplit, NoiseMeterFromVersionFiveOnlyWithTheManometerWhenItsCodeIsZero) {
  std::vector<uint8_t> noise(14, 0x22);
  auto rec = [&](uint8_t flags) {
    std::vector<uint8_t> r = flags & 1 ? Man(7, 8, flags & 0xFE) : std::vector<uint8_t>{flags};
    r.insert(r.end(), noise.begin(), noise.end());
    return r;
  };
  const struct {
    int version;
    uint8_t param13;
    int expected;       // noise samples
    int32_t period;     // of slot 8
  } cases[] = {{5, 0xFC, 2, 1000}, {5, 0xFF, 3, 1000}, {4, 0xFC, 3, 1000}, {5, 0xFD, 3, 250}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version * 1000 + c.param13);
    Pages pages;
    // With code 0 (from version 5) the middle record carries no noise sample.
    std::vector<std::vector<uint8_t>> recs = {rec(0x01)};
    if (c.version >= 5 && (c.param13 & 3) == 0) recs.push_back({0x00});
    else recs.push_back(rec(0x00));
    recs.push_back(rec(0x01));
    pages.Add(0, recs, true, 2000, 2001);
    ThirdModelSplitInput in = Input(c.version, 1, 3);
    in.channels = 0x1001;
    ThirdModelSplitInstruction r = Instr(0, 255, 0x1001, 1);
    r.param13 = c.param13;
    in.instructions = {r};
    const RawChannelSet set = Split(in, pages.image);
    ASSERT_TRUE(set.Exists(kSlotNoiseMeter));
    EXPECT_FALSE(set.Exists(kSlotGK));
    const auto& f = set.Slot(kSlotNoiseMeter)->fragments;
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0].Count(), c.expected);
    EXPECT_EQ(f[0].period, c.period);
  }
}

TEST(ThirdModelSplit, SupplyVoltagePeriodRule) {
  const struct {
    int version;
    uint16_t channels, period;
    uint8_t thermometer;
    int32_t expected;
  } cases[] = {
      {2, 0x0001, 300, 0, 60000},      // versions up to 2: always a minute
      {3, 0x0001, 300, 0, 300000},     // only slow main channels: the smallest of them
      {3, 0x0003, 300, 20, 60000},     // a faster thermometer keeps the minute
      {3, 0x4001, 300, 0, 60000},      // an extra channel keeps the minute
      {5, 0x0001, 0x8000, 0, 1000},    // a fast gauge: each second
      {4, 0x0001, 0x8000, 0, 60000},
  };
  for (const auto& c : cases) {
    Pages pages;
    pages.Add(0, {{0x80, 0x55, 0x00, 0x00}}, true, 2000, 2001);  // one voltage byte (+ 2 extra bytes)
    ThirdModelSplitInput in = Input(c.version, 1, 3);
    const int64_t base = c.version < 3 ? 512 : 0;  // device addresses before version 3
    ThirdModelSplitInstruction r = Instr(base, base + 255, c.channels, c.period);
    r.params[0] = c.thermometer;
    in.instructions = {r};
    const RawChannelSet set = Split(in, pages.image);
    const auto& f = set.Slot(kSlotSupplyVoltage)->fragments;
    ASSERT_FALSE(f.empty()) << c.version << " " << c.channels;
    EXPECT_EQ(f[0].period, c.expected) << c.version << " " << std::hex << c.channels << " " << c.period;
  }
}

TEST(ThirdModelSplit, SlotsExistByModelAndCharacteristics) {
  auto names = [](const RawChannelSet& s) {
    std::string out;
    for (int i = 0; i < kRawSlotCount; ++i) out += s.Exists(i) ? '1' : '0';
    return out;
  };
  EXPECT_EQ(names(MakeThirdModelSlots(3, 1, 0x0001)), "1111111101");
  EXPECT_EQ(names(MakeThirdModelSlots(3, 1, 0x1001)), "1100000110");
  EXPECT_EQ(names(MakeSecondModelSlots()), "1111100000");
  EXPECT_EQ(names(MakeFirstModelSlots()), "1000000000");
  const struct {
    int version, build;
    const char* name;
    int32_t kind;
  } collar[] = {{3, 2, "Локатор муфт", 5}, {4, 1, "Локатор муфт", 5}, {4, 2, "Локатор муфт - Максимум", 23},
                {5, 2, "Локатор муфт - Максимум", 24}, {7, 4, "Локатор муфт - Максимум", 24}};
  for (const auto& c : collar) {
    const RawChannelSet s = MakeThirdModelSlots(c.version, c.build, 0x0001);
    EXPECT_EQ(s.Slot(kSlotCollarLocator)->name, c.name) << c.version << c.build;
    EXPECT_EQ(s.Slot(kSlotCollarLocator)->ConvKind, c.kind);
    EXPECT_EQ(s.Slot(kSlotCollarLocator)->sampleSize, 2);
    EXPECT_EQ(SlotCatalogNumber(kSlotCollarLocator, *s.Slot(kSlotCollarLocator)), c.kind == 5 ? 5 : 23);
  }
  EXPECT_EQ(MakeSecondModelSlots().Slot(kSlotCollarLocator)->sampleSize, 1);
}

TEST(ThirdModelSplit, SlotLabelsComeFromTheCatalogueRecords) {
  CXQVLparams params;
  params.PropChan[23].SetShortName("максимумЛМ");
  params.PropChan[23].SetUnit("у.е.");
  RawChannelSet s = MakeThirdModelSlots(4, 2, 0x0003);
  ApplyChannelLabels(s, params.PropChan.data());
  EXPECT_EQ(s.Slot(kSlotManometer)->shortName, "P");
  EXPECT_EQ(s.Slot(kSlotManometer)->unit, "МПа");
  EXPECT_EQ(s.Slot(kSlotFastThermometer)->shortName, "T");
  EXPECT_EQ(s.Slot(kSlotSupplyVoltage)->shortName, "Uпит.");
  EXPECT_EQ(s.Slot(kSlotCollarLocator)->shortName, "максиму");  // at most 7 characters
  EXPECT_EQ(s.Slot(kSlotCollarLocator)->unit, "у.е.");
}

// ---- images that lie ----

TEST(ThirdModelSplit, BadImagesStopOrSkipAndNeverReadOutside) {
  // Pages that claim more than they hold are skipped; the walk goes on.
  {
    Pages pages;
    pages.Add(0, Pages::Samples(49, 100), true, 2000, 2049, 0xFFF);
    pages.Add(0, Pages::Samples(49, 149), false, 0, 2098);
    ThirdModelSplitInput in = Input();
    in.instructions = {Instr(0, 511)};
    EXPECT_EQ(Split(in, pages.image).Slot(kSlotManometer)->SampleCount(), 49);
  }
  // A record that runs past the data end ends the page.
  {
    Pages pages;
    pages.Add(0, Pages::Samples(10, 100), true, 2000, 2010, 4 + 10 * 5 - 2);
    ThirdModelSplitInput in = Input();
    in.instructions = {Instr(0, 255)};
    EXPECT_EQ(Split(in, pages.image).Slot(kSlotManometer)->SampleCount(), 9);
  }
  // Start beyond the image, negative start, end beyond the image, a cut page.
  {
    Pages pages;
    pages.Add(0, Pages::Samples(49, 100), true, 2000, 2049);
    pages.Add(0, Pages::Samples(49, 149), false, 0, 2098);
    std::vector<uint8_t> cut(pages.image.begin(), pages.image.begin() + 256 + 100);
    ThirdModelSplitInput in = Input();
    in.instructions = {Instr(0, 0x7FFFFFFF)};
    const RawChannelSet set = Split(in, cut);
    // The cut page has no closing stamp but a pass not continuing needs none:
    // its records up to the image end are read.
    EXPECT_EQ(set.Slot(kSlotManometer)->SampleCount(), 49 + 19);
    in.instructions = {Instr(-256, 255), Instr(1 << 20, (1 << 20) + 255)};
    EXPECT_FALSE(Split(in, pages.image).AnyFragments());
  }
  // Zero periods and a block size the instrument does not have: no loop, the
  // pages are read as 256-byte pages.
  {
    Pages pages;
    pages.Add(0, Pages::Samples(49, 100), true, 2000, 2049);
    ThirdModelSplitInput in = Input();
    in.blockSize = 0;
    in.instructions = {Instr(0, 255, 0x001F, 0)};
    const RawChannelSet set = Split(in, pages.image);
    EXPECT_EQ(set.Slot(kSlotManometer)->fragments.at(0).period, 0);
    EXPECT_EQ(set.Slot(kSlotManometer)->SampleCount(), 49);
  }
  // Every page not full: one pass per page, each ending, never looping.
  {
    Pages pages;
    for (int i = 0; i < 64; ++i) pages.Add(0, Pages::Samples(3, 100), i == 0, 2000, 2003 + i * 10);
    ThirdModelSplitInput in = Input();
    in.instructions = {Instr(0, 64 * 256 - 1)};
    const RawChannelSet set = Split(in, pages.image);
    EXPECT_EQ(set.Slot(kSlotManometer)->fragments.size(), 64u);
  }
}

// ---- progress ----

TEST(ThirdModelSplit, ProgressAtEveryPassAndEvery5000Bytes) {
  sim::RunDescription r = sim::StandardRun(ModelThird, 2);
  const sim::SynthesizedRun run = sim::Synthesize(r);
  test::ScriptedServices services;
  const RawChannelSet set = test::SplitSynthesized(run, {}, services.services());
  ASSERT_TRUE(set.AnyFragments());
  const auto statuses = services.status.statuses();
  int passes = 0, percents = 0;
  for (const auto& [panel, text] : statuses) {
    if (panel == 1 && text.rfind(kSplitStatusText, 0) == 0) ++passes;
    if (panel == 2 && !text.empty()) {
      ++percents;
      EXPECT_NE(text.find('.'), std::string::npos) << text;  // one decimal
    }
  }
  // Two passes over each of three passes of the two measuring instructions
  // (counting, then storing), and a report per 5000 bytes of each walk.
  EXPECT_EQ(passes, 2 * 3);
  EXPECT_GE(services.pacer.pumps(), 2 * static_cast<int64_t>(run.image.size() / 5000));
  EXPECT_GE(percents, 8);
  EXPECT_EQ(statuses.back().second, "");  // cleared at the end
  EXPECT_EQ(services.status.last(1), "");
  EXPECT_NE(std::find_if(statuses.begin(), statuses.end(),
                         [](const auto& s) { return s.second == std::string(kSplitStatusText) + "4"; }),
            statuses.end());
}

}  // namespace
}  // namespace qv
