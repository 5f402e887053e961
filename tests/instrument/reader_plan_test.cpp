// Planning which part of the memory a data reading asks for.
#include <gtest/gtest.h>

#include "instrument/memory_read_plan.h"

namespace qv {
namespace {

// The two size limits differ on purpose in the default: 256 * 4096 bytes are 1 MiB, while
// memoryKiB says 512. The version 2 case below is refused at page 2048, which is 512 KiB, and the
// version 3 case at blockSize * blockCount.
InstrumentId Third(int version, int blockSize = 256, int blockCount = 4096) {
  InstrumentId id;
  id.number = 321;
  id.present = true;
  id.version = static_cast<uint16_t>(version);
  id.blockSize = blockSize;
  id.blockCount = blockCount;
  id.memoryKiB = 512;
  return id;
}

// One instruction is made for each entry of flags, so the count and the list cannot disagree. A
// negative current stands for a position before the first instruction.
InstrumentStatus Status(int writePage, int writeOffset, int current, std::vector<uint8_t> flags) {
  InstrumentStatus st;
  st.writePage = writePage;
  st.writeOffset = writeOffset;
  st.currentInstruction = current;
  st.instructionCount = static_cast<int>(flags.size());
  for (size_t i = 0; i < flags.size(); ++i) st.instructions[i].flags = flags[i];
  return st;
}

// From version 3 the plan starts at 0 and takes writePage * 256 plus one block: page 10 with 1 KiB
// blocks gives 2560 + 1024 = 3584 bytes. Version 2 starts at 512 and ends with the write page:
// page 40 gives 39 * 256 bytes, and page 1 leaves nothing to read.
TEST(ReaderPlanTest, NormalMemory) {
  struct Case {
    const char* name;
    InstrumentId id;
    InstrumentStatus st;
    int error;
    int64_t start, length;
  } cases[] = {
      {"version 3", Third(3), Status(100, 10, 0, {0x00}), kPlanOk, 0, 100 * 256 + 256},
      {"version 3, 1 KiB blocks", Third(4, 1024, 100), Status(10, 0, 1, {0x00, 0x01}), kPlanOk, 0, 10 * 256 + 1024},
      {"version 2", Third(2), Status(40, 3, 0, {0x00}), kPlanOk, 512, 39 * 256},
      {"version 2, two pages only", Third(2), Status(1, 0, 0, {0x00}), kPlanNoData, 0, 0},
      {"version 2, past the memory", Third(2), Status(2048, 1, 0, {0x00}), kPlanNoData, 0, 0},
      {"version 3, past the memory", Third(3, 256, 10), Status(10, 1, 0, {0x00}), kPlanNoData, 0, 0},
      {"version 3, negative page", Third(3), Status(-1, 0, 0, {0x00}), kPlanNoData, 0, 0},
      {"no instructions", Third(3), Status(10, 0, 0, {}), kPlanNoInstructions, 0, 0},
      // Before the first: the finished instructions count, waiting (bit 7)
      // and unfinished (bit 0) ones do not.
      {"before the first, one finished", Third(3), Status(10, 0, -1, {0x00, 0x80}), kPlanOk, 0, 10 * 256 + 256},
      {"before the first, none finished", Third(3), Status(10, 0, -1, {0x80, 0x01}), kPlanNoInstructions, 0, 0},
      {"two before the first", Third(3), Status(10, 0, -2, {0x00, 0x01}), kPlanNoInstructions, 0, 0},
      {"unknown block size", Third(3, 0, 100), Status(0, 0, 0, {0x00}), kPlanNoData, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DataReadPlan p = PlanDataRead(c.id, c.st);
    EXPECT_EQ(p.error, c.error);
    EXPECT_FALSE(p.ring);
    // Start and length are compared for an accepted plan alone; the zeros in the refused rows are
    // placeholders.
    if (c.error == kPlanOk) {
      EXPECT_EQ(p.start, c.start);
      EXPECT_EQ(p.length, c.length);
    }
  }
  InstrumentId ring = Third(6, 1024, 16);
  ring.memoryMode = kMemoryRing;
  EXPECT_TRUE(PlanDataRead(ring, Status(4, 0, 0, {0x00})).ring);
}

// The end address is that of the last byte, and the length comes out in whole blocks. From 10240
// to 5119 the span wraps: 16384 - (10240 - 5119) = 11263, which becomes 11 * 1024.
TEST(ReaderPlanTest, RingSpanWrapsAtTheEndOfMemory) {
  InstrumentId id = Third(6, 1024, 16);  // 16 KiB
  InstrumentStatus st = Status(4, 0, 0, {0x00});
  struct Case {
    int64_t start, end;
    int64_t length;
    // Pages of 256 bytes holding the first and the last byte: 10240 / 256 = 40 and 5119 / 256 =
    // 19.
    int firstPage, lastPage;
  } cases[] = {
      {2048, 5 * 1024 + 1023, 4 * 1024, 8, 23},               // blocks 2..5
      {10240, 4 * 1024 + 1023, 11 * 1024, 40, 19},            // 10..15 and 0..4: total - (start - end)
      {0, 16 * 1024 - 1, 16 * 1024, 0, 63},                   // the whole memory
      {5 * 1024, 5 * 1024 - 1, 16 * 1024, 20, 19},            // one byte short of a full turn, at most total
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    st.instructions[0].startAddress = static_cast<int>(c.start);
    st.instructions[0].endAddress = static_cast<int>(c.end);
    RingSpan r = PlanRingRead(id, st);
    ASSERT_EQ(r.error, kPlanOk);
    EXPECT_EQ(r.start, c.start);
    EXPECT_EQ(r.length, c.length);
    EXPECT_EQ(r.total, 16 * 1024);
    EXPECT_EQ(r.firstTimePage, c.firstPage);
    EXPECT_EQ(r.lastTimePage, c.lastPage);
  }
  // Addresses outside the memory are refused.
  st.instructions[0].startAddress = 16 * 1024;
  EXPECT_EQ(PlanRingRead(id, st).error, kPlanNoData);
  // The end address still has the valid value of the last case, so the start alone causes the
  // refusal.
  st.instructions[0].startAddress = -1;
  EXPECT_EQ(PlanRingRead(id, st).error, kPlanNoData);
}

TEST(ReaderPlanTest, NarrowingToAChosenInterval) {
  // NarrowRingSpan changes its argument in place, so every case needs a fresh span of 11 blocks
  // from block 10.
  auto span = [] {
    RingSpan r;
    r.start = 10240;
    r.length = 11 * 1024;
    r.total = 16 * 1024;
    r.blockSize = 1024;
    return r;
  };
  const int64_t t1 = 1000000, t2 = 1000000 + 10 * 3600 * 1000LL;
  // Time is spread evenly over the 10 blocks after the first. Half of it is block 5 of the span,
  // so the second half starts 5120 bytes later and keeps blocks 5..10, six in all; the first half
  // keeps 0..5, also six.
  const int64_t half = t1 + (t2 - t1) / 2;
  struct Case {
    const char* name;
    int64_t from, to;
    int64_t start, length;
  } cases[] = {
      {"everything", t1, t2, 10240, 11 * 1024},
      {"second half", half, t2, 10240 + 5120, 6 * 1024},
      {"first half", t1, half, 10240, 6 * 1024},
      {"reversed", t2, half, 10240 + 5120, 6 * 1024},
      {"before the record", t1 - 5000, half, 10240, 6 * 1024},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RingSpan r = span();
    NarrowRingSpan(r, t1, t2, c.from, c.to);
    EXPECT_EQ(r.start, c.start);
    EXPECT_EQ(r.length, c.length);
  }
  // A start that passes the end of memory wraps to its beginning.
  RingSpan r = span();
  // Seven tenths of the time is 7 blocks: 10240 + 7168 = 17408, which passes 16384 and wraps to
  // 1024.
  NarrowRingSpan(r, t1, t2, t1 + (t2 - t1) * 7 / 10, t2);
  EXPECT_EQ(r.start, (10240 + 7 * 1024) % (16 * 1024));
}

TEST(ReaderPlanTest, ReadAllMemory) {
  InstrumentId id = Third(3);
  // With build 0 the first two pages are left out, 512 bytes from both start and length; with
  // build 2 the reading starts at 0.
  id.firmwareBuild = 0;
  DataReadPlan p = PlanReadAll(id, 10);
  EXPECT_EQ(p.start, 512);
  EXPECT_EQ(p.length, 10240 - 512);
  id.firmwareBuild = 2;
  p = PlanReadAll(id, 10);
  EXPECT_EQ(p.start, 0);
  EXPECT_EQ(p.length, 10240);
  // At most the memory size.
  p = PlanReadAll(Third(3, 256, 8), 100);
  // 100 KiB are asked, but 8 blocks of 256 bytes hold 2048, and the two skipped pages come off
  // that.
  EXPECT_EQ(p.length, 2048 - 512);
  EXPECT_EQ(PlanReadAll(Third(3, 0, 8), 10).error, kPlanNoData);

  // Spaces around the number are accepted. Text that is not wholly a number gives 1, even when it
  // begins with digits as "12k" does.
  EXPECT_EQ(ParseKib("10"), 10);
  EXPECT_EQ(ParseKib(" 64 "), 64);
  EXPECT_EQ(ParseKib("abc"), 1);
  EXPECT_EQ(ParseKib(""), 1);
  EXPECT_EQ(ParseKib("12k"), 1);
}

TEST(ReaderPlanTest, ReadingText) {
  // 25856 / 1024 is 25.25. The hundredths are printed as a whole number without padding, so 10
  // bytes over 1 KiB show as a single 0.
  EXPECT_EQ(MemoryReadingText(25856), "Чтение памяти прибора - 25,25K");
  EXPECT_EQ(MemoryReadingText(9728), "Чтение памяти прибора - 9,50K");
  EXPECT_EQ(MemoryReadingText(1024 + 10), "Чтение памяти прибора - 1,0K");
  EXPECT_EQ(PlanErrorText(kPlanNoLink), "Не удалось проинициализироват связь с прибором");
  EXPECT_EQ(PlanErrorText(kPlanQuiet), "");
}

}  // namespace
}  // namespace qv
