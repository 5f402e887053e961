#pragma once
// The depth file (".log"): one or more blocks, each a 136-byte header followed
// by 8-byte records up to the next block or the end of the file. All integers
// little-endian. The recorder writes it, the workstation reads it and can
// write it back; both use the definitions of this header.
#include <cstddef>
#include <cstdint>

#include "common/filetime.h"

namespace qv {

constexpr size_t kDepthHeaderSize = 136;
constexpr size_t kDepthRecordSize = 8;
// Text at the start of every header, 51 characters (followed by a zero).
// The recorder recognises its own files by the first 42 of them.
inline constexpr char kDepthFileSignature[] = "Depth RegFile. Copyright (C) Tarsand K.L. 1998-2004";
constexpr size_t kDepthSignatureLength = 51;
constexpr size_t kDepthSignatureCheckLength = 42;
static_assert(sizeof(kDepthFileSignature) == kDepthSignatureLength + 1);

// Header field offsets.
namespace depth_header {
constexpr size_t kVersionTens = 60;   // int16
constexpr size_t kVersionUnits = 62;  // int16
constexpr size_t kYear = 64;          // uint16
constexpr size_t kDay = 66;           // int8
constexpr size_t kMonth = 67;         // int8
constexpr size_t kMinute = 68;        // uint8
constexpr size_t kHour = 69;          // uint8
constexpr size_t kHundredths = 70;    // uint8
constexpr size_t kSecond = 71;        // uint8
constexpr size_t kFreeText = 72;      // 60 bytes, not interpreted
constexpr size_t kFreeTextSize = 60;
constexpr size_t kNextBlock = 132;    // int32, -1 for the last block
}  // namespace depth_header

// Free text of the two writers.
inline constexpr char kWorkstationFreeText[] = "Saved from Quorvelw 2.7";
constexpr uint8_t kRecorderFreeTextByte = 0x40;

constexpr int kDepthVersionMin = 20;   // older files are refused
constexpr int kDepthVersionCurrent = 24;

// The decoded header of one block.
struct DepthFileHeader {
  int16_t versionTens = kDepthVersionCurrent / 10;
  int16_t versionUnits = kDepthVersionCurrent % 10;
  uint16_t year = 1601;
  int8_t day = 1;
  int8_t month = 1;
  uint8_t minute = 0;
  uint8_t hour = 0;
  uint8_t hundredths = 0;
  uint8_t second = 0;
  uint8_t freeText[depth_header::kFreeTextSize] = {};
  int32_t nextBlock = -1;

  int Version() const { return versionTens * 10 + versionUnits; }
  void SetVersion(int v) {
    versionTens = static_cast<int16_t>(v / 10);
    versionUnits = static_cast<int16_t>(v % 10);
  }
  // The header instant as a calendar time (ms = hundredths × 10).
  CivilTime Instant() const;
  // Sets the date-time fields from a calendar time; hundredths from its ms.
  void SetInstant(const CivilTime& t);
  // Whether the date-time fields name a real calendar instant.
  bool InstantValid() const;

  static DepthFileHeader Parse(const uint8_t* p);  // p: 136 bytes
  // Writes the 136 bytes: signature, zeros, the fields.
  void Serialize(uint8_t* p) const;
  // A header with the workstation's free text, or the recorder's (60 × 0x40).
  static DepthFileHeader Workstation();
  static DepthFileHeader Recorder();
};

// depth word bits
constexpr uint32_t kDepthMagnitudeMask = 0x03FFFFFFu;  // bits 0-25, whole cm
constexpr uint32_t kDepthCorrectionBit = 1u << 26;     // cleared by readers
constexpr uint32_t kDepthSignBit = 1u << 27;           // depth above the zero point
constexpr uint32_t kDepthMarkBit = 1u << 31;           // magnetic mark at this record

// One record, as stored in the file and held in memory.
struct DepthFileRecord {
  uint32_t depthWord = 0;
  int32_t timeWord = 0;

  // Depth in centimetres from the sign and the magnitude; bit 26 is never part of it.
  int32_t DepthCm() const {
    int32_t m = static_cast<int32_t>(depthWord & kDepthMagnitudeMask);
    return (depthWord & kDepthSignBit) ? -m : m;
  }
  bool Mark() const { return (depthWord & kDepthMarkBit) != 0; }
  // depth word of a depth in cm (magnitude limited to 26 bits) and a mark.
  static uint32_t MakeDepthWord(int64_t depthCm, bool mark);
  friend bool operator==(const DepthFileRecord&, const DepthFileRecord&) = default;
};
static_assert(sizeof(DepthFileRecord) == kDepthRecordSize);

void ParseDepthRecord(const uint8_t* p, DepthFileRecord& r);
void SerializeDepthRecord(const DepthFileRecord& r, uint8_t* p);

// The time word in milliseconds, truncated toward zero: version 24 and above
// count 1/55 of a PC timer period, versions 20 to 23 whole periods
// (65536/1193180 s).
int64_t DepthTimeToMs(int64_t timeWord, int version);
// Milliseconds as time-word units of a version, rounded to the nearest unit.
int64_t DepthMsToTime(int64_t ms, int version);

}  // namespace qv
