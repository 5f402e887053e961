/*
 * Exercises the text format of registry export files in both directions: FormatRegFile writes one
 * key with its values, and ParseRegFile reads back the values of the requested key together with a
 * damaged flag. The tests cover exact round trips, the literal output, variations in input made by
 * other programs, and recovery from bad or cut-off text. Recovery goes value by value: an
 * unreadable value is dropped and marks the key damaged, while its neighbours survive.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "settings/reg_file.h"

namespace qv {
namespace {

constexpr const char* kKey = "Software\\Tessaly\\Quorvelw\\3.5";
const std::string kPrefix =
    "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Tessaly\\Quorvelw\\3.5]\n";

RegValue Str(std::string name, std::string text) {
  RegValue v;
  v.name = std::move(name);
  v.kind = RegKind::String;
  v.text = std::move(text);
  return v;
}
RegValue Int(std::string name, uint32_t n) {
  RegValue v;
  v.name = std::move(name);
  v.kind = RegKind::Integer;
  v.number = n;
  return v;
}
// The bytes run 0x05, 0x2a, 0x4f and so on. As 37 is odd, the pattern repeats only after 256
// bytes, so a lost or shifted byte changes the comparison.
RegValue Bin(std::string name, size_t size) {
  RegValue v;
  v.name = std::move(name);
  v.kind = RegKind::Binary;
  for (size_t i = 0; i < size; ++i) v.bytes.push_back(static_cast<uint8_t>(i * 37 + 5));
  return v;
}

// Compares the fields of every kind, so data left in a field that does not belong to the value's
// kind also counts as a difference.
bool SameValue(const RegValue& a, const RegValue& b) {
  return a.name == b.name && a.kind == b.kind && a.text == b.text && a.number == b.number && a.bytes == b.bytes;
}

TEST(RegFile, EveryKindAndAwkwardTextSurvivesARoundTrip) {
  const std::vector<RegValue> values = {
      Str("Bank", "C:\\Program Files\\Кворвел\\Bank\\"),
      Str("", "default value"),
      Str("quote\"in name", "say \"hi\""),
      Str("E_Well", ""),
      Str("controls", "a\nb\rc\td\x01\x7F" "e"),
      Str("bytes", std::string("\xC0\x80\xFF\xE2\x82", 5) + "\xD0\x96"),  // broken UTF-8, then "Ж"
      Str("nul", std::string("before\0after", 12)),
      Int("OFI", 3),
      Int("WinL", 0xFFFFFFFFu),
      Bin("empty", 0),
      Bin("one", 1),
      Bin("PropChan", 5632),
  };
  const std::string text = FormatRegFile(kKey, values);
  const RegKeyText parsed = ParseRegFile(text, kKey);
  EXPECT_FALSE(parsed.damaged);
  ASSERT_EQ(parsed.values.size(), values.size());
  for (size_t i = 0; i < values.size(); ++i) EXPECT_TRUE(SameValue(parsed.values[i], values[i])) << values[i].name;
  // Formatting the parsed values again must give identical text, so rewriting an unchanged key
  // does not alter its file.
  EXPECT_EQ(FormatRegFile(kKey, parsed.values), text);

  // Every line is plain UTF-8 text of at most 80 characters; hex lines wrap
  // with ",\" and go on after two blanks.
  std::istringstream lines(text);
  std::string line;
  int continuations = 0;
  bool expectContinuation = false;
  while (std::getline(lines, line)) {
    EXPECT_LE(line.size(), 80u) << line;
    if (expectContinuation) {
      EXPECT_EQ(line.substr(0, 2), "  ");
      ++continuations;
    }
    expectContinuation = !line.empty() && line.back() == '\\';
    if (expectContinuation) {
      EXPECT_EQ(line[line.size() - 2], ',');
    }
  }
  // The 5632 bytes of PropChan take three characters each, 16896 in all. Lines of at most 80
  // characters need at least 212 of them, so more than 200 continuations must appear.
  EXPECT_GT(continuations, 200);
}

TEST(RegFile, WritesRegeditLines) {
  RegValue bin = Bin("GraphData", 3);
  bin.bytes = {0x00, 0xab, 0x10};
  // The leading backslash of the key path must not reach the key line. The expected text below
  // also fixes doubled backslashes, lower-case hex padded to eight digits, and "@" for the unnamed
  // value.
  const std::string text = FormatRegFile("\\" + std::string(kKey),
                                         {Str("Bank", "C:\\P\\Bank"), Int("OFI", 0xabc), bin, Str("", "x")});
  EXPECT_EQ(text, kPrefix +
                      "\"Bank\"=\"C:\\\\P\\\\Bank\"\n"
                      "\"OFI\"=dword:00000abc\n"
                      "\"GraphData\"=hex:00,ab,10\n"
                      "@=\"x\"\n"
                      "\n");
}

TEST(RegFile, ReadsWhatRegeditAndEditorsWrite) {
  // Combines a byte order mark, CRLF line ends, a comment line, a key and a DWORD tag in other
  // letter case, blanks inside a hex list and blanks after a string. None of these is damage.
  const std::string text =
      "\xEF\xBB\xBFWindows Registry Editor Version 5.00\r\n\r\n"
      "; settings of the workstation\r\n"
      "[hkey_current_user\\software\\tessaly\\quorvelw\\3.5]\r\n"
      "\"OFI\"=DWORD:0000000A\r\n"
      "\"GraphData\"=hex:01, 02,\\\r\n"
      "    03\r\n"
      "\"ofi\"=dword:00000002\r\n"
      "\"Bank\"=\"x\"   \r\n";
  const RegKeyText parsed = ParseRegFile(text, kKey);
  EXPECT_FALSE(parsed.damaged);
  ASSERT_EQ(parsed.values.size(), 3u);
  EXPECT_EQ(parsed.values[0].name, "ofi");  // a later value of the same name replaces it in place
  EXPECT_EQ(parsed.values[0].number, 2u);
  EXPECT_EQ(parsed.values[1].bytes, (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(parsed.values[2].text, "x");
}

// Every body stands between two good values, so the parser has to drop the bad part and pick up
// again in time to read "Last". A value under another key is dropped as well and counts as damage.
TEST(RegFile, UnreadableLinesAreSkippedAndMarkTheKeyDamaged) {
  struct Case {
    const char* what;
    std::string body;  // between the two good values
  } cases[] = {
      {"garbage", "this is not a value\n"},
      {"unknown kind", "\"A\"=hex(2):41,00\n"},
      {"qword", "\"A\"=qword:0000000000000001\n"},
      {"short dword", "\"A\"=dword:0001\n"},
      {"long dword", "\"A\"=dword:000000001\n"},
      {"bad hex digit", "\"A\"=hex:0g\n"},
      {"single hex digit", "\"A\"=hex:01,2\n"},
      {"trailing comma", "\"A\"=hex:01,02,\n"},
      {"no closing quote", "\"A\"=\"abc\n"},
      {"text after string", "\"A\"=\"abc\" junk\n"},
      {"bad escape", "\"A\"=\"a\\qb\"\n"},
      {"cut escape", "\"A\"=\"a\\x4\"\n"},
      {"no equals", "\"A\" \"b\"\n"},
      {"deletion", "\"A\"=-\n"},
      {"other key", "[HKEY_CURRENT_USER\\Software\\Other]\n\"A\"=dword:00000001\n"
                    "[HKEY_CURRENT_USER\\Software\\Tessaly\\Quorvelw\\3.5]\n"},
      {"binary noise", std::string("\x00\xff\x13\"\\", 5) + "\n"},
  };
  for (const auto& c : cases) {
    const std::string text = kPrefix + "\"First\"=dword:00000001\n" + c.body + "\"Last\"=\"ok\"\n";
    const RegKeyText parsed = ParseRegFile(text, kKey);
    EXPECT_TRUE(parsed.damaged) << c.what;
    ASSERT_EQ(parsed.values.size(), 2u) << c.what;
    EXPECT_EQ(parsed.values[0].number, 1u) << c.what;
    EXPECT_EQ(parsed.values[1].text, "ok") << c.what;
  }
}

TEST(RegFile, CutOffFileKeepsOnlyCompleteValues) {
  const std::string full = FormatRegFile(kKey, {Int("A", 1), Bin("B", 200), Str("C", "текст")});
  // Each value ends where the next one starts, so these offsets mark the first cut at which A, B
  // and C are complete.
  const size_t bStart = full.find("\"B\"");
  const size_t cStart = full.find("\"C\"");
  const size_t cEnd = full.find('\n', cStart) + 1;
  // The uncut text is left out of the loop and checked at the end, where it must not be damaged.
  for (size_t cut = 0; cut < full.size(); ++cut) {
    const RegKeyText parsed = ParseRegFile(std::string_view(full).substr(0, cut), kKey);
    // Damage is asserted only for cuts inside a line. At a line break the remaining text may look
    // complete, so the flag is left open there.
    const bool midLine = cut > 0 && full[cut - 1] != '\n';
    if (midLine) {
      EXPECT_TRUE(parsed.damaged) << cut;
    }
    for (const auto& v : parsed.values) {
      // A value is either whole or absent, never shortened.
      EXPECT_TRUE(v.name == "A" || v.name == "B" || v.name == "C") << cut;
      EXPECT_EQ(v.bytes.size(), v.name == "B" ? 200u : 0u) << cut;
      EXPECT_EQ(v.text, v.name == "C" ? "текст" : "") << cut;
    }
    // A value counts once its last line is whole, line break included.
    const size_t complete = (cut >= bStart) + (cut >= cStart) + (cut >= cEnd);
    EXPECT_EQ(parsed.values.size(), complete) << cut;
  }
  EXPECT_FALSE(ParseRegFile(full, kKey).damaged);
}

// The header line only affects the damaged flag, but the key line is essential: without it a value
// belongs to no key and is not returned.
TEST(RegFile, MissingHeaderIsDamageButValuesAreRead) {
  const RegKeyText parsed =
      ParseRegFile("[HKEY_CURRENT_USER\\Software\\Tessaly\\Quorvelw\\3.5]\n\"A\"=dword:00000005\n", kKey);
  EXPECT_TRUE(parsed.damaged);
  ASSERT_EQ(parsed.values.size(), 1u);
  EXPECT_EQ(parsed.values[0].number, 5u);
  EXPECT_TRUE(ParseRegFile("\"A\"=dword:00000005\n", kKey).values.empty());
}

}  // namespace
}  // namespace qv
