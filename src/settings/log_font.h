#pragma once
// The Windows LOGFONT record (60 bytes) as the settings store it and the
// graph engine makes its fonts from it, and the fixed text fields of the
// stored records.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qv {

// Fixed text fields of the records hold Windows-1251 bytes, zero-padded; a
// field that is full has no terminator. These read and set them as UTF-8.
std::string FixedFieldText(const char* field, size_t size);
// Converts to 1251 and keeps at most maxBytes bytes (at most size); the rest
// of the field is zero.
void SetFixedFieldText(char* field, size_t size, std::string_view utf8, size_t maxBytes);

// The Windows LOGFONT record with a 32-character face name (60 bytes).
struct LogFontRecord {
  int32_t height = 0;
  int32_t width = 0;
  int32_t escapement = 0;
  int32_t orientation = 0;
  int32_t weight = 0;
  uint8_t italic = 0;
  uint8_t underline = 0;
  uint8_t strikeOut = 0;
  uint8_t charSet = 0;
  uint8_t outPrecision = 0;
  uint8_t clipPrecision = 0;
  uint8_t quality = 0;
  uint8_t pitchAndFamily = 0;
  char faceName[32] = {};  // 1251, zero-terminated; empty: automatic choice

  std::string FaceName() const { return FixedFieldText(faceName, sizeof faceName); }
  void SetFaceName(std::string_view utf8) { SetFixedFieldText(faceName, sizeof faceName, utf8, 31); }
  bool operator==(const LogFontRecord&) const = default;
};
static_assert(sizeof(LogFontRecord) == 60);

}  // namespace qv
