/*
 * Parses INI text once into an ordered list of sections and answers lookups by walking that list
 * from the front. The constructor does all the parsing and copies names and values into strings,
 * so the source text need not outlive the reader. Lookups change nothing. LeadingNumber stands
 * apart from the class and turns text, such as a looked-up value, into a double.
 */
#include "calibration/profile_reader.h"

#include <charconv>
#include <cmath>

namespace qv {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Only ASCII letters are folded; other bytes must match exactly.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

}  // namespace

ProfileReader::ProfileReader(std::string_view text) {
  // Points into sections_, whose growth may move the elements, so it is set again right after each
  // push_back.
  Section* current = nullptr;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = Trim(text.substr(pos, end - pos));
    // For a last line without a newline this gives size + 1, which ends the loop.
    pos = end + 1;
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[') {
      // Without a "]" the rest of the line is the name; text after a "]" is dropped.
      const size_t close = line.find(']');
      std::string_view name = Trim(line.substr(1, close == std::string_view::npos ? line.size() - 1 : close - 1));
      // A repeated section is kept apart; lookups find the first one only.
      sections_.push_back(Section{std::string(name), {}});
      current = &sections_.back();
      continue;
    }
    if (!current) continue;
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    std::string_view key = Trim(line.substr(0, eq));
    std::string_view value = Trim(line.substr(eq + 1));
    // The length test keeps a lone quote character as the value.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
      value = value.substr(1, value.size() - 2);
    // After "a=1", a line "A=2" is dropped and the value stays "1".
    bool known = false;
    for (const auto& kv : current->keys)
      if (SameName(kv.first, key)) known = true;
    if (!known) current->keys.emplace_back(std::string(key), std::string(value));
  }
}

std::string ProfileReader::GetString(std::string_view section, std::string_view key, std::string_view def) const {
  for (const auto& s : sections_) {
    if (!SameName(s.name, section)) continue;
    for (const auto& kv : s.keys)
      if (SameName(kv.first, key)) return kv.second;
    break;
  }
  return std::string(def);
}

bool ProfileReader::HasSection(std::string_view section) const {
  for (const auto& s : sections_)
    if (SameName(s.name, section)) return true;
  return false;
}

double LeadingNumber(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  // from_chars accepts a minus but no plus, so the plus is skipped here; without the second test
  // "+-5" would read as -5.
  if (i < text.size() && text[i] == '+') {
    ++i;
    if (i < text.size() && text[i] == '-') return 0;
  }
  double v = 0;
  const char* first = text.data() + i;
  const char* last = text.data() + text.size();
  auto res = std::from_chars(first, last, v, std::chars_format::general);
  // from_chars leaves v unchanged in this case, so the exponent's sign decides: "1e-999" gives 0
  // and "-1e999" gives -HUGE_VAL.
  if (res.ec == std::errc::result_out_of_range) {
    // atof gives 0 on underflow and +-HUGE_VAL on overflow.
    const std::string_view num(first, static_cast<size_t>(res.ptr - first));
    const size_t e = num.find_first_of("eE");
    if (e != std::string_view::npos && e + 1 < num.size() && num[e + 1] == '-') return 0;
    return (first < last && *first == '-') ? -HUGE_VAL : HUGE_VAL;
  }
  if (res.ec != std::errc()) return 0;
  return v;
}

}  // namespace qv
