#include "data/raw_channels.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "common/binary.h"
#include "common/codepage.h"

namespace qv {

// ---- TPriborChanelFragment ----

TPriborChanelFragment::TPriborChanelFragment(const TPriborChanelFragment& other)
    : start(other.start),
      period(other.period),
      sampleSize(other.sampleSize),
      initialSamples(other.initialSamples),
      growthSamples(other.growthSamples),
      shared_(other.shared_) {
  if (shared_) shared_->references.fetch_add(1);
}

TPriborChanelFragment::TPriborChanelFragment(TPriborChanelFragment&& other) noexcept
    : start(other.start),
      period(other.period),
      sampleSize(other.sampleSize),
      initialSamples(other.initialSamples),
      growthSamples(other.growthSamples),
      shared_(other.shared_) {
  other.shared_ = nullptr;
}

TPriborChanelFragment& TPriborChanelFragment::operator=(const TPriborChanelFragment& other) {
  if (this == &other) return *this;
  Shared* incoming = other.shared_;
  if (incoming) incoming->references.fetch_add(1);
  Release();
  shared_ = incoming;
  start = other.start;
  period = other.period;
  sampleSize = other.sampleSize;
  initialSamples = other.initialSamples;
  growthSamples = other.growthSamples;
  return *this;
}

TPriborChanelFragment& TPriborChanelFragment::operator=(TPriborChanelFragment&& other) noexcept {
  if (this == &other) return *this;
  Release();
  shared_ = other.shared_;
  other.shared_ = nullptr;
  start = other.start;
  period = other.period;
  sampleSize = other.sampleSize;
  initialSamples = other.initialSamples;
  growthSamples = other.growthSamples;
  return *this;
}

TPriborChanelFragment::~TPriborChanelFragment() { Release(); }

void TPriborChanelFragment::Release() {
  if (!shared_) return;
  if (shared_->references.fetch_sub(1) == 1) {
    std::free(shared_->buffer);
    delete shared_;
  }
  shared_ = nullptr;
}

bool TPriborChanelFragment::Reserve(int64_t bytesNeeded) {
  if (!shared_) shared_ = new Shared;
  if (bytesNeeded <= shared_->capacity) return true;
  const int64_t step = static_cast<int64_t>(sampleSize);
  int64_t newCapacity;
  if (shared_->capacity == 0) {
    newCapacity = std::max<int64_t>(initialSamples, 1) * step;
  } else {
    newCapacity = shared_->capacity + std::max<int64_t>(growthSamples, 1) * step;
  }
  if (newCapacity < bytesNeeded) newCapacity = bytesNeeded;
  if (newCapacity > std::numeric_limits<int32_t>::max()) {
    if (bytesNeeded > std::numeric_limits<int32_t>::max()) return false;
    newCapacity = std::numeric_limits<int32_t>::max();
  }
  void* grown = std::realloc(shared_->buffer, static_cast<size_t>(newCapacity));
  if (!grown) throw std::bad_alloc();
  shared_->buffer = static_cast<uint8_t*>(grown);
  shared_->capacity = static_cast<int32_t>(newCapacity);
  return true;
}

bool TPriborChanelFragment::Append(const uint8_t* sample) {
  if (sampleSize < 1) return false;
  const int64_t used = static_cast<int64_t>(Count()) * sampleSize;
  if (!shared_ || used + sampleSize > shared_->capacity) {
    if (!Reserve(used + sampleSize)) return false;
  }
  uint8_t* dst = shared_->buffer + used;
  // The common sizes get fixed-size copies.
  switch (sampleSize) {
    case 1: *dst = *sample; break;
    case 2: std::memcpy(dst, sample, 2); break;
    case 4: std::memcpy(dst, sample, 4); break;
    default: std::memcpy(dst, sample, static_cast<size_t>(sampleSize)); break;
  }
  ++shared_->count;
  return true;
}

bool TPriborChanelFragment::AppendMany(const uint8_t* samples, int32_t n) {
  if (sampleSize < 1 || n < 0) return false;
  if (n == 0) return true;
  const int64_t used = static_cast<int64_t>(Count()) * sampleSize;
  const int64_t add = static_cast<int64_t>(n) * sampleSize;
  if (!Reserve(used + add)) return false;
  std::memcpy(shared_->buffer + used, samples, static_cast<size_t>(add));
  shared_->count += n;
  return true;
}

// ---- TPriborChanel ----

TPriborChanel::TPriborChanel(std::string name, std::string secondName, int32_t convKind, int16_t sampleSize)
    : name(std::move(name)), secondName(std::move(secondName)), ConvKind(convKind), sampleSize(sampleSize) {
  fragments.reserve(16);
}

int64_t TPriborChanel::SampleCount() const {
  int64_t n = 0;
  for (const auto& f : fragments) n += f.Count();
  return n;
}

namespace {
// The first `maxChars` characters of a UTF-8 text.
std::string FirstChars(const std::string& text, int maxChars) {
  size_t pos = 0;
  for (int i = 0; i < maxChars && pos < text.size(); ++i) NextUtf8(text, pos);
  return text.substr(0, pos);
}
}  // namespace

void TPriborChanel::SetLabels(const std::string& shortNameText, const std::string& unitText) {
  shortName = FirstChars(shortNameText, 7);
  unit = FirstChars(unitText, 7);
}

// ---- RawChannelSet ----

bool RawChannelSet::AnyFragments() const {
  for (const auto& s : slots)
    if (s && s->HasFragments()) return true;
  return false;
}

void RawChannelSet::Clear() {
  for (auto& s : slots) s.reset();
  referenceTimeMs = 0;
}

// ---- TRawPriborData ----

TRawPriborData::TRawPriborData(const uint8_t* image, size_t length, uint32_t instrumentNumber)
    : image_(image), length_(image ? length : 0), number_(instrumentNumber) {
  if (number_ < 1000) {
    // Two fixed arrays: pressure at words 0..8189, temperature at 8190..16379.
    // Beyond 8190 samples the pressure index would run into the temperature
    // array, so the count stops there.
    count_ = length_ >= 8 ? static_cast<int64_t>((length_ - 8) / 4) : 0;
    if (count_ > kBlockSamples) count_ = kBlockSamples;
  } else {
    count_ = length_ >= 32 ? static_cast<int64_t>((length_ - 32) / 4) : 0;
  }
}

uint16_t TRawPriborData::Word(int64_t index) const {
  if (index < 0) return 0;
  const uint64_t byte = static_cast<uint64_t>(index) * 2;
  if (byte + 2 > length_) return 0;
  return GetU16(image_ + byte);
}

TRawPriborData::Pair TRawPriborData::Sample(int64_t i) const {
  Pair p;
  if (i < 0 || i >= count_) return p;
  if (number_ < 1000) {
    p.pressure = Word(i);
    p.temperature = Word(kBlockSamples + i);
  } else {
    const int64_t block = i / kBlockSamples;
    const int64_t pos = i % kBlockSamples;
    const int64_t base = block * static_cast<int64_t>(kBlockBytes / 2);
    p.pressure = Word(base + pos);
    p.temperature = Word(base + kBlockSamples + pos);
  }
  return p;
}

}  // namespace qv
