#include "workstation/workstation.h"

#include "calibration/calibration_table.h"
#include "data/channel_splitting.h"
#include "data/instrument_models.h"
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
  const ModelDescription* model = FindModel(data.CurrentModel);
  CalibrationKey key = CalibrationKeyFor(data.CurrentModel, charBuf);
  // Filling the panel loads the instrument's calibration table, replacing any loaded one.
  std::shared_ptr<CTable> table;
  if (model) {
    try {
      table = std::make_shared<CTable>(key.number, key.variant, statusBuf.subspan(32, calib::kStoredAreaSize), params.RezDir);
    } catch (const std::exception&) {
      table.reset();  // the panel leaves out what needs the table
    }
  }
  data.Table = table;
  data.CurrentInstrumentNumber = static_cast<int>(key.number);
  if (model) {
    PanelSource source{charBuf, statusBuf, table.get(), params.ExtStatus,
                       services.pacer ? services.pacer->LocalTimeMs() : 0};
    panel = model->panel(source);
  } else {
    panel = InstrumentPanel{};
  }
  if (onPanel) onPanel(panel);
}

bool Workstation::HasProcessableData() const {
  if (!data.MemImage || data.MemLength == 0 || !data.DataPresent) return false;
  const ModelDescription* model = FindModel(data.CurrentModel);
  if (model && model->showsHeader && !data.HeaderShown) return false;
  return true;
}

bool Workstation::Calculate(const CalculationScope& scope) {
  CalculationSource source;
  source.model = data.CurrentModel;
  source.charBuf = data.CharBuf.data();
  source.statusBuf = data.StatusBuf.data();
  source.calibrationDir = params.RezDir;
  if (releasingChannels) releasingChannels();
  CalculationResult r = RunCalculation(raw, source, params, data.Table, channels, services, scope);
  if (!r.ok) return false;
  timeStart = 0;
  timeEnd = r.timeEnd;
  if (channelsCalculated) channelsCalculated();
  return true;
}

int64_t Workstation::ReferenceTimeMs() const {
  const ModelDescription* model = FindModel(data.CurrentModel);
  std::span<const uint8_t> statusBuf(data.StatusBuf.data(), data.StatusBuf.size());
  // A data set of no model reads its status as the second model's.
  return model ? model->referenceTimeMs(statusBuf, raw) : SecondModelSwitchOnMs(statusBuf);
}

}  // namespace qv
