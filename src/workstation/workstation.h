#pragma once
// The workstation without its window: the current data set, the raw channel
// slots, the displayable channels, the instrument panel computed from the
// loaded records, the data set's time range and the depth log. The main window
// shows what this holds; the command-line tool drives it headlessly, so both
// produce the same results from the same settings.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/services.h"
#include "data/channel_computation.h"
#include "data/data_set.h"
#include "data/raw_channels.h"
#include "depth/depth_log.h"
#include "instrument/panel_texts.h"
#include "settings/settings.h"

namespace qv {

class Workstation {
 public:
  Workstation(CXQVLparams& params, Services services);
  ~Workstation();

  CXQVLparams& params;
  Services services;
  DataSet data;
  RawChannelSet raw;
  DisplayChannels channels;
  int64_t timeStart = 0, timeEnd = 0;  // ms, set by each calculation
  TDepthLog depthLog;
  InstrumentPanel panel;
  bool panelFromFile = false;  // the status panel was filled from a data file
  // The loaded instrument needs a calibration file that none of the
  // calibration folders holds (its number then).
  bool calibrationMissing = false;
  uint32_t missingCalibration = 0;

  // Closes the instrument link before a file is opened (set by the window).
  std::function<void()> closeLink;
  // Called whenever the panel was recomputed.
  std::function<void(const InstrumentPanel&)> onPanel;
  // Around every replacement of the displayable channels (a calculation, a
  // cleared data set): a window that shows them lets go before, and takes
  // the new ones after a calculation that succeeded.
  std::function<void()> releasingChannels;
  std::function<void()> channelsCalculated;

  // Opens a data file into the data set (messages through the notifier);
  // success splits it and fills the panel. The data directory follows it.
  bool OpenDataFile(const std::string& path);
  // The records of the data set onto the panel (state reading or file).
  void ShowPanel();
  // Forgets the data set and the computed channels.
  void ClearDataSet();

  // The precondition of the graph and table actions: an image of positive
  // length is loaded and, for the second and third models, its records were read.
  bool HasProcessableData() const;
  // The calculation run; false when it failed (the message was shown). The
  // windows compute everything; the tool only what one output reads.
  bool Calculate(const CalculationScope& scope = {});
  // Calendar time of the data set's time 0 (ms since 1601, local wall clock).
  int64_t ReferenceTimeMs() const;

  // The folders tried for the loaded instrument's calibration file, and the
  // first that holds it (empty when none does; the settings' folder when the
  // instrument keeps its calibration itself).
  std::vector<std::string> CalibrationFolderList() const;
  std::string CalibrationFolder() const;

  // The hooks through which the data set calls back into the workstation.
  DataSetHooks Hooks();

 private:
  std::string openingFile_;  // the file being opened, before it is the data set's
};

}  // namespace qv
