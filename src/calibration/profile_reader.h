#pragma once
// Reader of INI ("private profile") text with the usual rules: "[section]"
// lines open a section; "key=value" lines inside it; section and key names
// compare without regard to ASCII case; names and values are trimmed of
// blanks and a value in matching quotes loses them; lines before the first
// section and lines without "=" are ignored; of repeated sections and keys
// the first one counts (keys of a repeated section are not seen).
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qv {

class ProfileReader {
 public:
  ProfileReader() = default;
  explicit ProfileReader(std::string_view text);

  // The value, or `def` when the section or key is absent.
  std::string GetString(std::string_view section, std::string_view key, std::string_view def) const;
  bool HasSection(std::string_view section) const;

 private:
  struct Section {
    std::string name;
    std::vector<std::pair<std::string, std::string>> keys;
  };
  std::vector<Section> sections_;
};

// A decimal number at the start of text, as the C library's atof reads it
// (leading blanks skipped, optional sign, no locale); 0 when there is none.
double LeadingNumber(std::string_view text);

}  // namespace qv
