#include "workstation/workstation.h"

#include "calibration/calibration_table.h"
#include "data/channel_splitting.h"
#include "data/instrument_models.h"
#include "instrument/second_model.h"
#include "settings/file_names.h"
#include "workstation/calibration_place.h"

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
    // The splitting hands pending window events on while it runs; its share
    // keeps the image alive even if one of them lets the data set go.
    const std::shared_ptr<const DataImage> image = d.Image();
    if (!image) return;
    RawChannelSet split = SplitImage(image->model, image->charBuf.data(), image->statusBuf.data(), image->bytes,
                                     image->length, SplitOptions::FromSettings(params), services);
    // Channels of a data set that has gone in the meantime are not kept.
    if (d.Image() == image) raw = std::move(split);
  };
  return h;
}

bool Workstation::OpenDataFile(const std::string& path) {
  ClearDataSet();
  openingFile_ = path;
  // An event handled during the splitting may have let the data set go.
  bool ok = data.OpenDataFile(path, services, Hooks()) && data.Image() != nullptr;
  openingFile_.clear();
  if (ok) params.BankDir = FileDirOf(path);
  // Said once the splitting's progress has gone from the status bar.
  if (ok && calibrationMissing && services.status)
    services.status->Status(1, MissingCalibrationStatus(missingCalibration));
  return ok;
}

std::vector<std::string> Workstation::CalibrationFolderList() const {
  return CalibrationFolders(params.RezDir, openingFile_.empty() ? data.DataFileName : openingFile_);
}

std::string Workstation::CalibrationFolder() const {
  const CalibrationKey key =
      CalibrationKeyFor(data.CurrentModel, std::span<const uint8_t>(data.CharBuf.data(), data.CharBuf.size()));
  if (key.variant == calib::kStored) return params.RezDir;
  return FolderHoldingCalibration(CalibrationFolderList(), key.number);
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
  calibrationMissing = false;
  if (model) {
    const std::string folder = CalibrationFolder();
    calibrationMissing = folder.empty();
    missingCalibration = key.number;
    try {
      if (!folder.empty())
        table = std::make_shared<CTable>(key.number, key.variant, statusBuf.subspan(32, calib::kStoredAreaSize),
                                         folder);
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
  // The run works on shares of its own (records, raw fragments, table and
  // channels) while it hands window events on, and its result is taken only
  // when the data set it started from is still the loaded one.
  const std::shared_ptr<const DataImage> image = data.Image();
  if (!image) return false;
  const RawChannelSet rawShare = raw;
  CalculationSource source;
  source.model = image->model;
  source.charBuf = image->charBuf.data();
  source.statusBuf = image->statusBuf.data();
  const CalibrationKey key = CalibrationKeyFor(image->model, image->charBuf);
  source.calibrationDir = key.variant == calib::kStored ? params.RezDir
                                                       : FolderHoldingCalibration(CalibrationFolderList(), key.number);
  if (source.calibrationDir.empty()) {
    if (services.notifier)
      services.notifier->Show("Внимание", MissingCalibrationText(key.number, CalibrationFolderList()),
                              MsgIcon::Warning);
    return false;
  }
  std::shared_ptr<CTable> table = data.Table;
  if (releasingChannels) releasingChannels();
  DisplayChannels built;
  for (int p : {kPosSpeed, kPosMagneticMarks}) built[p] = std::move(channels[p]);
  CalculationResult r = RunCalculation(rawShare, source, params, table, built, services, scope);
  if (data.Image() != image) return false;
  channels = std::move(built);
  data.Table = table;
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
