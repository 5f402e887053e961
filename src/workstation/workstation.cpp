#include "workstation/workstation.h"

#include "calibration/calibration_table.h"
#include "data/channel_splitting.h"
#include "instrument/third_model.h"
#include "instrument/first_model.h"
#include "instrument/second_model.h"
#include "settings/file_names.h"

namespace qv {

Workstation::Workstation(CXQVLparams& p, Services s) : params(p), services(s) {}
Workstation::~Workstation() = default;

DataSetHooks Workstation::Hooks() {
  DataSetHooks h;
  h.closeLink = [this] {
    if (closeLink) closeLink();
  };
  h.showPanel = [this](DataSet&) {
    panelFromFile = true;
    ShowPanel();
  };
  h.split = [this](DataSet& d) {
    raw = SplitImage(d.CurrentModel, d.CharBuf.data(), d.StatusBuf.data(), d.MemImage, d.MemLength,
                     SplitOptions::FromSettings(params), services);
  };
  h.firstModelMemory = [](const uint8_t* charBuf) {
    return static_cast<uint32_t>(DecodeFirstModelId(std::span<const uint8_t>(charBuf, kCharBasicSize)).memory);
  };
  return h;
}

bool Workstation::OpenDataFile(const std::string& path) {
  ClearDataSet();
  bool ok = data.OpenDataFile(path, services, Hooks());
  if (ok) params.BankDir = FileDirOf(path);
  return ok;
}

void Workstation::ClearDataSet() {
  if (releasingChannels) releasingChannels();
  raw.Clear();
  for (auto& c : channels) c.reset();
  timeStart = timeEnd = 0;
  data.ReleaseImage();
}

void Workstation::ShowPanel() {
  std::span<const uint8_t> charBuf(data.CharBuf.data(), data.CharBuf.size());
  std::span<const uint8_t> statusBuf(data.StatusBuf.data(), data.StatusBuf.size());
  CalibrationKey key = CalibrationKeyFor(data.CurrentModel, charBuf);
  // Filling the panel loads the instrument's calibration table, replacing any loaded one.
  std::shared_ptr<CTable> table;
  if (data.CurrentModel != ModelNone) {
    try {
      table = std::make_shared<CTable>(key.number, key.variant, statusBuf.subspan(32, calib::kStoredAreaSize), params.RezDir);
    } catch (const std::exception&) {
      table.reset();  // the panel leaves out what needs the table
    }
  }
  data.Table = table;
  data.CurrentInstrumentNumber = static_cast<int>(key.number);
  switch (data.CurrentModel) {
    case ModelThird:
      panel = ShowThirdModel(charBuf, statusBuf, table.get());
      break;
    case ModelSecond:
      panel = ShowSecondModel(charBuf, statusBuf, table.get(), params.ExtStatus);
      break;
    case ModelFirst:
      panel = ShowFirstModel(charBuf, statusBuf, table.get(),
                             services.pacer ? services.pacer->LocalTimeMs() : 0);
      break;
    default:
      panel = InstrumentPanel{};
      break;
  }
  if (onPanel) onPanel(panel);
}

bool Workstation::HasProcessableData() const {
  if (!data.MemImage || data.MemLength == 0 || !data.DataPresent) return false;
  if ((data.CurrentModel == ModelSecond || data.CurrentModel == ModelThird) && !data.HeaderShown) return false;
  return true;
}

bool Workstation::Calculate() {
  CalculationSource source;
  source.model = data.CurrentModel;
  source.charBuf = data.CharBuf.data();
  source.statusBuf = data.StatusBuf.data();
  source.calibrationDir = params.RezDir;
  if (releasingChannels) releasingChannels();
  CalculationResult r = RunCalculation(raw, source, params, data.Table, channels, services);
  if (!r.ok) return false;
  timeStart = 0;
  timeEnd = r.timeEnd;
  if (channelsCalculated) channelsCalculated();
  return true;
}

int64_t Workstation::ReferenceTimeMs() const {
  // Third model: the switch-on time the splitting counted the fragments from.
  if (data.CurrentModel == ModelThird) return raw.referenceTimeMs;
  std::span<const uint8_t> statusBuf(data.StatusBuf.data(), data.StatusBuf.size());
  SecondModelStatus st = DecodeSecondModelStatus(statusBuf, nullptr);
  CivilTime t;
  t.year = st.year;
  t.month = st.month;
  t.day = st.day;
  t.hour = st.hour;
  t.minute = st.minute;
  t.second = st.second;
  return IsValidCivil(t) ? ToFileTimeMs(t) : 0;
}

}  // namespace qv
