#pragma once
// Small fixtures that tests of several folders share: the system's codes of
// a missing path, calendar times, and little-endian byte packing.
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "common/filetime.h"

namespace qv::test {

// The system's codes for a missing file and for a path whose directory does
// not exist.
#if defined(_WIN32)
constexpr uint32_t kNoSuchFile = 2;       // ERROR_FILE_NOT_FOUND
constexpr uint32_t kNoSuchDirectory = 3;  // ERROR_PATH_NOT_FOUND
#else
constexpr uint32_t kNoSuchFile = 2;       // ENOENT
constexpr uint32_t kNoSuchDirectory = 2;  // ENOENT
#endif

inline CivilTime Civil(int y, int mo, int d, int h, int mi, int s, int ms = 0) {
  CivilTime t;
  t.year = y;
  t.month = mo;
  t.day = d;
  t.hour = h;
  t.minute = mi;
  t.second = s;
  t.ms = ms;
  return t;
}

// Little-endian values appended to a byte vector, as the instruments and
// files store them.
inline void AppendU16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
inline void AppendU32(std::vector<uint8_t>& out, uint32_t v) {
  AppendU16(out, static_cast<uint16_t>(v));
  AppendU16(out, static_cast<uint16_t>(v >> 16));
}
inline std::vector<uint8_t> Words(std::initializer_list<uint16_t> words) {
  std::vector<uint8_t> out;
  for (uint16_t w : words) AppendU16(out, w);
  return out;
}

}  // namespace qv::test
