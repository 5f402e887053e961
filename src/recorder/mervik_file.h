#pragma once
// MervikFile: the series of depth files that the recorder writes. The user
// picks a name once; it becomes a series base and a number, and the current
// file is base + "." + number + ".log". Every file is one block of the depth
// file format, version 24: a 136-byte header and 8-byte records.
#include <array>
#include <cstdint>
#include <string>

#include "common/filetime.h"
#include "depth/depth_file.h"
#include "recorder/depth_file_handle.h"

namespace qv {

// The header of a recorder file (version 24, free text of 0x40 bytes, the
// only block), with the local wall-clock start instant.
std::array<uint8_t, kDepthHeaderSize> EncodeRecorderHeader(const CivilTime& start);
// A valid depth file of the recorder: 72 bytes or more, the first 42
// characters of the signature and version digits 2 and 4.
bool IsRecorderDepthFile(const uint8_t* head, size_t n);
// |depth| rounded to the nearest whole centimetre, the sign in bit 27, an
// event (status or mark) in bit 31.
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
