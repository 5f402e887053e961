// The splitting of the loaded data set: the model's own splitting, found in
// the model table, on the records and the image.
#include "data/channel_splitting.h"
#include "data/instrument_models.h"
#include "settings/settings.h"

namespace qv {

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
  const ModelDescription* m = FindModel(model);
  if (!m) return {};
  return m->split(ModelRecords{charBuf, statusBuf}, image, length, options, services);
}

}  // namespace qv
