#pragma once
// Depth file images for the tests: blocks of a header and records, written
// with the file layout definitions.
#include <cstdint>
#include <cstring>
#include <vector>

#include "common/binary.h"
#include "common/filetime.h"
#include "depth/depth_file.h"
#include "support/fixtures.h"

namespace qv::test {

struct RecordSpec {
  int32_t depthCm;
  int32_t timeWord;
  bool mark = false;
  uint32_t extraBits = 0;  // raw bits or-ed into the depth word
};

inline DepthFileRecord MakeRecord(const RecordSpec& r) {
  DepthFileRecord rec;
  rec.depthWord = DepthFileRecord::MakeDepthWord(r.depthCm, r.mark) | r.extraBits;
  rec.timeWord = r.timeWord;
  return rec;
}

// One block: header at the end of `image`, then its records.
inline void AppendBlock(std::vector<uint8_t>& image, int version, const CivilTime& instant,
                        const std::vector<RecordSpec>& records, int32_t nextBlock = -1) {
  DepthFileHeader h = DepthFileHeader::Recorder();
  h.SetVersion(version);
  h.SetInstant(instant);
  h.nextBlock = nextBlock;
  size_t at = image.size();
  image.resize(at + kDepthHeaderSize + records.size() * kDepthRecordSize);
  h.Serialize(image.data() + at);
  for (size_t i = 0; i < records.size(); ++i)
    SerializeDepthRecord(MakeRecord(records[i]), image.data() + at + kDepthHeaderSize + i * kDepthRecordSize);
}

inline std::vector<uint8_t> DepthImage(int version, const CivilTime& instant, const std::vector<RecordSpec>& records) {
  std::vector<uint8_t> image;
  AppendBlock(image, version, instant, records);
  return image;
}

// A descent at a steady speed: one record every `periodMs`, depth in cm
// growing by `cmPerRecord`, a mark every `markEvery` records (0: none).
inline std::vector<RecordSpec> SteadyRecords(size_t n, int32_t periodMs, int32_t cmPerRecord, size_t markEvery = 0,
                                             int32_t startCm = 0) {
  std::vector<RecordSpec> r(n);
  for (size_t i = 0; i < n; ++i)
    r[i] = {startCm + static_cast<int32_t>(i) * cmPerRecord, static_cast<int32_t>(i) * periodMs,
            markEvery != 0 && i % markEvery == 0};
  return r;
}

}  // namespace qv::test
