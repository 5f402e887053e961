#pragma once
// Where the calibration file "<instrument number>.rez" of the loaded
// instrument is looked for: the calibration folder of the settings
// ("RezFiles"), then a "Cdata" folder beside the data file, as data files are
// often handed on together with their calibration. A first run's default
// folder (the program's Cdata) seldom exists, so a missing file is told with
// the places looked in and where the folder is set.
#include <cstdint>
#include <string>
#include <vector>

namespace qv {

// The folders in the order they are tried; dataFile may be empty (a reading
// from the instrument), then only the calibration folder is tried.
std::vector<std::string> CalibrationFolders(const std::string& calibrationDir, const std::string& dataFile);

// The first folder that holds the instrument's calibration file, or empty.
std::string FolderHoldingCalibration(const std::vector<std::string>& folders, uint32_t instrumentNumber);

// "Не найден файл градуировки прибора 1301.rez." with the folders looked in
// and the menu item where the folder is set.
std::string MissingCalibrationText(uint32_t instrumentNumber, const std::vector<std::string>& folders);
// The short form for the status bar.
std::string MissingCalibrationStatus(uint32_t instrumentNumber);

}  // namespace qv
