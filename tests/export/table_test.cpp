/*
 * Checks how channel samples become a grid of cell texts and how that grid becomes two kinds of
 * text file. Each test fills a Table with made-up channels, sets its properties, calls Build and
 * then reads cells through the layout or saves it and compares the file's bytes. The properties
 * and decimals have to be set before Build, so a test that changes them builds again. Scripted
 * services stand in for the status line, message boxes and beeps and record what the savers did
 * with them. Expected texts are UTF-8, while the files hold one byte per character, so widths and
 * offsets count characters.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <limits>

#include "common/codepage.h"
#include "common/last_error.h"
#include "export/export_fixtures.h"
#include "export/table_files.h"
#include "export/table_layout.h"
#include "support/scripted_services.h"

namespace qv {
namespace {

using test::FragmentSpec;
using test::MakeChannel;

// Holds everything a layout is built from. The slots are plain pointers into the channels that
// owned keeps alive, and prop is both input and output, because Build writes the step it settled
// on back into prop.minStep.
struct Table {
  std::vector<std::unique_ptr<TChanel>> owned;
  std::array<const TChanel*, kChannelCount> slots{};
  TableProp prop;
  std::array<PropChan, kChannelCount> chans;
  TTableLayout layout;

  Table() {
    for (int n = 0; n < kChannelCount; ++n) chans[n] = ChannelCatalog::DefaultRecord(n);
  }
  // The raw pointer is taken before the move. It stays valid when owned grows, since only the
  // unique_ptr objects are moved and the channels stay where they are.
  void Put(int pos, std::unique_ptr<TChanel> ch) {
    slots[pos] = ch.get();
    owned.push_back(std::move(ch));
  }
  void Build(int64_t start, int64_t end) { layout.Build(slots, start, end, prop, chans); }
  // Returns the raw bytes in the file's own code page; a test converts them itself where it
  // compares Cyrillic text.
  std::string File(const std::string& path) {
    auto b = test::ReadFileBytes(path);
    return std::string(b.begin(), b.end());
  }
};

// With minStep 0 the shortest channel period becomes the row period P; a larger minStep, in
// seconds, overrides it, so 250 ms with minStep 2 gives 2000 ms. What is stored back is P in whole
// seconds, which makes 250 ms a 0.
TEST(TableLayout, PeriodRule) {
  struct Case {
    int32_t minStep;
    std::vector<int64_t> periods;
    int64_t p;
    int32_t stored;
  } cases[] = {{0, {1000, 4000}, 1000, 1}, {0, {250, 1000}, 250, 0}, {2, {250}, 2000, 2}, {0, {4000}, 4000, 4}};
  for (const auto& c : cases) {
    Table t;
    t.prop.minStep = c.minStep;
    int pos = 0;
    // The comma operator raises pos only after Put has finished, so the slot, the channel number
    // and the name all use the same value.
    for (int64_t period : c.periods) t.Put(pos, MakeChannel(pos, "c" + std::to_string(pos), {{0, period, {1, 2, 3}}})), ++pos;
    t.Build(0, 60000);
    EXPECT_EQ(t.layout.Period(), c.p) << c.minStep;
    EXPECT_EQ(t.prop.minStep, c.stored) << c.minStep;
    EXPECT_EQ(t.layout.DataRows(), 60000 / c.p);
  }
}

TEST(TableLayout, ShownChannelsAndCells) {
  Table t;
  t.chans[0].decimals = 3;
  t.chans[1].decimals = 1;
  t.Put(0, MakeChannel(0, "P,МПа", {{0, 1000, {12.3456f, 2.0f, 3.25f}}, {5000, 1000, {7.0f}}}));
  t.Put(1, MakeChannel(1, "T ман.,°C", {{0, 1000, {20.06f, 20.14f, 20.2f, 20.3f, 20.4f, 20.5f, 20.6f}}}));
  t.Put(2, MakeChannel(2, "empty", {}));                     // no fragment: not shown
  t.prop.columns[3] = 0;
  t.Put(3, MakeChannel(3, "hidden", {{0, 1000, {1}}}));      // not a column
  t.Build(0, 6500);
  ASSERT_EQ(t.layout.Cols(), 4);
  // 6500 ms at P = 1000 ms gives 6 whole rows; the remaining 500 ms give none.
  ASSERT_EQ(t.layout.Rows(), 7);  // 6 data rows and the caption row
  EXPECT_EQ(t.layout.CellText(0, 0), "№");
  EXPECT_EQ(t.layout.CellText(1, 0), "Время");
  EXPECT_EQ(t.layout.CellText(2, 0), "P,МПа");
  EXPECT_EQ(t.layout.CellText(3, 0), "T ман.,°C");
  EXPECT_EQ(t.layout.CellText(0, 1), "1");
  EXPECT_EQ(t.layout.CellText(1, 1), " 0:00:00");
  // Grid row 0 is the caption, so grid row 6 is data row 5, at 5000 ms.
  EXPECT_EQ(t.layout.CellText(1, 6), " 0:00:05");
  EXPECT_EQ(t.layout.CellText(2, 1), "12,346");
  EXPECT_EQ(t.layout.CellText(3, 2), "20,1");
  // The gap between the fragments has no value; the second fragment has.
  EXPECT_EQ(t.layout.CellText(2, 4), "");
  EXPECT_EQ(t.layout.CellText(2, 6), "7,000");
  // A column past the last one reads as an empty text.
  EXPECT_EQ(t.layout.CellText(9, 1), "");

  // Without the caption row and the number and time columns.
  t.prop.caption = 0;
  t.prop.rowNumber = 0;
  t.prop.timeColumn = 0;
  t.Build(0, 6500);
  EXPECT_EQ(t.layout.Cols(), 2);
  EXPECT_EQ(t.layout.Rows(), 6);
  // Cell coordinates count only what is shown: with the extras off, column 0 is the first channel
  // and row 0 the first data row.
  EXPECT_EQ(t.layout.CellText(0, 0), "12,346");

  // An interval shorter than P: no data rows and no caption row.
  t.prop.caption = 1;
  t.Build(0, 999);
  EXPECT_EQ(t.layout.Rows(), 0);
  EXPECT_FALSE(t.layout.HasCaptionRow());

  // Hours are not limited to 24; times are rounded to whole seconds.
  Table h;
  h.prop.minStep = 3600;
  h.Put(0, MakeChannel(0, "P", {{0, 1000, {1}}}));
  h.Build(500, 100 * 3600000LL);
  // The first row lies at the start of the interval, 500 ms, and the half second rounds up to 1 s.
  // Row 26 is 25 steps of an hour later, hence 25:00:01.
  EXPECT_EQ(h.layout.CellText(1, 1), " 0:00:01");
  EXPECT_EQ(h.layout.CellText(1, 26), "25:00:01");
  char buf[64];
  // The values run from a padded one-digit hour through 99:59:59 to 1000:00:00, where the text
  // outgrows its usual 8 characters.
  for (long long sec : {0LL, 59LL, 3599LL, 36000LL, 359999LL, 3600000LL, 86399LL}) {
    char expected[64];
    std::snprintf(expected, sizeof expected, "%2lld:%02lld:%02lld", sec / 3600, sec / 60 % 60, sec % 60);
    EXPECT_EQ(std::string(buf, ClockCellText(sec, buf)), expected);
  }
}

TEST(TableFiles, AlignedLinesAndSeparator) {
  test::TempDir dir;
  test::ScriptedServices ss;
  Services s = ss.services();
  Table t;
  t.chans[0].decimals = 3;
  t.Put(0, MakeChannel(0, "P,МПа", {{0, 1000, test::Samples(100, [](size_t i) { return 10 + i * 0.01; })}}));
  t.Build(0, 100000);
  ASSERT_EQ(t.layout.Rows(), 101);
  std::string path = dir.file("t.tbl");
  ASSERT_EQ(SaveAlignedTable(t.layout, path, ';', s), TableSaveResult::Saved);
  std::string f = t.File(path);
  // Widths 3 ("100"), 8 (" 0:01:39") and 6 ("10,990"): 21 bytes a line.
  ASSERT_EQ(f.size(), 101u * 21);
  // The line end sits at offset 19, after 3 + 8 + 6 characters of cells and two separators.
  for (size_t i = 0; i < 101; ++i) EXPECT_EQ(f.substr(i * 21 + 19, 2), "\r\n") << i;
  EXPECT_EQ(Cp1251ToUtf8(f.substr(0, 21)), "  №;   Время; P,МПа\r\n");
  EXPECT_EQ(f.substr(21, 21), "  1; 0:00:00;10,000\r\n");
  EXPECT_EQ(f.substr(100 * 21, 21), "100; 0:01:39;10,990\r\n");
  // Status: preparing, then saving, the percentage, all cleared at the end.
  auto st = ss.status.statuses();
  EXPECT_NE(std::find(st.begin(), st.end(), std::make_pair(1, std::string("Подготовка к сохранению"))), st.end());
  EXPECT_NE(std::find(st.begin(), st.end(), std::make_pair(1, std::string("Сохранение таблицы в файле"))), st.end());
  // Every 100 cells: blocks of 33 rows of 3 cells.
  EXPECT_NE(std::find(st.begin(), st.end(), std::make_pair(2, std::string("65 %"))), st.end());
  // The 65 % above is 66 of 101 rows, two blocks of 33; the last, shorter block brings it to 100
  // %.
  EXPECT_NE(std::find(st.begin(), st.end(), std::make_pair(2, std::string("100 %"))), st.end());
  EXPECT_EQ(ss.status.last(1), "");
  EXPECT_EQ(ss.status.last(2), "");
  EXPECT_GT(ss.pacer.pumps(), 0);
  EXPECT_EQ(ss.notifier.beeps().size(), 1u);
}

TEST(TableFiles, LargeTableOnWorkerThreads) {
  // 60 000 rows of 4 columns: sized and written in blocks on worker threads,
  // every line as the cell texts say.
  test::TempDir dir;
  test::ScriptedServices ss;
  Services s = ss.services();
  Table t;
  // P has samples for the first 40 000 s only and T for about 10 000 s, so the later rows also
  // test blank cells padded to full width.
  t.Put(0, MakeChannel(0, "P", {{0, 1000, test::Samples(40000, [](size_t i) { return i * 0.37 - 500; })}}));
  t.Put(1, MakeChannel(1, "T", {{500, 2000, test::Samples(5000, [](size_t i) { return i; })}}));
  t.Build(0, 60000000);
  ASSERT_EQ(t.layout.Rows(), 60001);
  std::string path = dir.file("big.tbl");
  ASSERT_EQ(SaveAlignedTable(t.layout, path, '|', s), TableSaveResult::Saved);
  std::string f = t.File(path);
  // Works out the widths independently of the saver, from every cell including the captions, in
  // CP1251 bytes because that is what the file holds.
  std::vector<size_t> width(4, 0);
  for (int r = 0; r < t.layout.Rows(); ++r)
    for (int c = 0; c < 4; ++c) width[c] = std::max(width[c], Utf8ToCp1251(t.layout.CellText(c, r)).size());
  // The 5 is three separators between four columns plus the two bytes of the line end.
  const size_t line = width[0] + width[1] + width[2] + width[3] + 5;
  ASSERT_EQ(f.size(), line * 60001);
  // The uneven step visits rows 0, 1, 3, 7, 8, 10, 14 and so on, three of every seven, and ends
  // exactly on the last row, 60000.
  for (int r = 0; r < t.layout.Rows(); r += 1 + r % 7) {
    std::string expected;
    for (int c = 0; c < 4; ++c) {
      std::string cell = Utf8ToCp1251(t.layout.CellText(c, r));
      expected += std::string(width[c] - cell.size(), ' ') + cell + (c < 3 ? "|" : "\r\n");
    }
    ASSERT_EQ(f.substr(static_cast<size_t>(r) * line, line), expected) << r;
  }
}

TEST(TableFiles, StopKeepsWholeLines) {
  test::TempDir dir;
  test::ScriptedServices ss;
  Services s = ss.services();
  Table t;
  t.Put(0, MakeChannel(0, "P", {{0, 1000, test::Samples(1000, [](size_t i) { return i; })}}));
  t.Build(0, 1000000);
  int asked = 0;
  // Each pass asks about every 100 cells (some 30 times for 1001 rows of 3
  // columns); stop early in pass 2.
  StopRequest stop = [&] { return ++asked == 40; };
  std::string path = dir.file("t.tbl");
  ASSERT_EQ(SaveAlignedTable(t.layout, path, '|', s, stop), TableSaveResult::Stopped);
  std::string f = t.File(path);
  ASSERT_GT(f.size(), 0u);
  // A complete line is 4 + 8 + 7 characters (as in "1000", " 0:16:39" and "999,000"), two
  // separators and the line end, 23 bytes.
  EXPECT_LT(f.size(), 1001u * 23);
  EXPECT_EQ(f.substr(f.size() - 2), "\r\n");
  // A zero byte would mean the file kept space that no row was written to.
  EXPECT_EQ(f.find('\0'), std::string::npos);
  // Stopped in pass 1: no file.
  asked = 0;
  // The third question falls in the first pass, which only measures widths. The lambda captures
  // asked by reference, so the counter has to be reset before it is used again.
  stop = [&] { return ++asked == 3; };
  EXPECT_EQ(SaveAlignedTable(t.layout, dir.file("none.tbl"), '|', s, stop), TableSaveResult::Stopped);
  EXPECT_FALSE(std::filesystem::exists(dir.file("none.tbl")));
}

TEST(TableFiles, CannotCreate) {
  test::TempDir dir;
  test::ScriptedServices ss;
  Services s = ss.services();
  Table t;
  t.Put(0, MakeChannel(0, "P", {{0, 1000, {1, 2}}}));
  t.Build(0, 2000);
  // The parent directories do not exist, so creating the file fails. Both savers must then show
  // the same warning, with the path and the system's error text.
  std::string path = dir.file("no/such/t.tbl");
  EXPECT_EQ(SaveAlignedTable(t.layout, path, '|', s), TableSaveResult::Failed);
  EXPECT_EQ(SaveOldFormatTable(t.layout, path, s), TableSaveResult::Failed);
  auto m = ss.notifier.messages();
  ASSERT_EQ(m.size(), 2u);
  for (const auto& x : m) {
    EXPECT_EQ(x.request.caption, "Ошибка");
    EXPECT_EQ(x.request.icon, MsgIcon::Warning);
    EXPECT_EQ(x.request.text, "При создании файла " + path + " произошла ошибка " + SystemErrorText(test::kNoSuchDirectory));
  }
}

// Zero hours and minutes are left out, but seconds are written even when 0. Days are split off
// only above 24 hours: 24:00:00 stays 24 hours, while 50:00:00 becomes 2 days and 2 hours. An
// empty text stays empty.
TEST(TableFiles, OldFormatTimeRewrite) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{" 0:00:05", "5с."},     {" 1:05:30", "1ч.5м.30с."}, {"50:00:00", "2сут.2ч.0с."},
               {"25:00:00", "1сут.1ч.0с."}, {"24:00:00", "24ч.0с."},  {" 0:10:00", "10м.0с."},
               {" 0:01:00", "1м.0с."},   {"48:00:09", "2сут.9с."},  {"", ""}};
  for (const auto& c : cases) EXPECT_EQ(OldFormatTime(c.in), c.out) << c.in;
}

TEST(TableFiles, OldFormatLayout) {
  test::TempDir dir;
  test::ScriptedServices ss;
  Services s = ss.services();
  Table t;
  t.chans[0].decimals = 4;
  t.chans[1].decimals = 2;
  t.Put(0, MakeChannel(0, "P", {{0, 5000, {123.45678f, 2.5f, 3.0f}}}));
  t.Put(1, MakeChannel(1, "T", {{0, 5000, {20.5f, 21.0f}}}));
  t.Build(0, 15000);
  ASSERT_EQ(t.layout.Rows(), 4);
  std::string path = dir.file("t.lst");
  ASSERT_EQ(SaveOldFormatTable(t.layout, path, s), TableSaveResult::Saved);
  std::string f = Cp866ToUtf8(t.File(path));
  std::vector<std::string> lines;
  for (size_t p = 0; p < f.size();) {
    size_t e = f.find("\r\n", p);
    // This has to be an ASSERT: with npos, e + 2 would wrap round to 1 and the loop would never
    // end.
    ASSERT_NE(e, std::string::npos);
    lines.push_back(f.substr(p, e - p));
    p = e + 2;
  }
  // The four grid rows give seven lines, because the caption row takes three lines and a rule
  // follows it.
  ASSERT_EQ(lines.size(), 4u + 3);
  auto bars = [](const std::string& a, const std::string& b, const std::string& c, const std::string& d) {
    return a + "│" + b + "│" + c + "│" + d;
  };
  auto sp = [](size_t n) { return std::string(n, ' '); };
  EXPECT_EQ(lines[0], bars(sp(5), sp(18), sp(7), sp(7)));
  EXPECT_EQ(lines[1], bars("  N  ", "       Время      ", " Давл. ", " Темп. "));
  EXPECT_EQ(lines[2], lines[0]);
  std::string rule;
  // The crossings stand under the bars: columns of 5, 18, 7 and 7 characters put bars at positions
  // 6, 25 and 33 of 40.
  for (int i = 1; i <= 40; ++i) rule += (i == 6 || i == 25 || i == 33) ? "┼" : "─";
  EXPECT_EQ(lines[3], rule);
  // Values cut to 7 characters with a point (123,4570 has six significant
  // digits); a missing value is blank.
  EXPECT_EQ(lines[4], bars("    1", sp(15) + "0с.", "123.457", "  20.50"));
  EXPECT_EQ(lines[5], bars("    2", sp(15) + "5с.", " 2.5000", "  21.00"));
  // T has only two samples, at 0 and 5 s, so its cell at 10 s is blank but keeps its 7 characters.
  EXPECT_EQ(lines[6], bars("    3", sp(14) + "10с.", " 3.0000", sp(7)));
  EXPECT_EQ(t.File(path).size(), 7u * 42);

  // Without a caption row grid row 0 is the first data row, never written.
  t.prop.caption = 0;
  t.Build(0, 15000);
  ASSERT_EQ(SaveOldFormatTable(t.layout, path, s), TableSaveResult::Saved);
  f = Cp866ToUtf8(t.File(path));
  // Four lines are the heading and its rule; two are grid rows 1 and 2 of the three data rows.
  EXPECT_EQ(std::count(f.begin(), f.end(), '\n'), 4 + 2);
  EXPECT_NE(f.find("    1│" + std::string(15, ' ') + "5с.│ 2.5000"), std::string::npos);
}


TEST(TableLayout, NonFiniteValuesAreEmptyCells) {
  const float inf = std::numeric_limits<float>::infinity();
  Table t;
  t.prop.caption = 0;
  t.prop.rowNumber = 0;
  t.prop.timeColumn = 0;
  t.Put(0, MakeChannel(0, "P", {{0, 1000, {inf, -inf, std::numeric_limits<float>::quiet_NaN(), 2.5f}}}));
  t.Build(0, 4000);
  ASSERT_EQ(t.layout.Rows(), 4);
  for (int row = 0; row < 3; ++row) EXPECT_EQ(t.layout.CellText(0, row), "") << row;
  EXPECT_EQ(t.layout.CellText(0, 3), "2,500");
  test::TempDir dir;
  test::ScriptedServices ss;
  Services s = ss.services();
  ASSERT_EQ(SaveAlignedTable(t.layout, dir.file("t.tbl"), '|', s), TableSaveResult::Saved);
  // "2,500" alone sets the width, and the blank cells are padded to it, so every line keeps the
  // same length.
  EXPECT_EQ(t.File(dir.file("t.tbl")), "     \r\n     \r\n     \r\n2,500\r\n");
}


// When the times make no sensible table, Build leaves zero rows and EmptyText names the reason.
// Only a part of that message is compared. In the last case the interval starts at 0 but the
// samples ten years later, so 315360010000 ms at 1000 ms would need 315360010 rows for ten
// samples.
TEST(TableLayout, DamagedTimesGiveNoTableButSayWhy) {
  struct Case {
    const char* what;
    std::vector<FragmentSpec> fragments;
    int64_t end;
    const char* says;
  } cases[] = {
      // A few flipped bytes: a fragment of period 0 ms (1 ms once computed).
      {"period 0", {{0, 1000, {1, 2, 3}}, {5000, 0, {4, 5, 6}}}, 60000, "Период измерений канала P 0 мс"},
      {"period 1 ms", {{0, 1000, {1, 2, 3}}, {5000, 1, {4, 5, 6}}}, 60000, "Период измерений канала P 1 мс"},
      // The reference time at the manufacture date: ten samples ten years on.
      {"years before the samples", {{315360000000LL, 1000, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}}}, 315360010000LL,
       "Строк получилось бы 315360010"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Table t;
    t.Put(0, MakeChannel(0, "P", c.fragments));
    t.Build(0, c.end);
    EXPECT_EQ(t.layout.Rows(), 0);
    EXPECT_NE(t.layout.EmptyText().find(c.says), std::string::npos) << t.layout.EmptyText();
  }
  // Many rows are fine when the data fill them, and a short table whatever it holds.
  Table full;
  // The second fragment starts where the first ends, 1000000 × 15 ms, so each of the 1500000 rows
  // has a sample.
  full.Put(0, MakeChannel(0, "P", {{0, 15, std::vector<float>(1000000, 1.0f)}, {15000000, 15, std::vector<float>(500000, 2.0f)}}));
  full.Build(0, 22500000);
  EXPECT_EQ(full.layout.DataRows(), 1500000);
  Table paused;
  // An hour's pause leaves four samples in 3602 rows, and the table is still built because it is
  // short.
  paused.Put(0, MakeChannel(0, "P", {{0, 1000, {1, 2}}, {3600000, 1000, {3, 4}}}));
  paused.Build(0, 3602000);
  EXPECT_EQ(paused.layout.DataRows(), 3602);
  EXPECT_EQ(paused.layout.EmptyText(), "");
}

}  // namespace
}  // namespace qv
