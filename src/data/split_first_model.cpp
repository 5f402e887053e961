// Splitting of a first-model memory image: one manometer fragment from the
// pressure and temperature arrays, without the zeros of unwritten memory at
// its end.
#include "common/binary.h"
#include "data/channel_splitting.h"
#include "data/split_progress.h"
#include "instrument/first_model.h"
#include "instrument/model_ids.h"

namespace qv {

void SplitFirstModel(const FirstModelSplitInput& in, const uint8_t* image, size_t length, const Services& services,
                     RawChannelSet& out) {
  out.referenceTimeMs = 0;
  TPriborChanel* manometer = out.Slot(kSlotManometer);
  if (!manometer) return;
  SplitProgress progress(services, length);
  progress.Pass(1, 0);
  const TRawPriborData data(image, length, in.instrumentNumber);
  int64_t n = data.count();
  // The last samples before unwritten memory are not valid: with a zero third
  // from the end drop two, then every trailing zero pressure, then the last
  // non-zero one.
  if (data.Sample(n - 3).pressure == 0) n = n >= 2 ? n - 2 : 0;
  while (n > 0 && data.Sample(n - 1).pressure == 0) --n;
  const int64_t keep = n - 1;
  if (keep > 0) {
    int64_t period = in.intervalSeconds * 1000;
    if (period > INT32_MAX) period = INT32_MAX;
    if (period < INT32_MIN) period = INT32_MIN;
    TPriborChanelFragment fragment(0, static_cast<int32_t>(period), 4);
    fragment.initialSamples = static_cast<int32_t>(keep);
    uint8_t sample[4];
    for (int64_t i = 0; i < keep; ++i) {
      const TRawPriborData::Pair p = data.Sample(i);
      PutU16(sample, p.pressure);
      PutU16(sample + 2, p.temperature);
      fragment.AppendFixed<4>(sample);
      if ((i & 1023) == 1023) progress.Walked(4096, i * 4);
    }
    manometer->AddFragment(fragment);
  }
  progress.Clear();
}

RawChannelSet SplitFirstModelImage(const ModelRecords& records, const uint8_t* image, size_t length,
                                   const SplitOptions& options, const Services& services) {
  const FirstModelId id = DecodeFirstModelId(std::span<const uint8_t>(records.charBuf, kCharBufSize));
  const QUORVELSTAT st = DecodeFirstModelStatus(std::span<const uint8_t>(records.statusBuf, kStatusBufSize),
                                                std::span<const uint8_t>(records.charBuf, kCharBufSize), 0);
  FirstModelSplitInput in;
  in.instrumentNumber = id.number;
  in.intervalSeconds = st.intervalSeconds;
  RawChannelSet set = MakeFirstModelSlots();
  ApplyChannelLabels(set, options.propChan);
  SplitFirstModel(in, image, length, services, set);
  return set;
}

}  // namespace qv
