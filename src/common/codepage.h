#pragma once
// Windows-1251 and 866 (DOS Cyrillic) conversion to and from UTF-8.
// Text inside the program is UTF-8; these code pages appear only at file,
// wire and registry boundaries.
//
// Every one of the 256 bytes of both code pages decodes to a character; the
// one byte that 1251 leaves undefined (0x98) decodes to U+0098, so any byte
// string survives a round trip. Encoding a character that the code page lacks
// (or a broken UTF-8 sequence) gives '?'.
#include <cstdint>
#include <string>
#include <string_view>

namespace qv {

std::string Cp1251ToUtf8(std::string_view bytes);
std::string Utf8ToCp1251(std::string_view text);
std::string Cp866ToUtf8(std::string_view bytes);
std::string Utf8ToCp866(std::string_view text);

// Unicode code point of one byte.
char32_t Cp1251Char(uint8_t byte);
char32_t Cp866Char(uint8_t byte);

// Decodes one UTF-8 sequence at text[pos], advancing pos; U+FFFD for a broken one.
char32_t NextUtf8(std::string_view text, size_t& pos);
void AppendUtf8(std::string& out, char32_t c);

// Windows' CharToOemBuff: 1251 bytes to 866 bytes.
std::string Cp1251ToCp866(std::string_view bytes);

}  // namespace qv
