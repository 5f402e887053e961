/*
 * Checks how the depth log loads, repairs, queries and saves depth files. Most tests build an
 * image with DepthImage or AppendBlock, write it to a temporary directory, load it through the
 * fixture and compare records, instants and the message shown. A load replaces the contents of the
 * fixture's log, and a failed one leaves it empty, so values needed from an earlier load have to
 * be copied first. Time words are converted by a factor that depends on the file version, and
 * chained blocks are brought onto one time axis.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/last_error.h"
#include "depth/depth_log.h"
#include "depth/depth_fixtures.h"
#include "support/scripted_services.h"

namespace qv {
namespace {

using test::Civil;
using test::DepthImage;
using test::RecordSpec;

// The 450 ms are a whole number of hundredths, so they survive the header, which keeps no finer
// part of a second. Tests that compare milliseconds rely on this.
const CivilTime kT0 = Civil(2023, 5, 17, 10, 20, 30, 450);

// What one load returned and showed. The texts are empty and the icon None when no message came,
// so a test can check for silence as well.
struct Loaded {
  bool ok;
  std::string text;  // message shown, empty when none
  std::string caption;
  MsgIcon icon = MsgIcon::None;
};

// Each test gets its own directory and an empty log. LoadFile uses a new notifier for each call,
// so the returned text belongs to that load alone, while the log itself is shared by the loads of
// one test.
class DepthLogTest : public ::testing::Test {
 protected:
  std::string Write(const std::vector<uint8_t>& image, const std::string& name = "d.log") {
    std::string path = dir.file(name);
    test::WriteFileBytes(path, image);
    return path;
  }
  Loaded LoadFile(const std::string& path, DepthLoadOptions options = {}, DepthLoadInfo* info = nullptr) {
    test::ScriptedNotifier n;
    Loaded r{log.LoadFromFile(path, n, options, info), "", ""};
    auto m = n.messages();
    // A load may show one message at most. The first is copied out because the notifier ends with
    // this call.
    EXPECT_LE(m.size(), 1u);
    if (!m.empty()) {
      r.text = m[0].request.text;
      r.caption = m[0].request.caption;
      r.icon = m[0].request.icon;
    }
    return r;
  }
  // Splits a dump at CR LF and fails the test if the last line has no such ending. The file is
  // opened as binary so that the line ends arrive unchanged.
  std::vector<std::string> Lines(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string all = ss.str();
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < all.size()) {
      size_t e = all.find("\r\n", pos);
      EXPECT_NE(e, std::string::npos) << "line without CR LF";
      // Needed to end the loop: npos + 2 wraps round to 1, and the scan would start again from
      // there.
      if (e == std::string::npos) break;
      lines.push_back(all.substr(pos, e - pos));
      pos = e + 2;
    }
    return lines;
  }
  test::TempDir dir;
  TDepthLog log;
};

// The smallest file is a header of 136 bytes and two records of 8, 152 in all. 151 and 144 hold
// one whole record, 136 none; 157 and 159 have 5 and 7 bytes over, too few for a third record.
TEST_F(DepthLogTest, FileSizeLimits) {
  auto two = DepthImage(24, kT0, {{100, 0}, {200, 1000}});
  ASSERT_EQ(two.size(), 152u);
  struct Case {
    size_t size;
    bool ok;
  } cases[] = {{151, false}, {152, true}, {144, false}, {136, false}, {0, false}, {157, true}, {159, true}};
  for (const auto& c : cases) {
    std::vector<uint8_t> image = two;
    // Cuts the image or pads it; the padding is not zero, so a record wrongly read from it would
    // show.
    image.resize(c.size, 0x55);
    std::string path = Write(image);
    Loaded r = LoadFile(path);
    EXPECT_EQ(r.ok, c.ok) << c.size;
    if (c.ok) {
      // Trailing bytes after the last whole record are ignored.
      EXPECT_EQ(log.count(), 2) << c.size;
      EXPECT_TRUE(r.text.empty());
    } else {
      EXPECT_EQ(r.text, "Ошибка:\nНеправильный формат файла " + path) << c.size;
      EXPECT_EQ(r.caption, "Обработка файла с глубинами");
      EXPECT_EQ(r.icon, MsgIcon::Warning);
      EXPECT_TRUE(log.empty());
    }
  }
}

// Versions below 20 are refused. Versions 20 to 23 count in units of 54.925 ms, and from 24 on the
// unit is about 0.99865 ms. The result is cut to whole milliseconds, so 1000 words of version 24
// give 998 and not 999.
TEST_F(DepthLogTest, VersionsAndTimeUnits) {
  struct Case {
    int version;
    bool ok;
    int64_t msOf1000;  // GetPoint time of a time word of 1000
  } cases[] = {{19, false, 0}, {0, false, 0}, {20, true, 54925}, {23, true, 54925}, {24, true, 998}, {25, true, 998}};
  for (const auto& c : cases) {
    std::string path = Write(DepthImage(c.version, kT0, {{0, 0}, {10, 1000}}));
    Loaded r = LoadFile(path);
    ASSERT_EQ(r.ok, c.ok) << c.version;
    if (!c.ok) {
      EXPECT_EQ(r.text, "Ошибка:\nНеправильная версия файла " + path);
      continue;
    }
    EXPECT_EQ(log.version(), c.version);
    EXPECT_EQ(log.GetPoint(1)->timeMs, c.msOf1000) << c.version;
  }
  EXPECT_EQ(DepthTimeToMs(1, 20), 54);
  EXPECT_EQ(DepthTimeToMs(-1, 24), 0);  // truncated toward zero
  EXPECT_EQ(DepthTimeToMs(-10, 20), -549);
  // The large word pins the factor more closely: exactly 0.99865 would give 3595140.
  EXPECT_EQ(DepthTimeToMs(3600000, 24), 3595123);
}

TEST_F(DepthLogTest, SignatureIsNotChecked) {
  auto image = DepthImage(24, kT0, {{0, 0}, {10, 1000}});
  // Overwrites bytes 0 to 59, which end just before the version at byte 60, so the file still
  // loads as version 24.
  std::memset(image.data(), 'x', 60);
  EXPECT_TRUE(LoadFile(Write(image)).ok);
  EXPECT_EQ(log.count(), 2);
}

// A depth word holds a sign bit and a magnitude, not two's complement: -5 is the sign bit or-ed
// with 5. The last record fills bits 0 to 25, the largest depth there is room for, and sets unused
// bits above them.
TEST_F(DepthLogTest, DepthWordBits) {
  std::string path = Write(DepthImage(24, kT0,
                                      {{-5, 0},
                                       {16, 100, true, kDepthCorrectionBit},
                                       {1234, 200, true},
                                       {0x03FFFFFF, 300, false, 0x70000000u & ~kDepthSignBit}}));
  ASSERT_TRUE(LoadFile(path).ok);
  EXPECT_EQ(log.records()[0].depthWord, kDepthSignBit | 5u);
  EXPECT_EQ(log.GetPoint(0)->depthM, -0.05f);
  EXPECT_FALSE(log.GetPoint(0)->mark);
  // Bit 26 is cleared in memory and never part of the depth.
  EXPECT_EQ(log.records()[1].depthWord, kDepthMarkBit | 16u);
  EXPECT_FLOAT_EQ(log.GetPoint(1)->depthM, 0.16f);
  EXPECT_TRUE(log.GetPoint(1)->mark);
  EXPECT_EQ(log.records()[2].DepthCm(), 1234);
  // Unused bits 28-30 do not change the depth.
  EXPECT_EQ(log.records()[3].DepthCm(), 0x03FFFFFF);
  EXPECT_EQ(log.startDepth(), -5);
  EXPECT_EQ(log.minDepth(), -5);
  EXPECT_EQ(log.maxDepth(), 0x03FFFFFF);
}

// Bit 26 is worth 67108864, so a start depth taken before the bit is cleared would be 67109114 cm
// and would also become the greatest depth.
TEST_F(DepthLogTest, CorrectionBitOnFirstRecordDoesNotInflateStartDepth) {
  std::string path = Write(DepthImage(24, kT0, {{250, 0, false, kDepthCorrectionBit}, {300, 1000}}));
  DepthLoadInfo info;
  ASSERT_TRUE(LoadFile(path, {}, &info).ok);
  EXPECT_EQ(info.startDepthCm, 250);
  EXPECT_EQ(info.maxDepthCm, 300);
}

TEST_F(DepthLogTest, TimeWordFixesAndDump) {
  std::string path = Write(DepthImage(24, kT0, {{0, 0}, {1, 100}, {2, 50, true}, {3, 300}}));
  DepthLoadOptions opt;
  opt.dump = true;
  opt.dumpPath = dir.file("!glub.txt");
  // The words 100, 50 make the second record go back in time, which is repaired by changing the
  // word before it and not the low word itself.
  ASSERT_TRUE(LoadFile(path, opt).ok);
  // At i = 2 word 1 becomes (50 - 0) / 3 = 16; then 50 > 16 leaves it.
  EXPECT_EQ(log.records()[1].timeWord, 16);
  EXPECT_EQ(log.records()[2].timeWord, 50);
  EXPECT_EQ(log.records()[3].timeWord, 300);
  auto lines = Lines(opt.dumpPath);
  ASSERT_EQ(lines.size(), 4u);
  // start = 10:20:30.450 + 0; each line shows the word as it stood when its
  // record was visited (record 1 still 100, i.e. 99 ms).
  EXPECT_EQ(lines[0], "     0          0 17/05-10:20:30.450");
  EXPECT_EQ(lines[1], "     1          1 17/05-10:20:30.549");
  EXPECT_EQ(lines[2], "     2 M        2 17/05-10:20:30.499");
  EXPECT_EQ(lines[3], "     3          3 17/05-10:20:30.749");
}

// Once there are two earlier words, a word followed by a smaller one is replaced by the mean of
// its neighbours. Here 9999 lies between 300 and 500.
TEST_F(DepthLogTest, LaterDecreasingTimeWordIsAveraged) {
  std::string path = Write(DepthImage(24, kT0, {{0, 0}, {1, 100}, {2, 200}, {3, 300}, {4, 9999}, {5, 500}, {6, 600}}));
  ASSERT_TRUE(LoadFile(path).ok);
  // At i = 5 word 4 becomes (500 + 300) / 2.
  EXPECT_EQ(log.records()[4].timeWord, 400);
}

TEST_F(DepthLogTest, NoDumpWithoutOption) {
  std::string dumpPath = dir.file("!glub.txt");
  DepthLoadOptions opt;
  // The path alone must not cause a dump; the dump flag stays false.
  opt.dumpPath = dumpPath;
  ASSERT_TRUE(LoadFile(Write(DepthImage(24, kT0, {{0, 0}, {1, 100}})), opt).ok);
  EXPECT_FALSE(std::filesystem::exists(dumpPath));
}

TEST_F(DepthLogTest, MissingFileAndDumpFailuresShowTheSystemText) {
  std::string missing = dir.file("none.log");
  Loaded r = LoadFile(missing);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.text, "Произошла ошибка:\n" + SystemErrorText(test::kNoSuchFile));

  DepthLoadOptions opt;
  opt.dump = true;
  // The depth file itself is good; a dump that cannot be opened still fails the load and empties
  // the log.
  opt.dumpPath = dir.file("no/such/dir/!glub.txt");
  r = LoadFile(Write(DepthImage(24, kT0, {{0, 0}, {1, 100}})), opt);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.text, "Произошла ошибка:\n" + SystemErrorText(test::kNoSuchDirectory));
  EXPECT_TRUE(log.empty());

  // A directory is not a depth file.
  r = LoadFile(dir.path().string());
  EXPECT_FALSE(r.ok);
  // Only the opening of the message is compared, since the system text for opening a directory
  // differs between platforms.
  EXPECT_EQ(r.text.rfind("Произошла ошибка:\n", 0), 0u);
}

TEST_F(DepthLogTest, FailedLoadEmptiesAnEarlierLog) {
  ASSERT_TRUE(LoadFile(Write(DepthImage(24, kT0, {{0, 0}, {1, 100}, {2, 200}}), "good.log")).ok);
  ASSERT_EQ(log.count(), 3);
  // Version 19 is refused. The three records of the good file must not remain, or a caller could
  // take them for the new file's contents.
  EXPECT_FALSE(LoadFile(Write(DepthImage(19, kT0, {{0, 0}, {1, 100}}), "old.log")).ok);
  EXPECT_TRUE(log.empty());
  EXPECT_FALSE(log.GetPoint(0).has_value());
}

TEST_F(DepthLogTest, InstantsDepthsAndOutputs) {
  std::string path = Write(DepthImage(24, kT0, {{1000, 1500}, {5000, 3000}, {8000, 60000}, {-200, 120000}}));
  DepthLoadInfo info;
  ASSERT_TRUE(LoadFile(path, {}, &info).ok);
  const int64_t header = ToFileTimeMs(kT0);
  EXPECT_EQ(log.start(), header + 1497);  // 1500 words = 1497 ms
  // The last word is added whole, without taking off the first record's 1500. Word offsets count
  // from the log's start, as the time of the greatest depth below does too.
  EXPECT_EQ(log.end(), log.start() + DepthTimeToMs(120000, 24));
  EXPECT_EQ(info.startDepthCm, 1000);
  EXPECT_EQ(info.endDepthCm, -200);
  EXPECT_EQ(info.maxDepthCm, 8000);
  EXPECT_EQ(log.minDepth(), -200);
  EXPECT_EQ(ToFileTimeMs(info.startTime), log.start());
  EXPECT_EQ(ToFileTimeMs(info.endTime), log.end());
  EXPECT_EQ(ToFileTimeMs(info.maxDepthTime), log.start() + DepthTimeToMs(60000, 24));
  // Without a greater depth inside, the greatest depth is the start's or the end's.
  ASSERT_TRUE(LoadFile(Write(DepthImage(24, kT0, {{100, 0}, {50, 1000}, {300, 2000}})), {}, &info).ok);
  EXPECT_EQ(info.maxDepthCm, 300);
  EXPECT_EQ(ToFileTimeMs(info.maxDepthTime), log.start() + DepthTimeToMs(2000, 24));
}

// Valid indexes run from 0 to count - 1; anything else gives an empty optional, as does index 0
// once the log is cleared.
TEST_F(DepthLogTest, GetPointOutsideTheLog) {
  ASSERT_TRUE(LoadFile(Write(DepthImage(24, kT0, {{0, 0}, {1, 100}, {2, 200}}))).ok);
  EXPECT_FALSE(log.GetPoint(-1).has_value());
  EXPECT_FALSE(log.GetPoint(3).has_value());
  EXPECT_TRUE(log.GetPoint(2).has_value());
  log.Clear();
  EXPECT_EQ(log.count(), 0);
  EXPECT_FALSE(log.GetPoint(0).has_value());
}

// Saving writes the log's start into the header but leaves the time words as they are. The byte
// checks fix the layout, so a change of a field's place or width fails here even if loading and
// saving still agree with each other.
TEST_F(DepthLogTest, SaveWritesOneBlockAndLoadsBack) {
  std::string path = Write(DepthImage(20, kT0, {{-5, 20}, {16, 30, true, kDepthCorrectionBit}, {40, 45}}));
  ASSERT_TRUE(LoadFile(path).ok);
  std::string out = dir.file("saved.log");
  ASSERT_TRUE(log.SaveToFile(out));
  auto bytes = test::ReadFileBytes(out);
  ASSERT_EQ(bytes.size(), 136u + 3 * 8);
  EXPECT_EQ(std::memcmp(bytes.data(), kDepthFileSignature, 52), 0);
  for (size_t i = 52; i < 60; ++i) EXPECT_EQ(bytes[i], 0) << i;
  // Version 20 is stored as two 16-bit numbers, 2 and 0.
  EXPECT_EQ(GetI16(&bytes[60]), 2);
  EXPECT_EQ(GetI16(&bytes[62]), 0);
  // start = 10:20:30.450 + 20 ticks (1098 ms) = 10:20:31.548; hundredths dropped.
  EXPECT_EQ(GetU16(&bytes[64]), 2023);
  // Day, month, minute, hour, hundredths and second follow the year in this order, one byte each.
  EXPECT_EQ(bytes[66], 17);
  EXPECT_EQ(bytes[67], 5);
  EXPECT_EQ(bytes[68], 20);
  EXPECT_EQ(bytes[69], 10);
  EXPECT_EQ(bytes[70], 0);
  EXPECT_EQ(bytes[71], 31);
  // 24 bytes are the 23 characters and the closing zero.
  EXPECT_EQ(std::memcmp(&bytes[72], "Saved from Quorvelw 2.7", 24), 0);
  for (size_t i = 96; i < 132; ++i) EXPECT_EQ(bytes[i], 0) << i;
  // -1 marks the last block of a chain.
  EXPECT_EQ(GetI32(&bytes[132]), -1);
  // The tick time words are unchanged; bit 26 stays cleared.
  EXPECT_EQ(GetI32(&bytes[136 + 4]), 20);
  EXPECT_EQ(GetI32(&bytes[144 + 4]), 30);
  EXPECT_EQ(GetU32(&bytes[144]), kDepthMarkBit | 16u);

  TDepthLog again;
  test::ScriptedNotifier n;
  ASSERT_TRUE(again.LoadFromFile(out, n));
  EXPECT_EQ(again.version(), 20);
  // Loading again starts later by the first time word, from whole seconds.
  EXPECT_EQ(again.start(), ToFileTimeMs(Civil(2023, 5, 17, 10, 20, 31)) + DepthTimeToMs(20, 20));
  EXPECT_EQ(again.records(), log.records());
}

TEST_F(DepthLogTest, SaveFailsWithoutMessage) {
  ASSERT_TRUE(LoadFile(Write(DepthImage(24, kT0, {{0, 0}, {1, 100}}))).ok);
  EXPECT_FALSE(log.SaveToFile(dir.file("missing/dir/x.log")));
}

TEST_F(DepthLogTest, ChainedBlocksShareOneTimeAxis) {
  // Block 1 starts 10:00:00.00, block 2 five minutes later; the recorder's
  // words restart at 0 in every block.
  std::vector<uint8_t> image;
  std::vector<RecordSpec> b1 = {{100, 1000}, {110, 2000}, {120, 3000}};
  std::vector<RecordSpec> b2 = {{500, 1000}, {510, 2000}};
  // The link to the next block is a file offset: 136 + 3 * 8 = 160, the first byte after block 1's
  // records.
  int32_t second = static_cast<int32_t>(kDepthHeaderSize + b1.size() * kDepthRecordSize);
  test::AppendBlock(image, 24, Civil(2023, 5, 17, 10, 0, 0), b1, second);
  test::AppendBlock(image, 24, Civil(2023, 5, 17, 10, 5, 0), b2);
  image.resize(image.size() + 3, 0);  // trailing bytes of the last block
  ASSERT_TRUE(LoadFile(Write(image)).ok);
  ASSERT_EQ(log.count(), 5);
  EXPECT_EQ(log.start(), ToFileTimeMs(Civil(2023, 5, 17, 10, 0, 0)) + DepthTimeToMs(1000, 24));
  EXPECT_EQ(log.records()[3].DepthCm(), 500);
  // Record 3 lies 300 s after record 0 on the log's axis, within a unit.
  int64_t gap = log.GetPoint(3)->timeMs - log.GetPoint(0)->timeMs;
  // Both records have the word 1000 in the file, so the gap comes wholly from the block starts.
  // 300000 ms is about 300407 words, and rounding the shift to whole words can cost up to one
  // unit.
  EXPECT_NEAR(static_cast<double>(gap), 300000.0, 1.0);
  EXPECT_NEAR(static_cast<double>(log.GetPoint(4)->timeMs - log.GetPoint(3)->timeMs), 999.0, 1.0);
  EXPECT_EQ(log.endDepth(), 510);
}

TEST_F(DepthLogTest, AnEmptyFirstBlockPutsTheRecordsAtTheirOwnBlocksTime) {
  // The first block holds no record; the second starts an hour later. Every
  // record lands where its own block puts it, as in a file of that block alone.
  const std::vector<RecordSpec> records = {{500, 1000}, {510, 2000}, {520, 3000}};
  const CivilTime second = Civil(2023, 5, 17, 11, 0, 0);
  std::vector<uint8_t> chained;
  // An empty block ends right after its header, so the next one starts at byte 136.
  test::AppendBlock(chained, 24, Civil(2023, 5, 17, 10, 0, 0), {}, static_cast<int32_t>(kDepthHeaderSize));
  test::AppendBlock(chained, 24, second, records);
  ASSERT_TRUE(LoadFile(Write(chained)).ok);
  // Absolute instants are kept, not offsets, because the two loads may have different starts. They
  // must be taken now, as the next load replaces the log.
  std::vector<int64_t> instants;
  for (int i = 0; i < log.count(); ++i) instants.push_back(log.start() + log.GetPoint(i)->timeMs);
  const int64_t end = log.end();

  ASSERT_TRUE(LoadFile(Write(test::DepthImage(24, second, records))).ok);
  ASSERT_EQ(instants.size(), records.size());
  // Within a time-word unit (the shift is converted to whole words).
  for (int i = 0; i < log.count(); ++i)
    EXPECT_NEAR(static_cast<double>(instants[static_cast<size_t>(i)] - (log.start() + log.GetPoint(i)->timeMs)), 0.0, 1.0) << i;
  EXPECT_NEAR(static_cast<double>(end - log.end()), 0.0, 1.0);
}

// A link must lead forward, past this block's own header, to a place where another 136-byte header
// fits. In this 160-byte file, 152 leaves only 8 bytes. Of the negative values only -1 is
// accepted, as the end of the chain.
TEST_F(DepthLogTest, BrokenChainsAreRefused) {
  std::vector<RecordSpec> recs = {{100, 0}, {110, 1000}, {120, 2000}};
  const int32_t fileSize = static_cast<int32_t>(kDepthHeaderSize + recs.size() * kDepthRecordSize);
  struct Case {
    const char* what;
    int32_t next;
    const char* text;
  } cases[] = {
      {"backwards", 8, "Неправильный формат файла "},
      {"into itself", 0, "Неправильный формат файла "},
      {"inside its own header", 100, "Неправильный формат файла "},
      {"past the end", fileSize + 1000, "Неправильный формат файла "},
      {"no room for a header", fileSize - 8, "Неправильный формат файла "},
      {"negative", -2, "Неправильный формат файла "},
      // Next header right after this one: block 1 empty, block 2 the rest.
      {"empty first block then one record", 136, "Очень мало записано информации в файле "},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> image;
    test::AppendBlock(image, 24, kT0, recs, c.next);
    if (c.next == 136) {
      // The second header overwrites the first record; one record is left.
      DepthFileHeader h = DepthFileHeader::Recorder();
      h.SetInstant(kT0);
      std::vector<uint8_t> hdr(kDepthHeaderSize);
      h.Serialize(hdr.data());
      // Keeps the first header with its link and drops the three records.
      image.resize(136);
      image.insert(image.end(), hdr.begin(), hdr.end());
      // 12 more bytes are one whole record and 4 left over. At 284 bytes the file passes the size
      // limit, so it is the record count, one where two are needed, that refuses it, with a
      // different text.
      image.resize(image.size() + 8 + 4, 0);
    }
    std::string path = Write(image);
    Loaded r = LoadFile(path);
    EXPECT_FALSE(r.ok) << c.what;
    EXPECT_EQ(r.text, std::string("Ошибка:\n") + c.text + path) << c.what;
    EXPECT_TRUE(log.empty());
  }
}

TEST_F(DepthLogTest, BadHeaderDateIsAFormatError) {
  auto image = DepthImage(24, kT0, {{0, 0}, {1, 100}});
  // Month 13 has to end in the format message with the path, not in a wrong instant or a system
  // error text.
  image[depth_header::kMonth] = 13;
  std::string path = Write(image);
  EXPECT_EQ(LoadFile(path).text, "Ошибка:\nНеправильный формат файла " + path);
}

}  // namespace
}  // namespace qv
