/*
 * Converts depth file headers, records and time words between their stored bytes and the in-memory
 * structs, working on the caller's buffers and keeping no state. Parse does not judge what it
 * reads, so a loader checks Version and InstantValid before it relies on Instant. A record's time
 * word has no unit of its own: the version from the header must go with it into the time
 * conversions.
 */
#include "depth/depth_file.h"

#include <cmath>
#include <cstring>

#include "common/binary.h"

namespace qv {

namespace {
// One PC timer period in seconds (65536 / 1193180).
constexpr long double kTimerPeriodS = 0.05492549321979919L;
}  // namespace

CivilTime DepthFileHeader::Instant() const {
  CivilTime t;
  t.year = year;
  t.month = month;
  t.day = day;
  t.hour = hour;
  t.minute = minute;
  t.second = second;
  t.ms = hundredths * 10;
  return t;
}

// Milliseconds are cut to hundredths, so 987 ms is stored as 98 and comes back from Instant as
// 980.
void DepthFileHeader::SetInstant(const CivilTime& t) {
  year = static_cast<uint16_t>(t.year);
  month = static_cast<int8_t>(t.month);
  day = static_cast<int8_t>(t.day);
  hour = static_cast<uint8_t>(t.hour);
  minute = static_cast<uint8_t>(t.minute);
  second = static_cast<uint8_t>(t.second);
  hundredths = static_cast<uint8_t>(t.ms / 10);
}

// The hundredths byte can hold up to 255, hence its own limit, which keeps the milliseconds at 990
// or less.
bool DepthFileHeader::InstantValid() const {
  // The calendar range of a FILETIME: years 1601 to 30827.
  return year >= 1601 && year <= 30827 && hundredths < 100 && IsValidCivil(Instant());
}

DepthFileHeader DepthFileHeader::Parse(const uint8_t* p) {
  using namespace depth_header;
  DepthFileHeader h;
  h.versionTens = GetI16(p + kVersionTens);
  h.versionUnits = GetI16(p + kVersionUnits);
  h.year = GetU16(p + kYear);
  h.day = static_cast<int8_t>(p[kDay]);
  h.month = static_cast<int8_t>(p[kMonth]);
  h.minute = p[kMinute];
  h.hour = p[kHour];
  h.hundredths = p[kHundredths];
  h.second = p[kSecond];
  std::memcpy(h.freeText, p + kFreeText, kFreeTextSize);
  h.nextBlock = GetI32(p + kNextBlock);
  return h;
}

void DepthFileHeader::Serialize(uint8_t* p) const {
  using namespace depth_header;
  // Clears the bytes between the signature and the first field, which no later line writes.
  std::memset(p, 0, kDepthHeaderSize);
  std::memcpy(p, kDepthFileSignature, sizeof kDepthFileSignature);
  PutU16(p + kVersionTens, static_cast<uint16_t>(versionTens));
  PutU16(p + kVersionUnits, static_cast<uint16_t>(versionUnits));
  PutU16(p + kYear, year);
  p[kDay] = static_cast<uint8_t>(day);
  p[kMonth] = static_cast<uint8_t>(month);
  p[kMinute] = minute;
  p[kHour] = hour;
  p[kHundredths] = hundredths;
  p[kSecond] = second;
  std::memcpy(p + kFreeText, freeText, kFreeTextSize);
  PutI32(p + kNextBlock, nextBlock);
}

DepthFileHeader DepthFileHeader::Workstation() {
  DepthFileHeader h;
  std::memcpy(h.freeText, kWorkstationFreeText, sizeof kWorkstationFreeText);
  return h;
}

DepthFileHeader DepthFileHeader::Recorder() {
  DepthFileHeader h;
  std::memset(h.freeText, kRecorderFreeTextByte, sizeof h.freeText);
  return h;
}

uint32_t DepthFileRecord::MakeDepthWord(int64_t depthCm, bool mark) {
  uint64_t m = static_cast<uint64_t>(depthCm < 0 ? -depthCm : depthCm);
  // A larger magnitude would spill into the correction and sign bits. Example: -150 cm with a mark
  // gives 0x88000096.
  if (m > kDepthMagnitudeMask) m = kDepthMagnitudeMask;
  uint32_t w = static_cast<uint32_t>(m);
  if (depthCm < 0) w |= kDepthSignBit;
  if (mark) w |= kDepthMarkBit;
  return w;
}

void ParseDepthRecord(const uint8_t* p, DepthFileRecord& r) {
  r.depthWord = GetU32(p);
  r.timeWord = GetI32(p + 4);
}

void SerializeDepthRecord(const DepthFileRecord& r, uint8_t* p) {
  PutU32(p, r.depthWord);
  PutI32(p + 4, r.timeWord);
}

int64_t DepthTimeToMs(int64_t timeWord, int version) {
  long double t = static_cast<long double>(timeWord);
  if (version >= kDepthVersionCurrent) return static_cast<int64_t>(t * kTimerPeriodS * (1.0L / 55) * 1000);
  return static_cast<int64_t>(t * kTimerPeriodS * 1000);
}

// Not an exact inverse of DepthTimeToMs, which truncates: in version 24, 1000 units give 998 ms,
// and 998 ms give 999 units.
int64_t DepthMsToTime(int64_t ms, int version) {
  long double unitMs = version >= kDepthVersionCurrent ? kTimerPeriodS * (1.0L / 55) * 1000 : kTimerPeriodS * 1000;
  return static_cast<int64_t>(std::llround(static_cast<long double>(ms) / unitMs));
}

}  // namespace qv
