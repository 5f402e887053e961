/*
 * Writes the values of one registry key as .reg text and reads such text back. FormatRegFile
 * produces a header, a key line and one logical line per value, with long hex lists wrapped.
 * ParseRegFile splits the text into lines, joins wrapped hex lists, passes each logical line to
 * ReadValueLine and collects the results. Bad input does not raise an error: it sets the damaged
 * flag, and the values that can still be read are kept. Both directions build the key line with
 * KeyLine and must agree on the escapes and the wrapping.
 */
#include "settings/reg_file.h"

#include <optional>
#include <unordered_map>

namespace qv {
namespace {

constexpr std::string_view kHeader = "Windows Registry Editor Version 5.00";
constexpr std::string_view kRoot = "HKEY_CURRENT_USER\\";
constexpr size_t kMaxLine = 80;  // a hex line is wrapped before it grows past this

char HexDigit(unsigned v) { return "0123456789abcdef"[v & 15]; }

// Gives -1 for a character that is no hex digit; callers test for it before combining digits.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Folds A to Z only. Bytes of other letters stay as they are, so Cyrillic names that differ in
// case are different names.
char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The carriage return is dropped too, so files with CR LF line ends read like those with LF.
std::string_view TrimRight(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}
std::string_view TrimLeft(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  return s;
}

// Length of the valid UTF-8 sequence at s[i], or 0.
size_t Utf8SequenceLength(std::string_view s, size_t i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  size_t n;
  unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  // Lead bytes C0 and C1 are left out because they could only start overlong forms.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    n = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    n = 3;
    if (b0 == 0xE0) lo = 0xA0;       // no overlong forms
    if (b0 == 0xED) hi = 0x9F;       // no surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    n = 4;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;       // at most U+10FFFF
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is not valid, and this test also keeps the reads
  // below in range.
  if (i + n > s.size()) return 0;
  const auto b1 = static_cast<unsigned char>(s[i + 1]);
  if (b1 < lo || b1 > hi) return 0;
  for (size_t k = 2; k < n; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if (b < 0x80 || b > 0xBF) return 0;
  }
  return n;
}

// Escapes whatever would break the line format or the UTF-8 of the file, so that ReadQuoted
// returns the same bytes. A raw line break matters most, since ParseRegFile splits at it before it
// looks at quotes.
void AppendQuoted(std::string& out, std::string_view text) {
  out += '"';
  for (size_t i = 0; i < text.size();) {
    const char c = text[i];
    const auto u = static_cast<unsigned char>(c);
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '"') {
      out += "\\\"";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (u < 0x20 || u == 0x7F) {
      out += "\\x";
      out += HexDigit(u >> 4);
      out += HexDigit(u);
    } else if (u >= 0x80) {
      const size_t n = Utf8SequenceLength(text, i);
      // A byte that starts no valid sequence is escaped alone: a stray E9 becomes \xe9, and the
      // scan goes on with the next byte.
      if (n == 0) {
        out += "\\x";
        out += HexDigit(u >> 4);
        out += HexDigit(u);
      } else {
        out.append(text.substr(i, n));
        // The whole sequence is consumed here, so the single step at the loop's end must be
        // skipped.
        i += n;
        continue;
      }
    } else {
      out += c;
    }
    ++i;
  }
  out += '"';
}

// Reads a quoted text at the start of s; on success s is left after the
// closing quote.
std::optional<std::string> ReadQuoted(std::string_view& s) {
  if (s.empty() || s.front() != '"') return std::nullopt;
  std::string out;
  size_t i = 1;
  for (;;) {
    if (i >= s.size()) return std::nullopt;  // no closing quote
    const char c = s[i];
    if (c == '"') break;
    if (c != '\\') {
      out += c;
      ++i;
      continue;
    }
    if (i + 1 >= s.size()) return std::nullopt;
    const char e = s[i + 1];
    switch (e) {
      case '\\': out += '\\'; i += 2; break;
      case '"': out += '"'; i += 2; break;
      case 'n': out += '\n'; i += 2; break;
      case 'r': out += '\r'; i += 2; break;
      case 'x': {
        // Both hex digits must lie inside the text; \x41 then gives 4 * 16 + 1 = 65, the letter A.
        if (i + 3 >= s.size()) return std::nullopt;
        const int h = HexValue(s[i + 2]), l = HexValue(s[i + 3]);
        if (h < 0 || l < 0) return std::nullopt;
        out += static_cast<char>(h * 16 + l);
        i += 4;
        break;
      }
      // An unknown escape rejects the whole text rather than being kept literally.
      default: return std::nullopt;
    }
  }
  // s moves only on success, past the closing quote, so the callers can expect "=" or the end of
  // the line next.
  s.remove_prefix(i + 1);
  return out;
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && RegNameEquals(s.substr(0, prefix.size()), prefix);
}

std::optional<std::vector<uint8_t>> ReadHexList(std::string_view s) {
  std::vector<uint8_t> out;
  s = TrimLeft(TrimRight(s));
  // An empty list is a valid value of no bytes; FormatRegFile writes one as "hex:" alone.
  if (s.empty()) return out;
  for (;;) {
    s = TrimLeft(s);
    if (s.size() < 2) return std::nullopt;
    const int h = HexValue(s[0]), l = HexValue(s[1]);
    if (h < 0 || l < 0) return std::nullopt;
    out.push_back(static_cast<uint8_t>(h * 16 + l));
    s.remove_prefix(2);
    s = TrimLeft(s);
    if (s.empty()) return out;
    if (s.front() != ',') return std::nullopt;
    s.remove_prefix(1);
    if (TrimLeft(s).empty()) return std::nullopt;  // a list never ends in a comma
  }
}

// One value line (continuations already joined), or nullopt if it is not one.
std::optional<RegValue> ReadValueLine(std::string_view line) {
  RegValue v;
  if (!line.empty() && line.front() == '@') {
    line.remove_prefix(1);  // the key's default value has the empty name
  } else {
    auto name = ReadQuoted(line);
    if (!name) return std::nullopt;
    v.name = std::move(*name);
  }
  if (line.empty() || line.front() != '=') return std::nullopt;
  line.remove_prefix(1);
  if (!line.empty() && line.front() == '"') {
    auto text = ReadQuoted(line);
    // Anything but blanks after the closing quote makes the line invalid.
    if (!text || !TrimRight(line).empty()) return std::nullopt;
    v.kind = RegKind::String;
    v.text = std::move(*text);
    return v;
  }
  if (StartsWithNoCase(line, "dword:")) {
    const std::string_view digits = TrimRight(line.substr(6));
    // Exactly eight digits are required, so n fills its 32 bits without overflowing.
    if (digits.size() != 8) return std::nullopt;
    uint32_t n = 0;
    for (char c : digits) {
      const int d = HexValue(c);
      if (d < 0) return std::nullopt;
      n = n * 16 + static_cast<uint32_t>(d);
    }
    v.kind = RegKind::Integer;
    v.number = n;
    return v;
  }
  // Typed lists such as "hex(2):" do not match this prefix; they are refused, and ParseRegFile
  // then marks the file damaged.
  if (StartsWithNoCase(line, "hex:")) {
    auto bytes = ReadHexList(line.substr(4));
    if (!bytes) return std::nullopt;
    v.kind = RegKind::Binary;
    v.bytes = std::move(*bytes);
    return v;
  }
  return std::nullopt;
}

// Whether a value line holds a hex list, the one kind that may continue.
bool IsHexValueLine(std::string_view line) {
  if (!line.empty() && line.front() == '@') {
    line.remove_prefix(1);
  } else if (!ReadQuoted(line)) {
    return false;
  }
  return line.size() > 4 && line.front() == '=' && StartsWithNoCase(line.substr(1), "hex:");
}

// Leading backslashes are dropped, so a path given with or without them yields the same line for
// writing and for comparison.
std::string KeyLine(std::string_view keyPath) {
  while (!keyPath.empty() && keyPath.front() == '\\') keyPath.remove_prefix(1);
  std::string out = "[";
  out += kRoot;
  out += keyPath;
  out += "]";
  return out;
}

}  // namespace

bool RegNameEquals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  return true;
}

RegKeyText ParseRegFile(std::string_view text, std::string_view keyPath) {
  RegKeyText result;
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);

  // Physical lines; a last line without its line break is a cut-off file.
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const size_t nl = text.find('\n');
    if (nl == std::string_view::npos) {
      // The unfinished last line is dropped, not parsed: a shortened value could otherwise pass
      // for a complete one.
      result.damaged = true;
      break;
    }
    lines.push_back(TrimRight(text.substr(0, nl)));
    text.remove_prefix(nl + 1);
  }

  const std::string wantedKey = KeyLine(keyPath);
  bool sawHeader = false;
  bool inKey = false;
  std::unordered_map<std::string, size_t> index;  // folded name -> position
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string_view line = TrimLeft(lines[i]);
    if (line.empty() || line.front() == ';') continue;
    if (!sawHeader) {
      sawHeader = true;
      if (line == kHeader) continue;
      // There is no continue here, so this first line is still tried as a key or value line below.
      result.damaged = true;  // no header line: read what can be read
    }
    if (line.front() == '[') {
      inKey = RegNameEquals(line, wantedKey);
      // A foreign key marks the damage, and the value lines under it are skipped until the wanted
      // key line appears.
      if (!inKey) result.damaged = true;
      continue;
    }
    std::string joined;
    std::string_view logical = line;
    // A line ending in "hex:01,\" followed by "  02" is joined to "hex:01,02": the backslash and
    // the indent go, the comma stays.
    if (IsHexValueLine(line) && line.back() == '\\') {
      joined.assign(line.substr(0, line.size() - 1));
      bool complete = false;
      // Advances the outer loop's own index, so the continuation lines are not read again as
      // values.
      while (++i < lines.size()) {
        std::string_view next = TrimLeft(lines[i]);
        if (!next.empty() && next.back() == '\\') {
          joined.append(next.substr(0, next.size() - 1));
          continue;
        }
        joined.append(next);
        complete = true;
        break;
      }
      if (!complete) {  // the file ends inside the value
        result.damaged = true;
        break;
      }
      // logical now points into joined, which must stay alive and unchanged until the value is
      // read.
      logical = joined;
    }
    auto value = ReadValueLine(logical);
    if (!value || !inKey) {
      result.damaged = true;
      continue;
    }
    std::string folded(value->name);
    for (char& c : folded) c = AsciiLower(c);
    // The index holds folded names, while the value keeps its name as written.
    const auto [it, added] = index.emplace(std::move(folded), result.values.size());
    if (added) {
      result.values.push_back(std::move(*value));
    } else {
      // A repeated name replaces the earlier value in its old place: A, B, a leaves a, B.
      result.values[it->second] = std::move(*value);
    }
  }
  return result;
}

std::string FormatRegFile(std::string_view keyPath, const std::vector<RegValue>& values) {
  std::string out;
  out += kHeader;
  out += "\n\n";
  out += KeyLine(keyPath);
  out += '\n';
  for (const auto& v : values) {
    std::string line;
    if (v.name.empty()) {
      line = "@";
    } else {
      AppendQuoted(line, v.name);
    }
    line += '=';
    switch (v.kind) {
      case RegKind::String:
        AppendQuoted(line, v.text);
        break;
      case RegKind::Integer:
        line += "dword:";
        // Eight digits from the highest down, zeros included, as ReadValueLine demands: 255
        // becomes 000000ff. HexDigit masks the bits above each digit.
        for (int shift = 28; shift >= 0; shift -= 4) line += HexDigit(v.number >> shift);
        break;
      case RegKind::Binary:
      // Values of kind Other share the plain hex form, so they read back as Binary.
      case RegKind::Other:
        line += "hex:";
        for (size_t i = 0; i < v.bytes.size(); ++i) {
          const bool last = i + 1 == v.bytes.size();
          // Wrap before a byte that would push the line (with its ",\") past
          // the limit, but never before the first byte of a line.
          const bool lineHasByte = line.size() > 2 && line.back() == ',';
          // The 3 is two digits and a comma, the 1 the closing backslash. At 76 characters the
          // byte still fits, making exactly 80; at 77 the line is wrapped first.
          if (lineHasByte && line.size() + 3 + 1 > kMaxLine) {
            out += line;
            out += "\\\n";
            // The indent ends in a blank, not a comma, so the next byte is added without another
            // wrap.
            line = "  ";
          }
          line += HexDigit(v.bytes[i] >> 4);
          line += HexDigit(v.bytes[i]);
          if (!last) line += ',';
        }
        break;
    }
    out += line;
    out += '\n';
  }
  out += '\n';
  return out;
}

}  // namespace qv
