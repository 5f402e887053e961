// Splitting of a second-model memory image.
//
// The memory is addressed in banks of 32 KiB; the image begins at linear
// address 0x8400 and recording at 0xA000. Each instruction records cycles of
// one base period: the flowmeter byte, the ГК word, the collar-locator byte and
// the fast-thermometer word, as its channel mask selects, and every m-th cycle
// a 4-byte manometer sample. Instructions follow each other in memory; the
// time of each instruction follows from the periods and cycle counts of those
// before it.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "common/binary.h"
#include "data/channel_splitting.h"
#include "data/split_progress.h"
#include "instrument/model_ids.h"
#include "instrument/second_model.h"

namespace qv {

int64_t SecondModelImageOffset(uint32_t a) {
  return (static_cast<int64_t>(a >> 16) << 15) + (a & 0x7FFF) + 0x8000 - 0x8400;
}

namespace {

int64_t TruncMs(double v) {
  if (!std::isfinite(v)) return 0;
  constexpr double kLimit = 4.0e18;
  return static_cast<int64_t>(std::clamp(v, -kLimit, kLimit));
}

int32_t TruncPeriod(double v) {
  const int64_t t = TruncMs(v);
  return static_cast<int32_t>(std::clamp<int64_t>(t, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

// Slots filled by the second model, in the order of the five fragments.
constexpr int kSlots[5] = {kSlotManometer, kSlotFastThermometer, kSlotGK, kSlotFlowmeter, kSlotCollarLocator};
constexpr int kSizes[5] = {4, 2, 2, 1, 1};
enum { kMan = 0, kTherm = 1, kGk = 2, kFlow = 3, kCollar = 4 };

using Counts = std::array<int64_t, 5>;

template <bool kStore>
class SecondModelWalk {
 public:
  SecondModelWalk(const SecondModelSplitInput& in, const uint8_t* image, size_t length, double clockK,
                  SplitProgress& progress)
      : in_(in), image_(image), length_(static_cast<int64_t>(length)), clockK_(clockK), progress_(progress) {}

  std::vector<Counts> passCounts;             // counting walk
  const std::vector<Counts>* sizes = nullptr;  // storing walk
  RawChannelSet* out = nullptr;

  void Run() {
    std::vector<SecondModelSplitInstruction> list = in_.instructions;
    if (list.size() > 16) list.resize(16);
    if (list.empty() || in_.runningIndex < 0) return;
    // The running instruction ends where the instrument is writing now; with
    // every instruction finished there is none.
    if (in_.runningIndex < static_cast<int>(list.size())) {
      list[in_.runningIndex].endAddress = in_.currentAddress;
      list[in_.runningIndex].cycleCount = in_.currentCycles;
    }
    const int running = std::min<int>(in_.runningIndex, static_cast<int>(list.size()) - 1);

    int64_t offset = kSecondModelWalkStart;
    double t = 0;  // ms
    for (int i = 0; i <= running; ++i) {
      const SecondModelSplitInstruction& ins = list[i];
      if (ins.flags == 0xFF) continue;  // an empty slot is no instruction
      const double base = static_cast<double>(ins.period & 0x3FFF) * 1000.0 * clockK_ / 64.0;
      const int64_t start = TruncMs(t);
      if (!(ins.flags & 0x80)) {
        progress_.Pass(i + 1, std::min(offset, length_));
        Begin(start, TruncPeriod(base * ins.divider), TruncPeriod(base));
        const int64_t end = SecondModelImageOffset(ins.endAddress);
        Cycles(ins, offset, end);
        End();
      }
      t = static_cast<double>(TruncMs(t + static_cast<double>(ins.period & 0x3FFF) * ins.divider *
                                              static_cast<double>(ins.cycleCount) * 1000.0 * clockK_ / 64.0));
    }
  }

 private:
  void Begin(int64_t start, int32_t manometerPeriod, int32_t period) {
    count_.fill(0);
    if constexpr (kStore) {
      for (int k = 0; k < 5; ++k) {
        fragment_[k] = TPriborChanelFragment(start, k == kMan ? manometerPeriod : period,
                                             static_cast<int16_t>(kSizes[k]));
        if (sizes && pass_ < sizes->size())
          fragment_[k].initialSamples = static_cast<int32_t>(std::clamp<int64_t>((*sizes)[pass_][k], 1, 1 << 30));
      }
    }
  }

  void End() {
    if constexpr (kStore) {
      for (int k = 0; k < 5; ++k) {
        if (count_[k] > 0 && out->Exists(kSlots[k])) out->Slot(kSlots[k])->AddFragment(fragment_[k]);
        fragment_[k].Release();
      }
    } else {
      passCounts.push_back(count_);
    }
    ++pass_;
  }

  template <int N>
  void Emit(int k, const uint8_t* sample) {
    ++count_[k];
    if constexpr (kStore) fragment_[k].template AppendFixed<N>(sample);
  }

  void Cycles(const SecondModelSplitInstruction& ins, int64_t& offset, int64_t end) {
    const uint8_t mask = ins.channels;
    // Cycles without channel bytes read nothing: with none selected every
    // cycle that reads anything is a manometer cycle.
    const int m = mask == 0 ? 1 : ins.divider;
    int countdown = m;
    // Flowmeter: differences of a free-running byte counter.
    bool flowFirst = true;
    uint8_t flowPrev = 0;
    uint8_t flowDiff = 0;
    // ГК: differences of a corrected 16-bit counter.
    bool gkFirst = true;
    uint16_t gkPrev = 0;
    uint16_t gkValue = 0;
    int64_t reported = offset;
    const uint8_t* img = image_;
    while (offset < end && offset < length_) {
      if (mask & 0x01) {
        if (offset + 1 > length_) { offset = length_; break; }
        const uint8_t b = img[offset++];
        if (flowFirst) {
          flowFirst = false;
          flowDiff = 0;
          flowPrev = b;
        } else {
          const uint8_t d = static_cast<uint8_t>(b - flowPrev);
          if (d < 250) {  // 250 and more: a glitch; repeat the last difference
            flowDiff = d;
            flowPrev = b;
          }
        }
        Emit<1>(kFlow, &flowDiff);
      }
      if (mask & 0x02) {
        if (offset + 2 > length_) { offset = length_; break; }
        uint16_t w = GetU16(img + offset);
        offset += 2;
        if ((w & 0xC000) != ((w & 0x0300) << 6) && !(w & 0x0080)) w = static_cast<uint16_t>(w + 0x100);
        w |= 0xC000;
        uint16_t value = gkFirst ? 0 : static_cast<uint16_t>(std::abs(static_cast<int>(gkPrev) - w));
        gkFirst = false;
        gkPrev = w;
        if (gkValue != 0 && gkValue < value / 10) {
          value = gkValue;
        } else if (value > 400 && gkValue == 0) {
          value = 0;
        }
        gkValue = value;
        uint8_t sample[2];
        PutU16(sample, value);
        Emit<2>(kGk, sample);
      }
      if (mask & 0x04) {
        if (offset + 1 > length_) { offset = length_; break; }
        Emit<1>(kCollar, img + offset);
        offset += 1;
      }
      if (mask & 0x08) {
        if (offset + 2 > length_) { offset = length_; break; }
        Emit<2>(kTherm, img + offset);
        offset += 2;
      }
      if (--countdown <= 0) {
        countdown = m;
        if (offset + 4 > length_) {
          offset = length_;
          break;
        }
        Emit<4>(kMan, img + offset);
        offset += 4;
      }
      if (offset - reported >= SplitProgress::kReportBytes) {
        progress_.Walked(offset - reported, offset);
        reported = offset;
      }
    }
  }

  const SecondModelSplitInput& in_;
  const uint8_t* image_;
  int64_t length_;
  double clockK_;
  SplitProgress& progress_;
  Counts count_{};
  size_t pass_ = 0;
  std::array<TPriborChanelFragment, 5> fragment_;
};

}  // namespace

void SplitSecondModel(const SecondModelSplitInput& in, const uint8_t* image, size_t length, const SplitOptions& options,
                      const Services& services, RawChannelSet& out) {
  out.referenceTimeMs = 0;
  if (!image) length = 0;
  double clockK = options.clockK;
  if (!std::isfinite(clockK) || clockK <= 0) clockK = 1.0;
  SplitProgress progress(services, length);
  SecondModelWalk<false> counting(in, image, length, clockK, progress);
  counting.Run();
  SecondModelWalk<true> storing(in, image, length, clockK, progress);
  storing.sizes = &counting.passCounts;
  storing.out = &out;
  storing.Run();
  progress.Clear();
}

RawChannelSet SplitSecondModelImage(const ModelRecords& records, const uint8_t* image, size_t length,
                                    const SplitOptions& options, const Services& services) {
  const SecondModelId id = DecodeSecondModelId(std::span<const uint8_t>(records.charBuf, kCharBufSize));
  SecondModelStatus st = DecodeSecondModelStatus(std::span<const uint8_t>(records.statusBuf, kStatusBufSize));
  LimitCurrentAddress(st, id);
  SecondModelSplitInput in;
  for (const SecondModelInstruction& ins : st.instructions) {
    SecondModelSplitInstruction s;
    s.flags = ins.flags;
    s.channels = ins.channels;
    s.period = ins.period;
    s.divider = ins.m;
    s.endAddress = ins.endAddress;
    s.cycleCount = ins.cycleCount;
    in.instructions.push_back(s);
  }
  in.runningIndex = st.runningIndex;
  in.currentAddress = st.currentAddress;
  in.currentCycles = st.currentCycles;
  RawChannelSet set = MakeSecondModelSlots();
  ApplyChannelLabels(set, options.propChan);
  SplitSecondModel(in, image, length, options, services, set);
  return set;
}

}  // namespace qv
