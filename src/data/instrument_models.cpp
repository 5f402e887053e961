/*
 * Describes the three instrument models in one constant table and answers lookups on it, so that
 * loading, saving, display and splitting need no branches per model. An id or a file extension
 * leads to a description; its header parts give the layout of a data file before the memory image,
 * and its function pointers lead to the model's own decoders and splitting. The dialog filters are
 * built from the same rows. Nothing here changes at run time, so the returned pointers stay valid
 * and the calls need no order.
 */
#include "data/instrument_models.h"

#include <algorithm>
#include <cctype>

#include "instrument/first_model.h"
#include "instrument/second_model.h"
#include "instrument/third_model.h"

namespace qv {

namespace {

// Adapters like this one give the panel functions a common signature for the table, each passing
// on just what its model needs: here the local time, for the second model the extended status.
InstrumentPanel FirstModelPanel(const PanelSource& s) {
  return ShowFirstModel(s.charBuf, s.statusBuf, s.table, s.nowLocalMs);
}
InstrumentPanel SecondModelPanel(const PanelSource& s) {
  return ShowSecondModel(s.charBuf, s.statusBuf, s.table, s.extStatus);
}
InstrumentPanel ThirdModelPanel(const PanelSource& s) { return ShowThirdModel(s.charBuf, s.statusBuf, s.table); }

// The first model's status decoder finds no date in a first-model status
// (those bytes are zero): its data sets count from the second model's
// reading of them, as the workstation always did.
int64_t StatusSwitchOnMs(std::span<const uint8_t> statusBuf, const RawChannelSet&) {
  return SecondModelSwitchOnMs(statusBuf);
}
// The third model's splitting counts from the switch-on time it decoded.
int64_t SplitReferenceMs(std::span<const uint8_t>, const RawChannelSet& raw) { return raw.referenceTimeMs; }

using P = HeaderPart;

// Header parts stand in file order, since loading and saving walk them in sequence. For a
// versioned model the basic characteristics must come before the extended ones, because the
// version that decides whether those are present is read from them. Filter items count from 1
// without gaps, and 0 keeps a model out of that dialog.
constexpr ModelDescription kModels[] = {
    {
        .id = ModelFirst,
        .key = "first",
        .title = "КВЕР-Б1",
        .extension = "bin",
        .openFilterItem = 1,
        .saveFilterItem = 0,
        // status, characteristics, then the stored calibration after the status
        .header = {P{P::kStatus, 0, kFirstModelStatusSize},
                   P{P::kChars, 0, kCharBasicSize},
                   P{P::kStatus, kFirstModelCalibrationOffset, kFirstModelCalibrationSize}},
        .versioned = false,
        .showsHeader = false,
        .charsPlausible = FirstModelCharsPlausible,
        .calibrationKey = FirstModelCalibrationKey,
        .panel = FirstModelPanel,
        .split = SplitFirstModelImage,
        .referenceTimeMs = StatusSwitchOnMs,
    },
    {
        .id = ModelSecond,
        .key = "second",
        .title = "КВЕР-Б2",
        .extension = "qvb",
        .openFilterItem = 2,
        .saveFilterItem = 2,
        .header = {P{P::kChars, 0, kCharBasicSize}, P{P::kStatus, 0, kStatusBufSize}, P{}},
        .versioned = false,
        .showsHeader = true,
        .charsPlausible = nullptr,
        .calibrationKey = SecondModelCalibrationKey,
        .panel = SecondModelPanel,
        .split = SplitSecondModelImage,
        .referenceTimeMs = StatusSwitchOnMs,
    },
    {
        .id = ModelThird,
        .key = "third",
        .title = "КВЕР-Б3",
        .extension = "b3d",
        .openFilterItem = 3,
        .saveFilterItem = 1,
        .header = {P{P::kChars, 0, kCharBasicSize}, P{P::kChars, kCharBasicSize, kCharExtendedSize, true},
                   P{P::kStatus, 0, kStatusBufSize}},
        .versioned = true,
        .showsHeader = true,
        .charsPlausible = nullptr,
        .calibrationKey = ThirdModelCalibrationKey,
        .panel = ThirdModelPanel,
        .split = SplitThirdModelImage,
        .referenceTimeMs = SplitReferenceMs,
    },
};

// The cast to unsigned char is needed because std::tolower is undefined for negative char values
// other than EOF.
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The filter of the models whose item `itemOf` gives, in item order.
std::string Filter(int (*itemOf)(const ModelDescription&)) {
  std::string out;
  // Items run up to the number of models, so a larger item number would silently drop its model.
  // With the save items, 1 gives b3d, 2 gives qvb and 3 matches nothing.
  for (int item = 1; item <= static_cast<int>(std::size(kModels)); ++item)
    for (const ModelDescription& m : kModels)
      if (itemOf(m) == item) out += std::string("Файлы данных ") + m.title + "|*." + m.extension + "|";
  return out + "Все файлы|*.*";
}

}  // namespace

std::span<const ModelDescription> InstrumentModels() { return kModels; }

const ModelDescription* FindModel(int id) {
  for (const ModelDescription& m : kModels)
    if (m.id == id) return &m;
  return nullptr;
}

const ModelDescription* ModelOfExtension(const std::string& extension) {
  const std::string ext = Lower(extension);
  for (const ModelDescription& m : kModels)
    if (ext == m.extension) return &m;
  return nullptr;
}

// A zero-length part only pads the fixed-size header list and counts as absent. Version 0 also
// drops parts marked extendedOnly.
bool HeaderPartPresent(const HeaderPart& part, int charVersion) {
  return part.length > 0 && (!part.extendedOnly || charVersion > 0);
}

// Uses the same presence test as the loading loop, so the sum equals the offset at which that loop
// stops and the image begins.
size_t HeaderLength(const ModelDescription& model, int charVersion) {
  size_t n = 0;
  for (const HeaderPart& p : model.header)
    if (HeaderPartPresent(p, charVersion)) n += p.length;
  return n;
}

std::string OpenDialogFilter() {
  return Filter([](const ModelDescription& m) { return m.openFilterItem; });
}

std::string SaveDialogFilter() {
  return Filter([](const ModelDescription& m) { return m.saveFilterItem; });
}

int SaveFilterAllFilesItem() {
  int offered = 0;
  for (const ModelDescription& m : kModels)
    if (m.saveFilterItem > 0) ++offered;
  // The all-files entry comes last in the filter and positions count from 1: two models offered
  // for saving put it at 3.
  return offered + 1;
}

// An unknown model falls back to the third model's key, in line with how saving treats a reading
// of unknown model.
CalibrationKey CalibrationKeyFor(int model, std::span<const uint8_t> charBuf) {
  const ModelDescription* m = FindModel(model);
  return (m ? m->calibrationKey : ThirdModelCalibrationKey)(charBuf);
}

}  // namespace qv
