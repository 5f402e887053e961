#pragma once
// Channel series: the computed values of one displayable channel as a list of
// fragments, each a run of equally spaced, typed samples with a start time and
// a period. Gaps in the recording are the spaces between fragments.
//
// Fragments share their sample buffers by reference counting: copying a
// fragment shares its buffer, destroying a copy or calling Release drops that
// holder's share, and the last holder frees the buffer exactly once. The
// shared buffer also carries a min/max summary of its samples, built on first
// use and shared by every copy like the samples themselves, so that a plot can
// reduce millions of samples to columns without visiting each of them again.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace qv {

// Sample value types of a fragment.
enum : uint8_t {
  kSampleU8 = 0,
  kSampleI16 = 1,
  kSampleU16 = 2,
  kSampleI32 = 3,
  kSampleU32 = 4,
  kSampleF32 = 5,
};

// Largest number of samples one fragment may hold.
constexpr int32_t kMaxFragmentSamples = 1000000;

// Bytes per sample of a value type; 0 for an unknown type.
int SampleSize(uint8_t type);

// Value of sample `index` of a packed buffer of `type`; 0 for an unknown type.
double SampleValue(const uint8_t* samples, uint8_t type, int64_t index);

// NaN-ignoring running maximum and minimum: a NaN sample never wins, and the
// bounds stay NaN only while every sample seen was NaN. The order of samples
// does not change the result, so block summaries combine exactly.
inline void TakeMinMax(double v, double& mx, double& mn) {
  if (v > mx || mx != mx) mx = v;
  if (v < mn || mn != mn) mn = v;
}

// Maximum and minimum of every block of 64 samples, then of every 64 blocks,
// and so on, for one sample buffer.
class SampleSummary {
 public:
  static constexpr int kShift = 6;  // 64 entries per block at every level

  SampleSummary(const uint8_t* samples, uint8_t type, int32_t count);

  // Max and min (NaN-ignoring, see TakeMinMax) of samples [first, last);
  // mx and mn are combined with what they already hold.
  void Range(int32_t first, int32_t last, double& mx, double& mn) const;

  int LevelCount() const { return static_cast<int>(levels_.size()); }

 private:
  struct Bounds {
    double mx, mn;
  };
  void Accumulate(int level, int64_t lo, int64_t hi, double& mx, double& mn) const;

  const uint8_t* samples_;
  uint8_t type_;
  int32_t count_;
  std::vector<std::vector<Bounds>> levels_;  // levels_[k]: blocks of 64^(k+1) samples
};

// One run of equally spaced samples. Sample i lies at start + i * period.
class TYTFragment {
 public:
  TYTFragment() = default;
  TYTFragment(const TYTFragment& other);
  TYTFragment(TYTFragment&& other) noexcept;
  TYTFragment& operator=(const TYTFragment& other);
  TYTFragment& operator=(TYTFragment&& other) noexcept;

  // Drops this holder's share of the buffer; the last holder frees it (or
  // unmaps it). The fragment is empty afterwards. The first virtual slot.
  virtual void Release();
  virtual ~TYTFragment();

  // Copies `count` samples of the current type from `source` into a new
  // buffer of its own. Refuses (false, nothing changed) a count of 0 or less
  // or above 1,000,000, a missing source and an unknown type; otherwise drops
  // the old buffer first.
  bool SetSamples(const void* source, int32_t count);

  // Holds `count` samples that lie `viewOffset` bytes after `base` in a
  // read-only file view; `unmap(base)` is called when the last holder lets
  // go. Refuses like SetSamples.
  bool SetView(const uint8_t* base, int32_t viewOffset, int32_t count,
               std::function<void(const uint8_t*)> unmap);

  // Value of sample `index` as a floating-point number, read by type; an
  // unknown type reads 0. Callers keep 0 <= index < Count().
  double ValueAt(int32_t index) const { return SampleValue(buffer_, type_, index); }

  // The type is set by the producer before SetSamples; while samples are held
  // the type cannot change (false), so every copy reads the buffer alike.
  bool SetType(uint8_t type);
  uint8_t Type() const { return type_; }

  int32_t Count() const { return count_; }
  bool Empty() const { return count_ == 0; }
  const uint8_t* Buffer() const { return buffer_; }
  bool Mapped() const;
  int32_t ViewOffset() const;

  // Number of holders of the buffer; 0 for an empty fragment.
  int32_t References() const;

  // Time of sample i and of the last sample.
  int64_t TimeAt(int64_t i) const { return start + i * period; }
  int64_t LastTime() const { return start + (static_cast<int64_t>(count_) - 1) * period; }

  // The min/max summary of the buffer, built on the first call and shared by
  // every copy; null for an empty fragment.
  const SampleSummary* Summary() const;

  // Max and min (NaN-ignoring, combined with what mx and mn hold) of samples
  // [first, last): through the summary, or by visiting every sample. Both
  // give the same bounds.
  void RangeMinMax(int32_t first, int32_t last, double& mx, double& mn) const;
  void ScanMinMax(int32_t first, int32_t last, double& mx, double& mn) const;

  int64_t start = 0;   // ms after the data set's reference time (or ticks, per the plot's format)
  int64_t period = 1;  // ms between samples

 private:
  struct Shared;
  void Attach(Shared* s);

  Shared* shared_ = nullptr;
  const uint8_t* buffer_ = nullptr;  // == shared_->samples, cached for ValueAt
  uint8_t type_ = kSampleF32;
  int32_t count_ = 0;
};

// A growable list of fragments with a count of valid entries.
class TYTFragmentList {
 public:
  TYTFragmentList() = default;
  TYTFragmentList(const TYTFragmentList& other) { Copy(other); }
  TYTFragmentList& operator=(const TYTFragmentList& other) {
    if (this != &other) Copy(other);
    return *this;
  }
  TYTFragmentList(TYTFragmentList&&) noexcept = default;
  TYTFragmentList& operator=(TYTFragmentList&&) noexcept = default;
  virtual ~TYTFragmentList() = default;

  // Stores a copy that shares the fragment's buffer; the valid count follows
  // the count.
  void Add(const TYTFragment& fragment);
  // Releases every fragment; capacity, count and valid count 0, growth 10.
  void Clear();
  // Shares every buffer of `other` and takes over its growth and valid count.
  void Copy(const TYTFragmentList& other);
  // Stable selection sort of the first valid count entries by start: ascending when
  // a > 0 or (a == 0 and flag), descending when a < 0, nothing when a == 0
  // and !flag. Equal starts keep their order.
  void SortByStart(int64_t a, bool flag = false);

  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  int32_t ValidCount() const { return valid_; }
  void SetValidCount(int32_t n);
  int32_t Capacity() const { return capacity_; }
  int32_t Growth() const { return growth_; }
  // Positive: places added per growth; zero or negative -g: g percent of the
  // count, plus one.
  void SetGrowth(int32_t g) { growth_ = g; }

  TYTFragment& operator[](int32_t i) { return items_[static_cast<size_t>(i)]; }
  const TYTFragment& operator[](int32_t i) const { return items_[static_cast<size_t>(i)]; }

 private:
  std::vector<TYTFragment> items_;
  int32_t capacity_ = 0;
  int32_t valid_ = 0;
  int32_t growth_ = 10;
};

// A displayable channel: the carrier of one series and of what the views show
// about it.
class TChanel {
 public:
  TChanel() = default;
  virtual ~TChanel() = default;

  TYTFragmentList series;
  int number = 0;        // PropChan record describing it; -1 when none
  std::string caption;   // short name, or short name + "," + unit
  std::string text;      // full name
  bool checked = false;  // selected for display
  int tag = 0;           // track mask of the graph window

  // "Chanel" + number + "Mi".
  std::string ComponentName() const;
};

// Sets (or clears) in `mask` the bit numbered by tag modulo 32.
void SetDisplayMaskBit(uint32_t& mask, int tag, bool set);

}  // namespace qv
