/*
 * Turns a chosen name into a numbered series of depth files and writes their headers and records.
 * SetName fixes base and number, one of the open calls picks the file, and WriteHeader must
 * precede AppendRecord, which writes at the handle's current position. Opening changes no existing
 * content; a file's old bytes go when the header is written.
 */
#include "recorder/mervik_file.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <system_error>

#include "common/binary.h"
#include "common/last_error.h"
#include "recorder/file_name_match.h"

namespace qv {

std::array<uint8_t, kDepthHeaderSize> EncodeRecorderHeader(const CivilTime& t) {
  DepthFileHeader h = DepthFileHeader::Recorder();
  h.SetVersion(kDepthVersionCurrent);
  h.SetInstant(t);
  h.nextBlock = -1;
  std::array<uint8_t, kDepthHeaderSize> out{};
  h.Serialize(out.data());
  return out;
}

bool IsRecorderDepthFile(const uint8_t* head, size_t n) {
  // The length test comes first, so a short head is turned away before its fields are read.
  return n >= 72 && std::memcmp(head, kDepthFileSignature, kDepthSignatureCheckLength) == 0 &&
         GetI16(head + depth_header::kVersionTens) == 2 && GetI16(head + depth_header::kVersionUnits) == 4;
}

uint32_t EncodeDepthWord(double depthCm, bool event) {
  // NaN would pass the clamp and has no integer value, so it is stored as 0. A depth of -12.5
  // becomes -13.
  double rounded = std::isnan(depthCm) ? 0 : std::round(depthCm);  // halves away from zero
  rounded = std::clamp(rounded, -static_cast<double>(kDepthMagnitudeMask), static_cast<double>(kDepthMagnitudeMask));
  return DepthFileRecord::MakeDepthWord(static_cast<int64_t>(rounded), event);
}

int32_t IntegerOrZero(const std::string& text) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i == text.size()) return 0;
  int64_t v = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return 0;
    v = v * 10 + (text[i] - '0');
    // One more than the maximum is let through because "-2147483648" is valid; the check after the
    // sign refuses 2147483648 without a minus. Stopping here also keeps v from overflowing on long
    // digit strings.
    if (v > static_cast<int64_t>(std::numeric_limits<int32_t>::max()) + 1) return 0;
  }
  if (negative) v = -v;
  if (v > std::numeric_limits<int32_t>::max() || v < std::numeric_limits<int32_t>::min()) return 0;
  return static_cast<int32_t>(v);
}

namespace {
// Drops the last ".log" and everything after it; false when there is none.
bool DropLog(std::string& name) {
  const size_t at = name.rfind(".log");
  if (at == std::string::npos) return false;
  name.erase(at);
  return true;
}

size_t FileNameStart(const std::string& path) {
  const size_t sep = path.find_last_of("/\\");
  return sep == std::string::npos ? 0 : sep + 1;
}
}  // namespace

SeriesName ParseSeriesName(const std::string& chosen) {
  SeriesName s;
  s.base = chosen;
  std::string rest = chosen;
  if (!DropLog(rest)) return s;
  s.base = rest;
  const size_t dot = rest.rfind('.');
  // A dot in a folder name starts no number: "runs.2/well.log" keeps the base "runs.2/well" and
  // number 0. Text after the file name's last dot is dropped even if it is no number, so
  // "well.abc.log" gives base "well" and number 0.
  if (dot != std::string::npos && dot >= FileNameStart(rest)) {
    s.number = IntegerOrZero(rest.substr(dot + 1));
    s.base = rest.substr(0, dot);
  }
  return s;
}

void MervikFile::SetName(const std::string& chosen) {
  SeriesName s = ParseSeriesName(chosen);
  base_ = s.base;
  number_ = s.number;
}

std::string MervikFile::CurrentName() const { return base_ + "." + std::to_string(number_) + ".log"; }

MervikFile::OpenResult MervikFile::OpenNumbered() {
  OpenResult r;
  bool existed = false;
  if (!file_.Open(CurrentName(), &existed)) {
    r.error = LastSystemError();
    return r;
  }
  r.ok = true;
  if (existed) {
    uint8_t head[72] = {};
    size_t got = 0;
    // Any other file keeps position 0, where Open has put it.
    if (file_.ReadStart(head, sizeof head, &got) && IsRecorderDepthFile(head, got)) {
      r.existingValid = true;
      file_.SetPosition(file_.Size());
    }
  }
  return r;
}

MervikFile::OpenResult MervikFile::ContinueSeries() {
  namespace fs = std::filesystem;
  const size_t nameAt = FileNameStart(base_);
  // The trailing dot keeps "well2.5.log" out of the series of "well".
  const std::string stem = base_.substr(nameAt) + ".";
  // Names are UTF-8 both ways, whatever the system's code page.
  const std::string folder = nameAt == 0 ? std::string(".") : base_.substr(0, nameAt);
  const fs::path dir(std::u8string(folder.begin(), folder.end()));
  int64_t greatest = 0;
  bool any = false;
  // With an error code, a folder that cannot be listed ends the scan instead of throwing.
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code ec2;
    if (it->is_directory(ec2)) continue;
    const std::u8string u8 = it->path().filename().u8string();
    std::string name(u8.begin(), u8.end());
    // base + ".*" + ".log", as the file system matches names (on Windows
    // "Well.log" continues the series of well.N.log).
    if (!FileNameHasEnds(name, stem, ".log")) continue;
    name.erase(name.size() - 4);  // the last ".log"
    const size_t dot = name.rfind('.');
    const int32_t n = dot == std::string::npos ? 0 : IntegerOrZero(name.substr(dot + 1));
    // Numbers are compared as integers, so well.9.log and well.10.log lead to 11. The any flag
    // lets the first match replace the initial 0 even when it is negative: well.-5.log alone leads
    // to -4.
    if (!any || n > greatest) greatest = n;
    any = true;
  }
  const int64_t next = any ? greatest + 1 : 1;
  // The sum is made in 64 bits, so adding 1 to the largest number cannot overflow before it is
  // limited here.
  number_ = static_cast<int32_t>(std::min<int64_t>(next, std::numeric_limits<int32_t>::max()));
  return OpenNumbered();
}

MervikFile::OpenResult MervikFile::OpenNext() {
  if (number_ < std::numeric_limits<int32_t>::max()) ++number_;
  return OpenNumbered();
}

bool MervikFile::WriteHeader(const CivilTime& start) {
  const auto h = EncodeRecorderHeader(start);
  // Since the write also ends the file, older records vanish and the first new one follows
  // directly after the header.
  file_.SetPosition(0);
  return file_.WriteAndEnd(h.data(), h.size());
}

bool MervikFile::AppendRecord(uint32_t depthWord, int32_t timeWord) {
  // Both words go out in one write, so a failure removes the whole record and the next one starts
  // at the same offset.
  uint8_t rec[kDepthRecordSize];
  PutU32(rec, depthWord);
  PutI32(rec + 4, timeWord);
  return file_.WriteAndEnd(rec, sizeof rec);
}

}  // namespace qv
