#pragma once
// Raw channels: the sensor samples split out of an instrument's memory image,
// still as codes. A raw channel is a list of fragments; a fragment is a run of
// equally spaced samples of one sensor with a start time and a period, whose
// sample buffer is shared (reference-counted) between copies.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace qv {

class TPriborChanelFragment {
 public:
  static constexpr int32_t kInitialSamples = 4096;  // allocated at the first append
  static constexpr int32_t kGrowthSamples = 1024;   // added whenever the buffer is full

  TPriborChanelFragment() = default;
  TPriborChanelFragment(int64_t start, int32_t period, int16_t sampleSize)
      : start(start), period(period), sampleSize(sampleSize) {}
  // A copy shares count, buffer, capacity and references.
  TPriborChanelFragment(const TPriborChanelFragment& other);
  TPriborChanelFragment(TPriborChanelFragment&& other) noexcept;
  // Releases the old share first.
  TPriborChanelFragment& operator=(const TPriborChanelFragment& other);
  TPriborChanelFragment& operator=(TPriborChanelFragment&& other) noexcept;
  ~TPriborChanelFragment();

  // Copies sampleSize bytes to the end; refused (false) when sampleSize < 1.
  bool Append(const uint8_t* sample);
  // Append for a caller that knows the sample size is N (the splitting's inner loop).
  template <int N>
  bool AppendFixed(const uint8_t* sample) {
    if (shared_ && sampleSize == N) {
      const int64_t used = static_cast<int64_t>(shared_->count) * N;
      if (used + N <= shared_->capacity) {
        std::memcpy(shared_->buffer + used, sample, N);
        ++shared_->count;
        return true;
      }
    }
    return Append(sample);
  }
  // Appends `n` samples lying one after another at `samples`.
  bool AppendMany(const uint8_t* samples, int32_t n);

  // Drops this holder's share; the fragment is then empty (and unshared).
  void Release();

  int32_t Count() const { return shared_ ? shared_->count : 0; }
  int32_t Capacity() const { return shared_ ? shared_->capacity : 0; }
  int32_t References() const { return shared_ ? shared_->references.load() : 0; }
  const uint8_t* Data() const { return shared_ ? shared_->buffer : nullptr; }
  const uint8_t* Sample(int32_t i) const { return shared_->buffer + static_cast<size_t>(i) * sampleSize; }
  bool SharesBufferWith(const TPriborChanelFragment& other) const {
    return shared_ != nullptr && shared_ == other.shared_;
  }
  // Time just after the last sample: start + count × period (ms).
  int64_t End() const { return start + static_cast<int64_t>(Count()) * period; }

  int64_t start = 0;       // ms after the data set's reference time
  int32_t period = 0;      // ms between samples
  int16_t sampleSize = 0;  // bytes per sample: 1, 2, 4 or 14
  // Allocation steps in samples. The splitting, which counts the samples of a
  // fragment before filling it, sets initialSamples to that count so that the
  // buffer is allocated once at its final size.
  int32_t initialSamples = kInitialSamples;
  int32_t growthSamples = kGrowthSamples;

 private:
  struct Shared {
    int32_t count = 0;
    int32_t capacity = 0;  // bytes
    uint8_t* buffer = nullptr;
    std::atomic<int32_t> references{1};
  };
  bool Reserve(int64_t bytesNeeded);
  Shared* shared_ = nullptr;
};

// The slots of the raw channels.
enum RawSlot : int {
  kSlotManometer = 0,
  kSlotFastThermometer = 1,
  kSlotGK = 2,
  kSlotFlowmeter = 3,
  kSlotCollarLocator = 4,
  kSlotResistivity = 5,
  kSlotMoisture = 6,
  kSlotSupplyVoltage = 7,
  kSlotNoiseMeter = 8,
  kSlotSTI = 9,
  kRawSlotCount = 10,
};

// Conversion kinds (`ConvKind`) the channel computation applies.
enum ConvKindCode : int32_t {
  kConvOther = 0,
  kConvManometer = 1,
  kConvFastThermometer = 2,
  kConvFlowmeter = 4,
  kConvCollarLocator = 5,
  kConvResistivity = 6,
  kConvMoisture = 7,
  kConvSupplyVoltage = 8,
  kConvSTI = 9,
  kConvCollarMaxMin = 23,
  kConvCollarMaxMinCoded = 24,
};

class TPriborChanel {
 public:
  TPriborChanel() { fragments.reserve(16); }
  TPriborChanel(std::string name, std::string secondName, int32_t convKind, int16_t sampleSize);

  // Appends a shared copy.
  void AddFragment(const TPriborChanelFragment& fragment) { fragments.push_back(fragment); }
  void Clear() { fragments.clear(); }
  bool HasFragments() const { return !fragments.empty(); }
  int64_t SampleCount() const;

  // Takes the short name and unit (at most 7 characters of each are kept).
  void SetLabels(const std::string& shortNameText, const std::string& unitText);

  std::string name;        // full name of the (first) value: the key of its PropChan record
  std::string shortName;   // at most 7 characters
  std::string unit;        // at most 7 characters
  std::string secondName;  // second value carried in the same samples; empty for one value
  int32_t ConvKind = kConvOther;
  int16_t sampleSize = 0;  // bytes per sample of this slot's fragments
  std::vector<TPriborChanelFragment> fragments;  // in recording order
};

// The ten raw channel slots of a data set; a slot that does not exist for the
// model and characteristics is empty.
struct RawChannelSet {
  std::array<std::optional<TPriborChanel>, kRawSlotCount> slots;
  // Calendar time (ms since 1601, local wall clock) that fragment starts count
  // from: the switch-on time for the third model; 0 for the others, whose
  // fragments start at 0.
  int64_t referenceTimeMs = 0;

  bool Exists(int slot) const { return slot >= 0 && slot < kRawSlotCount && slots[slot].has_value(); }
  TPriborChanel* Slot(int slot) { return Exists(slot) ? &*slots[slot] : nullptr; }
  const TPriborChanel* Slot(int slot) const { return Exists(slot) ? &*slots[slot] : nullptr; }
  bool AnyFragments() const;
  void Clear();
};

// First-model memory view: the image holds pressure and temperature codes in
// separate arrays, one pair per block (see the constructor).
class TRawPriborData {
 public:
  TRawPriborData() = default;
  TRawPriborData(const uint8_t* image, size_t length, uint32_t instrumentNumber);

  // Pair (pressure code, temperature code) of sample i; (0, 0) at or beyond
  // the count and for words beyond the image.
  struct Pair {
    uint16_t pressure = 0;
    uint16_t temperature = 0;
  };
  Pair Sample(int64_t i) const;

  const uint8_t* image() const { return image_; }
  int64_t count() const { return count_; }
  uint32_t instrumentNumber() const { return number_; }

  static constexpr int kBlockSamples = 8190;      // pressure codes per array
  static constexpr size_t kBlockBytes = 32768;    // one block of 16384 words

 private:
  uint16_t Word(int64_t index) const;
  const uint8_t* image_ = nullptr;
  size_t length_ = 0;
  int64_t count_ = 0;
  uint32_t number_ = 0;
};

}  // namespace qv
