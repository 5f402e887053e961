#include "depth/depth_log.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

#include "common/binary.h"
#include "common/last_error.h"
#include "common/services.h"
#include "common/output_file.h"
#include "data/mapped_file.h"

namespace qv {

namespace {

constexpr size_t kMinFileSize = kDepthHeaderSize + 2 * kDepthRecordSize;  // one header, two records

[[noreturn]] void FailText(const std::string& text) { throw TextError("Ошибка:\n" + text); }
[[noreturn]] void FailFormat(const std::string& path) { FailText("Неправильный формат файла " + path); }
constexpr char kSystemFailure[] = "Произошла ошибка:";

// The optional text dump, one line per record, written in 64 KB pieces.
class DumpFile {
 public:
  void Open(const std::string& path) {
    if (!file_.Create(path)) throw LastErrorMsg(kSystemFailure);
    open_ = true;
    buffer_.reserve(kChunk + 128);
  }
  bool IsOpen() const { return open_; }
  void Line(int64_t index, bool mark, int32_t depthCm, int64_t instantMs) {
    CivilTime t = FromFileTimeMs(instantMs);
    char line[128];
    int n = std::snprintf(line, sizeof line, "%6d %1c %8d %02d/%02d-%02d:%02d:%02d.%03d\r\n",
                          static_cast<int>(index), mark ? 'M' : ' ', depthCm, t.day, t.month, t.hour, t.minute,
                          t.second, t.ms);
    buffer_.append(line, static_cast<size_t>(std::clamp(n, 0, static_cast<int>(sizeof line) - 1)));
    if (buffer_.size() >= kChunk) Flush();
  }
  void Flush() {
    if (!buffer_.empty() && !file_.Write(buffer_.data(), buffer_.size())) throw LastErrorMsg(kSystemFailure);
    buffer_.clear();
  }
  void Close() {
    if (!open_) return;
    Flush();
    open_ = false;
    if (!file_.Close()) throw LastErrorMsg(kSystemFailure);
  }

 private:
  static constexpr size_t kChunk = 64 * 1024;
  OutputFile file_;
  bool open_ = false;
  std::string buffer_;
};

struct Block {
  size_t header;   // file offset of the block's header
  size_t records;  // number of whole records up to the next block or the end
  int64_t instantMs;
};

int32_t ToTimeWord(int64_t t, const std::string& path) {
  if (t < std::numeric_limits<int32_t>::min() || t > std::numeric_limits<int32_t>::max()) FailFormat(path);
  return static_cast<int32_t>(t);
}

}  // namespace

bool TDepthLog::LoadFromFile(const std::string& path, Notifier& notifier, const DepthLoadOptions& options,
                             DepthLoadInfo* info) {
  std::string text;
  try {
    Load(path, options, info);
    return true;
  } catch (const TextError& e) {
    text = e.Message();
  } catch (const LastErrorMsg& e) {
    text = e.Message();
  } catch (...) {
    text = "Сбой в программе";
  }
  Clear();
  notifier.Show(kDepthLoadCaption, text, MsgIcon::Warning);
  return false;
}

void TDepthLog::Load(const std::string& path, const DepthLoadOptions& options, DepthLoadInfo* info) {
  Clear();
  // The whole file through one read-only view; the records are copied out of it.
  std::unique_ptr<MappedFile> view = MappedFile::Map(path, kSystemFailure, kSystemFailure);
  DumpFile dump;
  if (options.dump) dump.Open(options.dumpPath);
  try {
    Parse(view->data(), view->size(), path, dump.IsOpen() ? &dump : nullptr, info);
    dump.Close();
  } catch (const std::bad_alloc&) {
    Clear();
    FailText("Не хватает памяти для чтения файла " + path);
  } catch (...) {
    Clear();
    throw;
  }
}

void TDepthLog::LoadImage(const uint8_t* data, size_t size, const std::string& path, const DepthLoadOptions& options,
                          DepthLoadInfo* info) {
  Clear();
  DumpFile dump;
  if (options.dump) dump.Open(options.dumpPath);
  try {
    Parse(data, size, path, dump.IsOpen() ? &dump : nullptr, info);
    dump.Close();
  } catch (...) {
    Clear();
    throw;
  }
}

void TDepthLog::Parse(const uint8_t* data, size_t size, const std::string& path, void* dumpSink,
                      DepthLoadInfo* info) {
  auto* dump = static_cast<DumpFile*>(dumpSink);
  if (size < kMinFileSize) FailFormat(path);
  size_t fileCount = (size - kDepthHeaderSize) / kDepthRecordSize;
  if (fileCount < 2) FailText("Очень мало записано информации в файле " + path);
  if (fileCount > static_cast<size_t>(std::numeric_limits<int32_t>::max())) FailFormat(path);
  DepthFileHeader first = DepthFileHeader::Parse(data);
  int version = first.Version();
  if (version < kDepthVersionMin) FailText("Неправильная версия файла " + path);
  if (!first.InstantValid()) FailFormat(path);
  const int64_t firstInstant = ToFileTimeMs(first.Instant());
  // The first header's instant plus the first record's own (unshifted) word.
  int64_t logStart = 0;

  if (first.nextBlock == -1) {
    records_.resize(fileCount);
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(records_.data(), data + kDepthHeaderSize, fileCount * kDepthRecordSize);
    } else {
      for (size_t i = 0; i < fileCount; ++i)
        ParseDepthRecord(data + kDepthHeaderSize + i * kDepthRecordSize, records_[i]);
    }
    logStart = firstInstant + DepthTimeToMs(records_[0].timeWord, version);
  } else {
    // Chained blocks: every next-block offset must lie past the current
    // header and leave room for a whole header before the end of the file, so
    // the walk only moves forward and ends.
    std::vector<Block> blocks;
    size_t total = 0;
    size_t h = 0;
    DepthFileHeader hdr = first;
    for (;;) {
      size_t recordsEnd = size;
      if (hdr.nextBlock != -1) {
        if (hdr.nextBlock < 0) FailFormat(path);
        size_t next = static_cast<size_t>(hdr.nextBlock);
        if (next < h + kDepthHeaderSize || next > size - kDepthHeaderSize) FailFormat(path);
        recordsEnd = next;
      }
      if (!hdr.InstantValid()) FailFormat(path);
      size_t n = (recordsEnd - h - kDepthHeaderSize) / kDepthRecordSize;
      blocks.push_back({h, n, ToFileTimeMs(hdr.Instant())});
      total += n;
      if (hdr.nextBlock == -1) break;
      h = recordsEnd;
      hdr = DepthFileHeader::Parse(data + h);
    }
    if (total < 2) FailText("Очень мало записано информации в файле " + path);
    records_.resize(total);
    size_t k = 0;
    bool haveStart = false;
    for (const Block& b : blocks) {
      const uint8_t* p = data + b.header + kDepthHeaderSize;
      size_t base = k;
      for (size_t i = 0; i < b.records; ++i, ++k) ParseDepthRecord(p + i * kDepthRecordSize, records_[k]);
      if (b.records == 0) continue;
      int64_t ownStart = b.instantMs + DepthTimeToMs(records_[base].timeWord, version);
      if (!haveStart) {
        // The log starts at the first header's instant plus the first
        // record's time, taken before any shift (the first block may be empty).
        logStart = firstInstant + DepthTimeToMs(records_[base].timeWord, version);
        haveStart = true;
      }
      // The block's own start relative to the log's start, in time-word units.
      int64_t shift = DepthMsToTime(ownStart - logStart, version);
      if (shift != 0)
        for (size_t i = base; i < k; ++i)
          records_[i].timeWord = ToTimeWord(static_cast<int64_t>(records_[i].timeWord) + shift, path);
    }
  }

  const size_t count = records_.size();
  DepthFileRecord* rec = records_.data();
  // The start counts the first record's word once more, unshifted; its
  // instant is then the start plus its (shifted) word, like every record's.
  start_ = logStart;
  version_ = version;
  startDepth_ = rec[0].DepthCm();
  end_ = start_ + DepthTimeToMs(rec[count - 1].timeWord, version);
  endDepth_ = rec[count - 1].DepthCm();
  maxDepth_ = std::max(startDepth_, endDepth_);
  minDepth_ = std::min(startDepth_, endDepth_);
  size_t maxIndex = maxDepth_ == startDepth_ ? 0 : count - 1;

  for (size_t i = 0; i < count; ++i) {
    // A time word smaller than the one before it: the earlier word was a
    // glitch and is replaced by an interpolated value.
    if ((i == 2 || i == 3) && rec[i].timeWord < rec[i - 1].timeWord)
      rec[i - 1].timeWord =
          static_cast<int32_t>((static_cast<int64_t>(rec[i].timeWord) - rec[0].timeWord) / static_cast<int64_t>(i + 1));
    if (i > 1 && rec[i].timeWord < rec[i - 1].timeWord)
      rec[i - 1].timeWord = static_cast<int32_t>((static_cast<int64_t>(rec[i].timeWord) + rec[i - 2].timeWord) / 2);
    rec[i].depthWord &= ~kDepthCorrectionBit;
    int32_t d = rec[i].DepthCm();
    if (d > maxDepth_) {
      maxDepth_ = d;
      maxIndex = i;
    } else if (d < minDepth_) {
      minDepth_ = d;
    }
    if (dump) dump->Line(static_cast<int64_t>(i), rec[i].Mark(), d, start_ + DepthTimeToMs(rec[i].timeWord, version));
  }

  if (info) {
    info->startTime = FromFileTimeMs(start_);
    info->endTime = FromFileTimeMs(end_);
    info->maxDepthTime = FromFileTimeMs(start_ + DepthTimeToMs(rec[maxIndex].timeWord, version));
    info->startDepthCm = startDepth_;
    info->endDepthCm = endDepth_;
    info->maxDepthCm = maxDepth_;
  }
}

bool TDepthLog::SaveToFile(const std::string& path) const {
  DepthFileHeader h = DepthFileHeader::Workstation();
  h.SetVersion(version_);
  CivilTime t = FromFileTimeMs(start_);
  t.ms = 0;  // the header keeps whole seconds
  h.SetInstant(t);
  std::vector<uint8_t> bytes;
  try {
    bytes.resize(kDepthHeaderSize + records_.size() * kDepthRecordSize);
  } catch (const std::bad_alloc&) {
    return false;
  }
  h.Serialize(bytes.data());
  for (size_t i = 0; i < records_.size(); ++i)
    SerializeDepthRecord(records_[i], bytes.data() + kDepthHeaderSize + i * kDepthRecordSize);
  OutputFile file;
  if (!file.Create(path)) return false;
  bool written = file.Write(bytes.data(), bytes.size());
  return file.Close() && written;
}

std::optional<DepthPoint> TDepthLog::GetPoint(int64_t i) const {
  if (i < 0 || i >= static_cast<int64_t>(records_.size())) return std::nullopt;
  const DepthFileRecord& r = records_[static_cast<size_t>(i)];
  DepthPoint p;
  p.timeMs = DepthTimeToMs(r.timeWord, version_);
  p.depthM = static_cast<float>(r.DepthCm() * 0.01);
  p.mark = r.Mark();
  return p;
}

bool TDepthLog::Stretch(int64_t s1, int64_t s2, int64_t n1, int64_t n2) {
  if (records_.empty()) return false;
  const int64_t l0 = start_, l1 = end_;
  if (l0 - 999 < s1 && s1 < l0) s1 = l0;
  if (l1 < s2 && s2 < l1 + 999) s2 = l1;
  if (s1 < l0 || s2 > l1 || n1 < l0) return false;
  // Reversed intervals would turn time backwards inside the log.
  if (s2 < s1 || n2 < n1) return false;
  // Extended precision throughout, so no difference of instants overflows.
  using LD = long double;
  const LD L0 = static_cast<LD>(l0);
  const LD a = static_cast<LD>(s1) - L0, b = static_cast<LD>(s2) - L0, c = static_cast<LD>(n1) - L0;
  // A source interval of one instant has no scale of its own: it is moved to
  // the required start and what follows it by the shift of the end.
  const LD kM = s2 != s1 ? (static_cast<LD>(n2) - static_cast<LD>(n1)) / (static_cast<LD>(s2) - static_cast<LD>(s1))
                         : 1.0L;
  const LD r = c - a * kM;
  const LD d = static_cast<LD>(n2) - static_cast<LD>(s2);
  auto map = [&](int64_t word) -> LD {
    const LD t = static_cast<LD>(word);
    if (t < a) {
      // With a = 0 only records before the log start (negative times) lie
      // here; they move with the required start.
      return a != 0 ? std::trunc(t * (c / a) + 0.5L) : t + c;
    }
    if (t > b) return t + d;
    return std::trunc(t * kM + r + 0.5L);
  };
  auto word = [&](const DepthFileRecord& rec) -> int64_t {
    return version_ < kDepthVersionCurrent ? DepthTimeToMs(rec.timeWord, version_) : rec.timeWord;
  };
  // Every new word must fit the file's 32 bits; check before changing anything.
  constexpr LD kLo = std::numeric_limits<int32_t>::min(), kHi = std::numeric_limits<int32_t>::max();
  for (const DepthFileRecord& rec : records_) {
    LD t = map(word(rec));
    if (!(t >= kLo && t <= kHi)) return false;
  }
  for (DepthFileRecord& rec : records_) rec.timeWord = static_cast<int32_t>(map(word(rec)));
  version_ = kDepthVersionCurrent;
  end_ = l0 + DepthTimeToMs(records_.back().timeWord, version_);
  return true;
}

void TDepthLog::Clear() {
  records_.clear();
  records_.shrink_to_fit();
  start_ = end_ = 0;
  startDepth_ = endDepth_ = maxDepth_ = minDepth_ = 0;
  version_ = kDepthVersionCurrent;
}

void TDepthLog::Assign(std::vector<DepthFileRecord> records, int64_t startMs, int version) {
  records_ = std::move(records);
  start_ = startMs;
  version_ = version;
  UpdateDepthRange();
}

void TDepthLog::UpdateDepthRange() {
  if (records_.empty()) {
    end_ = start_;
    startDepth_ = endDepth_ = maxDepth_ = minDepth_ = 0;
    return;
  }
  end_ = start_ + TimeMs(records_.size() - 1);
  startDepth_ = records_.front().DepthCm();
  endDepth_ = records_.back().DepthCm();
  maxDepth_ = minDepth_ = startDepth_;
  for (const DepthFileRecord& r : records_) {
    maxDepth_ = std::max(maxDepth_, r.DepthCm());
    minDepth_ = std::min(minDepth_, r.DepthCm());
  }
}

}  // namespace qv
