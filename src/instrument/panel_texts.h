#pragma once
// The instrument panel of the main window as data: what the characteristics
// panel and the state panel show for the instrument whose records are in the
// current data set. A window only displays this: label texts by objectName,
// hints, visibility, the instruction list and two flags.
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "calibration/calibration_table.h"

namespace qv {

struct PanelItem {
  std::string caption;  // 1-based number, "+" finished, ">" in progress
  std::string text;
};

struct InstrumentPanel {
  // objectName -> caption (nplbl, vilbl, dilbl, oplbl, tdlbl, ndlbl, dplbl,
  // dtlbl, KSAlbl, zplbl, vvlbl, BatVlbl, PribCurTimelbl, FlashStatelbl).
  // A label missing from the map keeps its text.
  std::map<std::string, std::string> labels;
  // objectName -> hint (nplbl, zplbl, PribCurTimelbl, Label2).
  std::map<std::string, std::string> hints;
  // objectName -> shown (BatVlbl, PribCurTimelbl).
  std::map<std::string, bool> visible;
  std::string listTitle;  // InsLv column 2
  bool listEnabled = false;
  std::vector<PanelItem> items;
  bool wellheadGauge = false;   // WellheadGauge of the main window
  bool turnOffEnabled = false;  // PribTurnOffMi
};

// Form captions of the panel's labels (the text before the first colon is kept).
std::string PanelFormCaption(const std::string& objectName);

// table: the instrument's calibration table (built by the caller for the
// model's calibration key), or nullptr when it could not be built: the temperature
// range and the battery voltage are then left out.
InstrumentPanel ShowThirdModel(std::span<const uint8_t> charBuf, std::span<const uint8_t> statusBuf,
                               const CTable* table);
// extStatus: the run-time switch that shows the address and operating time.
InstrumentPanel ShowSecondModel(std::span<const uint8_t> charBuf, std::span<const uint8_t> statusBuf,
                                const CTable* table, bool extStatus);
// nowLocalMs: local wall clock in ms since 1601 (Pacer::LocalTimeMs()).
InstrumentPanel ShowFirstModel(std::span<const uint8_t> charBuf, std::span<const uint8_t> statusBuf,
                               const CTable* table, int64_t nowLocalMs);

// The panel as plain text for the print layout.
struct PanelPrint {
  std::string characteristics;
  std::string state;
  int itemCount = 0;
};
PanelPrint PanelTexts(const InstrumentPanel& panel);

}  // namespace qv
