// The splitting of the loaded data set: decodes the records of its model and
// hands the fields the splitting needs to the model's walk.
#include <algorithm>
#include <span>

#include "common/filetime.h"
#include "data/channel_splitting.h"
#include "instrument/third_model.h"
#include "instrument/first_model.h"
#include "instrument/model_ids.h"
#include "instrument/second_model.h"
#include "settings/settings.h"

namespace qv {

namespace {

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

SplitOptions SplitOptions::FromSettings(const CXQVLparams& params) {
  SplitOptions o;
  o.noTime = params.NoTime;
  o.clockK = params.ClockK;
  o.propChan = params.PropChan.data();
  return o;
}

void ApplyChannelLabels(RawChannelSet& set, const PropChan* records) {
  if (!records) return;
  for (int s = 0; s < kRawSlotCount; ++s) {
    TPriborChanel* ch = set.Slot(s);
    if (!ch) continue;
    const int n = SlotCatalogNumber(s, *ch);
    if (n < 0 || n >= kChannelCount) continue;
    ch->SetLabels(records[n].ShortName(), records[n].Unit());
  }
}

RawChannelSet SplitImage(int model, const uint8_t* charBuf, const uint8_t* statusBuf, const uint8_t* image,
                         size_t length, const SplitOptions& options, const Services& services) {
  static const uint8_t kZeros[kStatusBufSize] = {};
  if (!charBuf) charBuf = kZeros;
  if (!statusBuf) statusBuf = kZeros;
  if (!image) length = 0;
  RawChannelSet set;
  switch (model) {
    case ModelThird: {
      const ThirdModelSplitInput in = ThirdModelInput(charBuf, statusBuf);
      set = MakeThirdModelSlots(in.formatVersion, in.firmwareBuild, in.channels);
      ApplyChannelLabels(set, options.propChan);
      SplitThirdModel(in, image, length, options, services, set);
      break;
    }
    case ModelSecond: {
      const SecondModelId id = DecodeSecondModelId(std::span<const uint8_t>(charBuf, kCharBufSize));
      SecondModelStatus st = DecodeSecondModelStatus(std::span<const uint8_t>(statusBuf, kStatusBufSize));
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
      set = MakeSecondModelSlots();
      ApplyChannelLabels(set, options.propChan);
      SplitSecondModel(in, image, length, options, services, set);
      break;
    }
    case ModelFirst: {
      const FirstModelId id = DecodeFirstModelId(std::span<const uint8_t>(charBuf, kCharBufSize));
      const QUORVELSTAT st = DecodeFirstModelStatus(std::span<const uint8_t>(statusBuf, kStatusBufSize),
                                                    std::span<const uint8_t>(charBuf, kCharBufSize), 0);
      FirstModelSplitInput in;
      in.instrumentNumber = id.number;
      in.intervalSeconds = st.intervalSeconds;
      set = MakeFirstModelSlots();
      ApplyChannelLabels(set, options.propChan);
      SplitFirstModel(in, image, length, services, set);
      break;
    }
    default:
      break;
  }
  return set;
}

}  // namespace qv
