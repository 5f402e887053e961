#pragma once
// The text form of one registry key, as the file backend of RegistryStore
// keeps it: UTF-8, lines ending in LF (CR LF is accepted when reading).
//
//   Windows Registry Editor Version 5.00
//   <blank line>
//   [HKEY_CURRENT_USER\Software\Tessaly\Quorvelw\3.5]
//   "Bank"="/opt/quorvelw/Bank"
//   "OFI"=dword:00000003
//   "GraphData"=hex:00,01,00,00,...,\ (line continues)
//     00,00
//   <blank line>
//
// Quoting of names and strings: the text stands between double quotes; a
// backslash is written "\\", a double quote "\"", LF "\n", CR "\r", every
// other control character and every byte that is not part of valid UTF-8
// "\xHH" (two hex digits), so any byte string survives a round trip. dword
// values have exactly eight hex digits. hex values are two-digit bytes
// separated by commas; a line that would grow past 80 characters ends in
// ",\" and goes on on the next line after two blanks, as regedit writes them.
//
// The reader never fails: a line it cannot read (garbage, an unknown value
// kind, a value cut short, a value line before the key line or under another
// key) is skipped and marks the result damaged, and so does a last line
// without its line break (a cut-off file). Comment lines (";") and blank
// lines are skipped silently. A later value of the same name replaces an
// earlier one in its place.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "settings/registry_store.h"

namespace qv {

struct RegValue {
  std::string name;
  RegKind kind = RegKind::String;
  std::string text;            // String
  uint32_t number = 0;         // Integer
  std::vector<uint8_t> bytes;  // Binary
};

struct RegKeyText {
  std::vector<RegValue> values;  // in file order
  bool damaged = false;
};

// keyPath as given to OpenKey; the key line is "[HKEY_CURRENT_USER\" + path
// without a leading "\" + "]", compared without regard to ASCII case.
RegKeyText ParseRegFile(std::string_view text, std::string_view keyPath);
std::string FormatRegFile(std::string_view keyPath, const std::vector<RegValue>& values);

// ASCII case-insensitive equality, as value names compare.
bool RegNameEquals(std::string_view a, std::string_view b);

}  // namespace qv
