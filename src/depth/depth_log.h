#pragma once
// TDepthLog: the depth log of the workstation, the records of one depth file
// held raw (8 bytes each) and decoded on access. Instants are milliseconds
// since 1601 on the local clock; the instant of record i is start + the
// converted time word of record i (so record 0's word counts twice, once in
// start and once in its own instant).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/filetime.h"
#include "depth/depth_file.h"

namespace qv {

class Notifier;

// Caption of the load failure box.
inline constexpr char kDepthLoadCaption[] = "Обработка файла с глубинами";

struct DepthLoadOptions {
  // Command-line option g: also write one line per record into the dump.
  bool dump = false;
  // Where the dump goes (the current directory by default).
  std::string dumpPath = "!glub.txt";
};

// What a load reports (the outputs of LoadFromFile).
struct DepthLoadInfo {
  CivilTime startTime, endTime, maxDepthTime;
  int32_t startDepthCm = 0, endDepthCm = 0, maxDepthCm = 0;
};

struct DepthPoint {
  int64_t timeMs = 0;  // converted time word: offset from the log's start
  float depthM = 0;    // depth cm × 0.01
  bool mark = false;
};

class TDepthLog {
 public:
  // Empties the log and loads a file. On failure shows the warning box
  // (caption "Обработка файла с глубинами") through the notifier, leaves the
  // log empty and returns false.
  bool LoadFromFile(const std::string& path, Notifier& notifier, const DepthLoadOptions& options = {},
                    DepthLoadInfo* info = nullptr);
  // The same without a message: throws TextError (already prefixed
  // "Ошибка:\n"), LastErrorMsg ("Произошла ошибка:") or std::bad_alloc.
  void Load(const std::string& path, const DepthLoadOptions& options = {}, DepthLoadInfo* info = nullptr);
  // Loads a file image already in memory; `path` only names it in messages.
  void LoadImage(const uint8_t* data, size_t size, const std::string& path, const DepthLoadOptions& options = {},
                 DepthLoadInfo* info = nullptr);

  // Writes the log as a single-block file; false (no message) when the file
  // cannot be created or a write is short.
  bool SaveToFile(const std::string& path) const;

  // The point of record i, or nothing when i < 0 or i >= count.
  std::optional<DepthPoint> GetPoint(int64_t i) const;

  // Changes the time scale: the source interval [s1, s2] of the log lands on
  // the required interval [n1, n2] (all instants in ms). Rewrites every time
  // word in milliseconds and sets the version to 24. False, log unchanged,
  // when an instant lies outside what the log allows.
  bool Stretch(int64_t s1, int64_t s2, int64_t n1, int64_t n2);

  void Clear();

  // Fills the log directly (tests, the generator of sample files).
  void Assign(std::vector<DepthFileRecord> records, int64_t startMs, int version);

  int32_t count() const { return static_cast<int32_t>(records_.size()); }
  bool empty() const { return records_.empty(); }
  const std::vector<DepthFileRecord>& records() const { return records_; }
  int64_t start() const { return start_; }
  int64_t end() const { return end_; }
  int32_t startDepth() const { return startDepth_; }
  int32_t endDepth() const { return endDepth_; }
  int32_t maxDepth() const { return maxDepth_; }
  int32_t minDepth() const { return minDepth_; }
  int version() const { return version_; }
  // Time word i in milliseconds.
  int64_t TimeMs(size_t i) const { return DepthTimeToMs(records_[i].timeWord, version_); }

 private:
  // The load itself; dump is the optional text dump (a DumpFile).
  void Parse(const uint8_t* data, size_t size, const std::string& path, void* dump, DepthLoadInfo* info);
  void UpdateDepthRange();

  std::vector<DepthFileRecord> records_;
  int64_t start_ = 0;
  int64_t end_ = 0;
  int32_t startDepth_ = 0;
  int32_t endDepth_ = 0;
  int32_t maxDepth_ = 0;
  int32_t minDepth_ = 0;
  int version_ = kDepthVersionCurrent;
};

}  // namespace qv
