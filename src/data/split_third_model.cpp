// Splitting of a third-model memory image.
//
// The memory is a sequence of pages (256, 512 or 1024 bytes). A page belongs to
// the instruction whose index stands in the low nibble of its first byte; the
// high nibble and the second byte give the length of the data that follow
// (firmware build 0: the second byte alone). The first page of an instruction,
// and every page with firmware build 4, begins with a 4-byte time stamp; every
// page ends with a 4-byte closing stamp. The data are records, each a flag byte
// followed by the samples its bits and the instruction's channel set select.
//
// A page that is not full ends a pass: the instrument paused, and the next page
// of the same instruction opens new fragments that start at that page's closing
// stamp minus its duration.
//
// The image is walked twice: once to count the samples of every fragment, once
// to store them into buffers allocated at their final size, so that no buffer
// grows by copying and the memory used is the image plus the samples.
#include <algorithm>
#include <array>
#include <limits>

#include "common/binary.h"
#include "common/filetime.h"
#include "data/channel_splitting.h"
#include "data/split_progress.h"
#include "instrument/record_layout.h"
#include "instrument/third_model.h"

namespace qv {

int32_t ThirdModelManometerPeriodMs(uint16_t periodWord) {
  return static_cast<int32_t>(ManometerPeriodUs(periodWord) / 1000);  // 1000 / 2^n ms, truncated
}

namespace {

constexpr int kSampleSize[kRawSlotCount] = {4, 2, 2, 1, 2, 2, 2, 1, 14, 2};

using SlotCounts = std::array<int64_t, kRawSlotCount>;

// What one instruction records, worked out once per pass.
struct RecordPlan {
  std::array<int32_t, kRawSlotCount> period{};
  bool packed = false;       // 2-byte pressure codes; temperatures ride on the voltage records
  bool noise = false;        // extra bit 4
  bool noiseEveryRecord = false;  // otherwise only with a manometer sample (format version 5 and above)
  bool collar = false;       // extra bit 5
  bool gk = false;           // extra bit 6
  bool flow = false;         // extra bit 7
  std::array<uint8_t, 256> length{};  // record length in bytes by flag byte
};

RecordPlan MakePlan(const ThirdModelSplitInstruction& ins, int formatVersion) {
  static_assert(int{rec::kManometer} == int{kSlotManometer} && int{rec::kSTI} == int{kSlotSTI} &&
                    int{rec::kSlotCount} == int{kRawSlotCount},
                "the record layout numbers the channels as the raw slots");
  const RecordLayout layout = MakeRecordLayout(ins.channelSet, ins.period, ins.params, ins.param13, ins.highBit,
                                               formatVersion);
  RecordPlan plan;
  // The readers keep whole milliseconds (1/64 s is 15 ms).
  for (int s = 0; s < kRawSlotCount; ++s) plan.period[s] = static_cast<int32_t>(layout.periodUs[s] / 1000);
  plan.packed = layout.packed;
  plan.noise = layout.noise;
  plan.noiseEveryRecord = layout.noiseEveryRecord;
  plan.collar = layout.collar;
  plan.gk = layout.gk;
  plan.flow = layout.flow;
  plan.length = layout.length;
  return plan;
}

// One walk over the image. In the counting walk (kStore false) only the
// samples per pass and slot are counted; the storing walk fills fragments whose
// buffers were sized from those counts.
template <bool kStore>
class ThirdModelWalk {
 public:
  ThirdModelWalk(const ThirdModelSplitInput& in, const uint8_t* image, size_t length, const SplitOptions& options,
                 SplitProgress& progress)
      : in_(in), image_(image), length_(static_cast<int64_t>(length)), options_(options), progress_(progress) {
    pageSize_ = (in.blockSize == 256 || in.blockSize == 512 || in.blockSize == 1024) ? in.blockSize : 256;
    deviceBase_ = in.formatVersion < 3 ? 512 : 0;
  }

  // Counting walk: the counts of every pass come out here.
  std::vector<SlotCounts> passCounts;
  // Storing walk: the counts of the counting walk, and the slots to fill.
  const std::vector<SlotCounts>* sizes = nullptr;
  RawChannelSet* out = nullptr;

  void Run() {
    std::vector<ThirdModelSplitInstruction> list = in_.instructions;
    if (list.size() > 16) list.resize(16);
    // The running instruction ends at the write pointer.
    const int cur = in_.currentInstruction;
    if (cur >= 0 && cur < static_cast<int>(list.size())) {
      auto& r = list[cur];
      if (!(r.flags & 0x80) && (r.flags & 0x01))
        r.endAddress = static_cast<int64_t>(in_.writePage) * 256 + in_.writeOffset;
    }
    const int64_t reference = in_.referenceTimeMs;
    int64_t running = reference;  // NoTime: time of the next pass
    pageTime_ = reference;
    int64_t c = 0;
    bool continuing = false;
    size_t a = 0;
    while (a < list.size() && c < length_) {
      ThirdModelSplitInstruction& ins = list[a];
      if (ins.flags == 0xFF || (ins.flags & 0x04)) break;
      if (ins.flags & 0x80) {
        ++a;
        continuing = false;
        continue;
      }
      const int64_t startOffset = ins.startAddress - deviceBase_;
      const int64_t endOffset = ins.endAddress - deviceBase_;
      if (!continuing) {
        if (startOffset < 0) {  // no data start known: nothing to read
          ++a;
          continue;
        }
        c = startOffset;
      }
      if (c >= length_) break;
      progress_.Pass(static_cast<int>(a) + 1, c);
      BeginPass(ins, a);

      bool firstPage = true;
      bool again = false;  // a pause: the same instruction goes on in a new pass
      while (c < length_ && c < endOffset) {
        progress_.Walked(pageSize_, c);
        const int64_t avail = std::min<int64_t>(pageSize_, length_ - c);
        const uint8_t* page = image_ + c;
        if (avail < 2) {
          c += pageSize_;
          continue;
        }
        if ((page[0] & 0x0F) != static_cast<int>(a & 0x0F)) {
          c += pageSize_;
          continue;
        }
        const bool atStart = c == startOffset;
        if (!options_.noTime) {
          const bool take = in_.firmwareRelease == 0 || atStart || continuing;
          if (take) {
            int64_t stamp = kNoTime;
            if (continuing) {
              if (avail == pageSize_) stamp = Stamp(GetU32(page + pageSize_ - 4));
            } else {
              if (in_.firmwareRelease != 0 && (ins.count32 == 0 || ins.count32 == 0xFFFFFFFFu) && avail >= 6)
                ins.count32 = GetU32(page + 2);
              stamp = Stamp(ins.count32);
            }
            pageTime_ = stamp;
          }
          if (pageTime_ < reference) {
            c += pageSize_;
            continue;
          }
        }
        int64_t dataEnd;
        int64_t recordsBegin;
        if (in_.firmwareBuild != 0) {
          dataEnd = c + 2 + ((page[0] & 0xF0) * 16 + page[1]);
          recordsBegin = c + 2 + ((atStart || in_.firmwareBuild == 4) ? 4 : 0);
        } else {
          dataEnd = c + 2 + page[1];
          recordsBegin = c + 2;
        }
        if (dataEnd > c + pageSize_) {  // claims more than the page holds
          c += pageSize_;
          continue;
        }
        const int64_t used = dataEnd - c - 2;
        const int64_t end = std::min(dataEnd, length_);
        recordsBegin = std::min(recordsBegin, end);  // a length shorter than the stamp: no records
        SlotCounts before = count_;
        const int longest = Records(recordsBegin, end);

        if (firstPage) {
          firstPage = false;
          if (!options_.noTime) {
            if (continuing) {
              // The closing stamp lies after the page's samples: move back by
              // the longest span among the slots that gained two or more.
              int64_t back = 0;
              for (int s = 0; s < kRawSlotCount; ++s) {
                const int64_t gained = count_[s] - before[s];
                if (gained >= 2) back = std::max(back, gained * period_[s]);
              }
              pageTime_ -= back;
            }
            passStart_ = pageTime_ - reference;
          }
        }
        if (!options_.noTime && used < pageSize_ - (longest + 1) - 5) {
          c += pageSize_;
          again = c + deviceBase_ < ins.endAddress;
          break;
        }
        c += pageSize_;
      }

      if (options_.noTime) {
        passStart_ = running - reference;
        int64_t span = 0;
        for (int s = 0; s < kRawSlotCount; ++s) span = std::max(span, count_[s] * period_[s]);
        running += span;
      }
      EndPass();
      if (again) {
        continuing = true;
      } else {
        continuing = false;
        ++a;
      }
    }
  }

 private:
  static constexpr int64_t kNoTime = std::numeric_limits<int64_t>::min() / 4;

  int64_t Stamp(uint32_t code) const { return in_.stampToMs ? in_.stampToMs(code) : kNoTime; }

  void BeginPass(const ThirdModelSplitInstruction& ins, size_t index) {
    if (planIndex_ != index) {  // passes of one instruction share its plan
      plan_ = MakePlan(ins, in_.formatVersion);
      planIndex_ = index;
    }
    count_.fill(0);
    passStart_ = 0;
    for (int s = 0; s < kRawSlotCount; ++s) period_[s] = plan_.period[s];
    if constexpr (kStore) {
      const size_t pass = passIndex_;
      for (int s = 0; s < kRawSlotCount; ++s) {
        exists_[s] = out->Exists(s);
        fragment_[s] = TPriborChanelFragment(0, plan_.period[s], static_cast<int16_t>(kSampleSize[s]));
        if (sizes && pass < sizes->size()) {
          const int64_t n = (*sizes)[pass][s];
          fragment_[s].initialSamples = static_cast<int32_t>(std::clamp<int64_t>(n, 1, 1 << 30));
        }
      }
    }
  }

  void EndPass() {
    if constexpr (kStore) {
      for (int s = 0; s < kRawSlotCount; ++s) {
        if (count_[s] > 0 && exists_[s]) {
          fragment_[s].start = passStart_;
          out->Slot(s)->AddFragment(fragment_[s]);
        }
        fragment_[s].Release();
      }
    } else {
      passCounts.push_back(count_);
    }
    ++passIndex_;
  }

  template <int N>
  inline void Emit(int slot, const uint8_t* sample) {
    ++count_[slot];
    if constexpr (kStore) {
      if (exists_[slot]) fragment_[slot].template AppendFixed<N>(sample);
    }
  }

  // Walks the records from `begin` to `end`; returns the longest record length.
  int Records(int64_t begin, int64_t end) {
    const uint8_t* p = image_ + begin;
    const uint8_t* const stop = image_ + end;
    int longest = 0;
    const RecordPlan& plan = plan_;
    while (p < stop) {
      const uint8_t f = *p;
      const int n = plan.length[f];
      if (n > stop - p) break;  // a record that runs past the data ends the page
      if (n > longest) longest = n;
      const uint8_t* q = p + 1;
      bool held = false;
      uint8_t heldSample[4];
      if (f & 0x01) {
        if (plan.packed) {
          heldSample[0] = q[0];
          heldSample[1] = q[1];
          q += 2;
          if (f & 0x80) {
            held = true;  // waits for the temperature of this record
          } else if (haveTemperature_) {
            PutU16(heldSample + 2, lastTemperature_);
            Emit<4>(kSlotManometer, heldSample);
          }
        } else {
          Emit<4>(kSlotManometer, q);
          q += 4;
        }
      }
      if (f & 0x02) { Emit<2>(kSlotFastThermometer, q); q += 2; }
      if (f & 0x04) { Emit<2>(kSlotSTI, q); q += 2; }
      if (f & 0x08) { Emit<2>(kSlotResistivity, q); q += 2; }
      if (f & 0x10) { Emit<2>(kSlotMoisture, q); q += 2; }
      if (f & 0x80) {
        Emit<1>(kSlotSupplyVoltage, q);
        q += 1;
        if (plan.packed) {
          lastTemperature_ = GetU16(q);
          haveTemperature_ = true;
          q += 2;
        }
      }
      if (plan.noise && (plan.noiseEveryRecord || (f & 0x01))) { Emit<14>(kSlotNoiseMeter, q); q += 14; }
      if (plan.collar) { Emit<2>(kSlotCollarLocator, q); q += 2; }
      if (plan.gk) { Emit<2>(kSlotGK, q); q += 2; }
      if (plan.flow) { Emit<1>(kSlotFlowmeter, q); q += 1; }
      if (held) {
        if (haveTemperature_) {
          PutU16(heldSample + 2, lastTemperature_);
        } else {
          PutU16(heldSample, 0);
          PutU16(heldSample + 2, 0);
        }
        Emit<4>(kSlotManometer, heldSample);
      }
      p += n;
    }
    return longest;
  }

  const ThirdModelSplitInput& in_;
  const uint8_t* image_;
  int64_t length_;
  SplitOptions options_;
  SplitProgress& progress_;
  int pageSize_ = 256;
  int64_t deviceBase_ = 0;

  RecordPlan plan_;
  size_t planIndex_ = static_cast<size_t>(-1);
  SlotCounts count_{};
  std::array<int64_t, kRawSlotCount> period_{};
  int64_t pageTime_ = 0;
  int64_t passStart_ = 0;
  size_t passIndex_ = 0;
  uint16_t lastTemperature_ = 0;
  bool haveTemperature_ = false;
  std::array<bool, kRawSlotCount> exists_{};
  std::array<TPriborChanelFragment, kRawSlotCount> fragment_;
};

}  // namespace

void SplitThirdModel(const ThirdModelSplitInput& in, const uint8_t* image, size_t length, const SplitOptions& options,
                     const Services& services, RawChannelSet& out) {
  out.referenceTimeMs = in.referenceTimeMs;
  if (!image) length = 0;
  SplitProgress progress(services, length);
  ThirdModelWalk<false> counting(in, image, length, options, progress);
  counting.Run();
  ThirdModelWalk<true> storing(in, image, length, options, progress);
  storing.sizes = &counting.passCounts;
  storing.out = &out;
  storing.Run();
  progress.Clear();
}

namespace {

// ---- from the records ----

constexpr int64_t kNoStampMs = INT64_MIN / 4;  // earlier than any reference time

int64_t CalendarMs(const CivilTime& t) { return IsValidCivil(t) ? ToFileTimeMs(t) : kNoStampMs; }

ThirdModelSplitInput ThirdModelInput(const uint8_t* charBuf, const uint8_t* statusBuf) {
  const InstrumentId id = DecodeCharacteristics(std::span<const uint8_t>(charBuf, kCharBufSize));
  const InstrumentStatus st = DecodeStatus(std::span<const uint8_t>(statusBuf, kStatusBufSize), id);
  ThirdModelSplitInput in;
  in.formatVersion = id.version;
  in.blockSize = id.blockSize;
  in.firmwareBuild = id.firmwareBuild;
  in.firmwareRelease = id.firmwareRelease;
  in.channels = id.channels;
  // A switch-on time that is no calendar time: count from 1601-01-01.
  in.referenceTimeMs = IsValidCivil(st.switchOnTime) ? ToFileTimeMs(st.switchOnTime) : 0;
  in.currentInstruction = st.currentInstruction;
  in.writePage = st.writePage;
  in.writeOffset = st.writeOffset;
  const int n = std::clamp(st.instructionCount, 0, kMaxInstructions);
  for (int i = 0; i < n; ++i) {
    const InstructionRecord& r = st.instructions[i];
    ThirdModelSplitInstruction s;
    s.flags = r.flags;
    s.channelSet = r.channelSet;
    s.period = r.period;
    for (int k = 0; k < 4; ++k) s.params[k] = r.params[k];
    s.param13 = r.param13;
    s.startAddress = r.startAddress;
    s.endAddress = r.endAddress;
    s.count32 = r.count32;
    s.highBit = r.highBit;
    in.instructions.push_back(s);
  }
  in.stampToMs = [id](uint32_t code) {
    const CivilTime t = DecodeTime(code, id);
    return IsNoTime(t) ? kNoStampMs : CalendarMs(t);
  };
  return in;
}

}  // namespace

RawChannelSet SplitThirdModelImage(const ModelRecords& records, const uint8_t* image, size_t length,
                                   const SplitOptions& options, const Services& services) {
  const ThirdModelSplitInput in = ThirdModelInput(records.charBuf, records.statusBuf);
  RawChannelSet set = MakeThirdModelSlots(in.formatVersion, in.firmwareBuild, in.channels);
  ApplyChannelLabels(set, options.propChan);
  SplitThirdModel(in, image, length, options, services, set);
  return set;
}

}  // namespace qv
