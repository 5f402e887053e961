/*
 * Stores typed sample runs and finds their extremes without rereading long stretches. A producer
 * sets a fragment's type, then hands over samples by SetSamples or SetView; both put them in a
 * Shared block that later copies join. RangeMinMax asks that block for its SampleSummary, built on
 * demand, while ScanMinMax reads the samples directly, and both end in the same ScanSamples loop.
 * TYTFragmentList keeps such fragments in order, so copying a list copies handles and leaves
 * sample bytes where they are.
 */
#include "data/channel_series.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

namespace qv {

int SampleSize(uint8_t type) {
  switch (type) {
    case kSampleU8: return 1;
    case kSampleI16:
    case kSampleU16: return 2;
    case kSampleI32:
    case kSampleU32:
    case kSampleF32: return 4;
    default: return 0;
  }
}

namespace {
// Sample i of a packed buffer of T, as the machine's little-endian bytes.
template <class T>
double Load(const uint8_t* samples, int64_t index) {
  // Copied bytewise because a view may begin at any byte offset, so the sample need not be aligned
  // for T.
  T v;
  std::memcpy(&v, samples + index * static_cast<int64_t>(sizeof(T)), sizeof(T));
  return static_cast<double>(v);
}
}  // namespace

double SampleValue(const uint8_t* samples, uint8_t type, int64_t index) {
  switch (type) {
    case kSampleU8: return samples[index];
    case kSampleI16: return Load<int16_t>(samples, index);
    case kSampleU16: return Load<uint16_t>(samples, index);
    case kSampleI32: return Load<int32_t>(samples, index);
    case kSampleU32: return Load<uint32_t>(samples, index);
    case kSampleF32: return Load<float>(samples, index);
    default: return 0.0;
  }
}

// ---- SampleSummary ----

namespace {

// Without a branch per sample, so the compiler can keep it in vector
// registers: a NaN sample loses every comparison and changes nothing, and
// only a run that held a number touches the bounds.
template <typename T>
void ScanTyped(const uint8_t* samples, int64_t lo, int64_t hi, double& mx, double& mn) {
  // The bounds start crossed. An empty or all-NaN run leaves them so, and the test after the loop
  // then keeps mx and mn as they were.
  double hiV = -std::numeric_limits<double>::infinity(), loV = std::numeric_limits<double>::infinity();
  for (int64_t i = lo; i < hi; ++i) {
    T t;
    std::memcpy(&t, samples + i * static_cast<int64_t>(sizeof(T)), sizeof(T));
    const double v = static_cast<double>(t);
    hiV = v > hiV ? v : hiV;
    loV = v < loV ? v : loV;
  }
  if (loV <= hiV) {
    TakeMinMax(hiV, mx, mn);
    TakeMinMax(loV, mx, mn);
  }
}

void ScanSamples(const uint8_t* samples, uint8_t type, int64_t lo, int64_t hi, double& mx,
                 double& mn) {
  switch (type) {
    case kSampleU8: ScanTyped<uint8_t>(samples, lo, hi, mx, mn); break;
    case kSampleI16: ScanTyped<int16_t>(samples, lo, hi, mx, mn); break;
    case kSampleU16: ScanTyped<uint16_t>(samples, lo, hi, mx, mn); break;
    case kSampleI32: ScanTyped<int32_t>(samples, lo, hi, mx, mn); break;
    case kSampleU32: ScanTyped<uint32_t>(samples, lo, hi, mx, mn); break;
    case kSampleF32: ScanTyped<float>(samples, lo, hi, mx, mn); break;
    // SampleValue reads an unknown type as 0, so each item counts as 0 here too and both ways of
    // reading agree.
    default:
      for (int64_t i = lo; i < hi; ++i) TakeMinMax(0.0, mx, mn);
      break;
  }
}

// Start value for a block's bounds: TakeMinMax replaces a NaN bound with the first number it
// meets.
constexpr double kNaN = __builtin_nan("");

}  // namespace

// Keeps only a pointer to the samples, so the buffer must outlive any Range call. For 10000
// samples the levels hold 157, 3 and 1 blocks; a count of 0 or 1 builds no level, and Range then
// scans directly.
SampleSummary::SampleSummary(const uint8_t* samples, uint8_t type, int32_t count)
    : samples_(samples), type_(type), count_(count) {
  const int64_t block = int64_t{1} << kShift;
  // Level 0 from the samples; each further level from the one below.
  int64_t below = count;
  for (int level = 0; below > 1; ++level) {
    // Rounded up, so a short last block gets an entry as well.
    const int64_t n = (below + block - 1) / block;
    std::vector<Bounds> out(static_cast<size_t>(n));
    for (int64_t b = 0; b < n; ++b) {
      double mx = kNaN, mn = kNaN;
      const int64_t lo = b * block, hi = std::min(below, lo + block);
      if (level == 0) {
        ScanSamples(samples_, type_, lo, hi, mx, mn);
      } else {
        const auto& prev = levels_.back();
        for (int64_t i = lo; i < hi; ++i) {
          TakeMinMax(prev[static_cast<size_t>(i)].mx, mx, mn);
          TakeMinMax(prev[static_cast<size_t>(i)].mn, mx, mn);
        }
      }
      out[static_cast<size_t>(b)] = {mx, mn};
    }
    levels_.push_back(std::move(out));
    below = n;
  }
}

// Items [lo, hi) of `level` (level -1: the samples). Whole blocks of the next
// level are taken from it; only the ragged ends are scanned here.
void SampleSummary::Accumulate(int level, int64_t lo, int64_t hi, double& mx, double& mn) const {
  if (lo >= hi) return;
  const int64_t block = int64_t{1} << kShift;
  // The start rounds up and the end rounds down, leaving only blocks that lie wholly inside the
  // range. Samples 100 to 1000 give blocks 2 to 15: 28 samples are scanned in front, 40 behind,
  // and 13 block entries stand for the other 832.
  const int64_t lo2 = (lo + block - 1) >> kShift, hi2 = hi >> kShift;
  auto scan = [&](int64_t a, int64_t b) {
    if (level < 0) {
      ScanSamples(samples_, type_, a, b, mx, mn);
    } else {
      // Block bounds are NaN only where every sample was: such a block
      // loses every comparison, like a NaN sample.
      const Bounds* items = levels_[static_cast<size_t>(level)].data();
      double hiV = -std::numeric_limits<double>::infinity(), loV = std::numeric_limits<double>::infinity();
      for (int64_t i = a; i < b; ++i) {
        hiV = items[i].mx > hiV ? items[i].mx : hiV;
        loV = items[i].mn < loV ? items[i].mn : loV;
      }
      if (loV <= hiV) {
        TakeMinMax(hiV, mx, mn);
        TakeMinMax(loV, mx, mn);
      }
    }
  };
  // Without a whole block inside, the split below would overrun: for 10 to 50, lo2 is 1 and the
  // front scan would reach 64. The level test ends the recursion at the top.
  if (level + 1 >= LevelCount() || lo2 >= hi2) {
    scan(lo, hi);
    return;
  }
  scan(lo, lo2 << kShift);
  scan(hi2 << kShift, hi);
  Accumulate(level + 1, lo2, hi2, mx, mn);
}

// Clamping may leave first at or above last; Accumulate then returns at once and the bounds stay
// as passed in.
void SampleSummary::Range(int32_t first, int32_t last, double& mx, double& mn) const {
  if (first < 0) first = 0;
  if (last > count_) last = count_;
  Accumulate(-1, first, last, mx, mn);
}

// ---- TYTFragment ----

struct TYTFragment::Shared {
  // Starts at 1 for the fragment that creates the block, which is why SetSamples and SetView store
  // the pointer without calling Attach.
  std::atomic<int32_t> references{1};
  uint8_t* owned = nullptr;                      // freed by the last holder
  const uint8_t* base = nullptr;                 // file view, unmapped by the last holder
  std::function<void(const uint8_t*)> unmap;
  int32_t viewOffset = 0;
  const uint8_t* samples = nullptr;
  uint8_t type = kSampleF32;
  int32_t count = 0;
  // Lets copies used on different threads ask for the summary at once while only one of them
  // builds it.
  std::once_flag summaryOnce;
  std::unique_ptr<SampleSummary> summary;

  // Owned memory and a view exclude each other. The callback gets base, the start of the view, not
  // the address of the first sample; with an empty callback nothing is unmapped.
  ~Shared() {
    if (owned) {
      delete[] owned;
    } else if (unmap) {
      unmap(base);
    }
  }
};

TYTFragment::TYTFragment(const TYTFragment& other)
    : start(other.start), period(other.period), type_(other.type_) {
  Attach(other.shared_);
}

// The share changes hands, so the reference count stays as it is. The source becomes empty but
// keeps its start, period and type.
TYTFragment::TYTFragment(TYTFragment&& other) noexcept
    : start(other.start),
      period(other.period),
      shared_(std::exchange(other.shared_, nullptr)),
      buffer_(std::exchange(other.buffer_, nullptr)),
      type_(other.type_),
      count_(std::exchange(other.count_, 0)) {}

TYTFragment& TYTFragment::operator=(const TYTFragment& other) {
  if (this == &other) return *this;
  Shared* s = other.shared_;
  if (s) s->references.fetch_add(1, std::memory_order_relaxed);  // before releasing ours: may be the same
  Release();
  start = other.start;
  period = other.period;
  type_ = other.type_;
  // The share was already counted above, so the fields are set here directly; Attach would count
  // it twice. An empty source leaves this fragment empty, as Release made it.
  if (s) {
    shared_ = s;
    buffer_ = s->samples;
    count_ = s->count;
  }
  return *this;
}

TYTFragment& TYTFragment::operator=(TYTFragment&& other) noexcept {
  if (this == &other) return *this;
  Release();
  start = other.start;
  period = other.period;
  type_ = other.type_;
  shared_ = std::exchange(other.shared_, nullptr);
  buffer_ = std::exchange(other.buffer_, nullptr);
  count_ = std::exchange(other.count_, 0);
  return *this;
}

// Virtual dispatch no longer reaches a derived class during destruction, so a derived override of
// Release does not run here.
TYTFragment::~TYTFragment() { TYTFragment::Release(); }

void TYTFragment::Attach(Shared* s) {
  if (!s) return;
  s->references.fetch_add(1, std::memory_order_relaxed);
  shared_ = s;
  buffer_ = s->samples;
  count_ = s->count;
}

// Clearing the pointer first makes a second call harmless. fetch_sub returns the value before the
// decrement, so 1 marks the last holder, and the acquire-release order makes the other holders'
// earlier accesses complete before the delete.
void TYTFragment::Release() {
  Shared* s = std::exchange(shared_, nullptr);
  buffer_ = nullptr;
  count_ = 0;
  if (s && s->references.fetch_sub(1, std::memory_order_acq_rel) == 1) delete s;
}

bool TYTFragment::SetType(uint8_t type) {
  if (shared_ && type != type_) return false;
  type_ = type;
  return true;
}

bool TYTFragment::SetSamples(const void* source, int32_t count) {
  const int size = SampleSize(type_);
  if (count <= 0 || count > kMaxFragmentSamples || !source || size == 0) return false;
  const size_t bytes = static_cast<size_t>(count) * static_cast<size_t>(size);
  auto* buffer = new (std::nothrow) uint8_t[bytes];
  if (!buffer) return false;
  // Copied before Release, so source may point into this fragment's own buffer, and a failed
  // allocation above leaves the old samples in place.
  std::memcpy(buffer, source, bytes);
  Release();
  auto* s = new Shared;
  s->owned = buffer;
  s->samples = buffer;
  s->type = type_;
  s->count = count;
  shared_ = s;
  buffer_ = buffer;
  count_ = count;
  return true;
}

// On refusal unmap is not called, so the view remains the caller's to unmap.
bool TYTFragment::SetView(const uint8_t* base, int32_t viewOffset, int32_t count,
                          std::function<void(const uint8_t*)> unmap) {
  if (count <= 0 || count > kMaxFragmentSamples || !base || viewOffset < 0 ||
      SampleSize(type_) == 0)
    return false;
  Release();
  auto* s = new Shared;
  s->base = base;
  s->unmap = std::move(unmap);
  s->viewOffset = viewOffset;
  s->samples = base + viewOffset;
  s->type = type_;
  s->count = count;
  shared_ = s;
  buffer_ = s->samples;
  count_ = count;
  return true;
}

bool TYTFragment::Mapped() const { return shared_ && !shared_->owned; }

int32_t TYTFragment::ViewOffset() const { return shared_ ? shared_->viewOffset : 0; }

int32_t TYTFragment::References() const {
  // A momentary value: holders on other threads may change it right after the read.
  return shared_ ? shared_->references.load(std::memory_order_relaxed) : 0;
}

// The result belongs to the shared block and stays valid only while some fragment still holds that
// block.
const SampleSummary* TYTFragment::Summary() const {
  if (!shared_) return nullptr;
  Shared* s = shared_;
  std::call_once(s->summaryOnce, [s] {
    s->summary = std::make_unique<SampleSummary>(s->samples, s->type, s->count);
  });
  return s->summary.get();
}

// An empty fragment has no summary and leaves mx and mn unchanged.
void TYTFragment::RangeMinMax(int32_t first, int32_t last, double& mx, double& mn) const {
  if (const SampleSummary* sum = Summary()) sum->Range(first, last, mx, mn);
}

void TYTFragment::ScanMinMax(int32_t first, int32_t last, double& mx, double& mn) const {
  if (first < 0) first = 0;
  if (last > count_) last = count_;
  if (buffer_ && first < last) ScanSamples(buffer_, type_, first, last, mx, mn);
}

// ---- TYTFragmentList ----

void TYTFragmentList::Add(const TYTFragment& fragment) {
  const int32_t count = Count();
  if (count + 1 > capacity_) {
    int32_t step;
    if (capacity_ == 0) {
      step = 5;
    } else if (growth_ > 0) {
      step = growth_;
    } else {
      // With growth -50 and 10 entries the step is 500 / 100 + 1 = 6. The added one makes the list
      // grow even at growth 0, and the 64-bit product cannot overflow.
      step = static_cast<int32_t>(-static_cast<int64_t>(growth_) * count / 100 + 1);
    }
    // With the default growth of 10 the capacity runs 5, 15, 25.
    capacity_ = (capacity_ == 0 ? 0 : count) + step;
    items_.reserve(static_cast<size_t>(capacity_));
  }
  items_.push_back(fragment);
  // Cancels a lower count set earlier through SetValidCount.
  valid_ = Count();
}

void TYTFragmentList::Clear() {
  items_.clear();
  items_.shrink_to_fit();
  capacity_ = 0;
  valid_ = 0;
  growth_ = 10;
}

void TYTFragmentList::Copy(const TYTFragmentList& other) {
  if (this == &other) return;
  // Built aside first, so this list keeps its old fragments if an allocation throws.
  std::vector<TYTFragment> items(other.items_);  // shares every buffer
  items.reserve(static_cast<size_t>(other.capacity_));
  items_ = std::move(items);
  capacity_ = other.capacity_;
  valid_ = other.valid_;
  growth_ = other.growth_;
}

void TYTFragmentList::SetValidCount(int32_t n) {
  if (n < 0) n = 0;
  if (n > Count()) n = Count();
  valid_ = n;
}

void TYTFragmentList::SortByStart(int64_t a, bool flag) {
  if (a == 0 && !flag) return;
  const bool ascending = a > 0 || (a == 0 && flag);
  // Entries beyond the valid count keep their places.
  const int32_t n = std::min(valid_, Count());
  for (int32_t i = 0; i + 1 < n; ++i) {
    int32_t best = i;
    for (int32_t j = i + 1; j < n; ++j) {
      const int64_t sj = items_[static_cast<size_t>(j)].start;
      const int64_t sb = items_[static_cast<size_t>(best)].start;
      // The strict comparison picks the earliest of equal starts, which the stable order depends
      // on.
      if (ascending ? sj < sb : sj > sb) best = j;
    }
    // Moving the entries between down by one (rather than swapping) keeps
    // equal starts in their order: a swap would carry entry i past its equals.
    if (best != i)
      std::rotate(items_.begin() + i, items_.begin() + best, items_.begin() + best + 1);
  }
}

// ---- TChanel ----

std::string TChanel::ComponentName() const { return "Chanel" + std::to_string(number) + "Mi"; }

void SetDisplayMaskBit(uint32_t& mask, int tag, bool set) {
  // The remainder of a negative tag is negative in C++, and shifting by it would be undefined.
  // Adding 32 brings it into 0..31: tag -1 gives bit 31, tag 33 gives bit 1.
  const int bit = ((tag % 32) + 32) % 32;
  const uint32_t m = uint32_t{1} << bit;
  if (set) {
    mask |= m;
  } else {
    mask &= ~m;
  }
}

}  // namespace qv
