#pragma once
// MervikFile: the series of depth files that the recorder writes. The user
// picks a name once; it becomes a series base and a number, and the current
// file is base + "." + number + ".log". Every file is one block of the depth
// file format, version 24: a 136-byte header and 8-byte records.
#include <array>
#include <cstdint>
#include <string>

#include "common/filetime.h"
#include "recorder/depth_file_handle.h"

namespace qv {

// The first 42 characters of the header's signature; a file whose header
// starts with them and carries version digits 2 and 4 is a valid depth file.
constexpr char kDepthSignaturePrefix[] = "Depth RegFile. Copyright (C) Tarsand K.L. ";
// The whole 51-character signature text the recorder writes.
constexpr char kDepthSignature[] = "Depth RegFile. Copyright (C) Tarsand K.L. 1999-2011";
constexpr size_t kDepthHeaderSize = 136;
constexpr size_t kDepthRecordSize = 8;
constexpr int kRecorderVersionTens = 2, kRecorderVersionUnits = 4;

// Depth word bits.
constexpr uint32_t kDepthMagnitudeMask = 0x03FFFFFF;  // bits 0-25, whole cm
constexpr uint32_t kDepthNegativeBit = 1u << 27;
constexpr uint32_t kDepthMarkBit = 1u << 31;

// The header of a recorder file, with the local wall-clock start instant.
std::array<uint8_t, kDepthHeaderSize> EncodeRecorderHeader(const CivilTime& start);
// |depth| rounded to whole centimetres, sign in bit 27, event (status or
// mark) in bit 31.
uint32_t EncodeDepthWord(double depthCm, bool event);

struct SeriesName {
  std::string base;
  int32_t number = 0;
};
// "D:\runs\well.log" gives base "D:\runs\well" and number 0, "well.7.log"
// base "well" and number 7; a name without ".log" is the base itself.
SeriesName ParseSeriesName(const std::string& chosen);
// The integer of a whole text (optional sign, decimal digits); 0 when the
// text is not a number or out of range.
int32_t IntegerOrZero(const std::string& text);

class MervikFile {
 public:
  struct OpenResult {
    bool ok = false;
    bool existingValid = false;  // an existing valid depth file was opened
    uint32_t error = 0;          // system error code on failure
  };

  // Parses a chosen name into base and number (the file is not opened).
  void SetName(const std::string& chosen);
  const std::string& Base() const { return base_; }
  int32_t Number() const { return number_; }
  // base + "." + number + ".log"
  std::string CurrentName() const;

  // Opens the current file (creating it). An existing valid depth file is
  // opened at its end; any other file will be written from offset 0.
  OpenResult OpenNumbered();
  // Number = the greatest number of the existing files of the base + 1
  // (1 when none), then that file is opened.
  OpenResult ContinueSeries();
  // Number + 1, then that file is opened.
  OpenResult OpenNext();
  bool IsOpen() const { return file_.IsOpen(); }
  void Close() { file_.Close(); }

  // Moves the write position to offset 0.
  void Rewind() { file_.SetPosition(0); }
  // Writes the header at offset 0 and ends the file there.
  bool WriteHeader(const CivilTime& start);
  // Appends one record and ends the file there.
  bool AppendRecord(uint32_t depthWord, int32_t timeWord);
  int64_t Position() const { return file_.Position(); }

 private:
  std::string base_;
  int32_t number_ = 0;
  DepthFileHandle file_;
};

}  // namespace qv
