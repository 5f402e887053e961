/*
 * Lists the folders that may hold an instrument's calibration file, picks the first with a
 * readable one, and words the message when none has it.
 */
#include "workstation/calibration_place.h"

#include "calibration/calibration_table.h"
#include "settings/environment.h"
#include "settings/file_names.h"

namespace qv {

std::vector<std::string> CalibrationFolders(const std::string& calibrationDir, const std::string& dataFile) {
  std::vector<std::string> folders{calibrationDir};
  if (dataFile.empty()) return folders;
  bool separated = false;
  for (char c : dataFile) separated = separated || IsPathSeparator(c);
  // A data file named without a folder gives the relative "Cdata", which resolves against the
  // current directory.
  std::string beside = separated ? FileDirOf(dataFile) + PathSeparator(NativePathStyle()) + "Cdata" : "Cdata";
  // The comparison is by text, so two spellings of one folder both stay in the list.
  if (beside != calibrationDir) folders.push_back(beside);
  return folders;
}

std::string FolderHoldingCalibration(const std::vector<std::string>& folders, uint32_t instrumentNumber) {
  for (const std::string& folder : folders)
    if (calib::ReadWholeFile(CTable::FilePath(folder, instrumentNumber)).error == 0) return folder;
  return {};
}

std::string MissingCalibrationText(uint32_t instrumentNumber, const std::vector<std::string>& folders) {
  std::string text = "Не найден файл градуировки прибора " + std::to_string(instrumentNumber) + ".rez.\n";
  text += folders.size() > 1 ? "Он искался в папках:\n" : "Он искался в папке:\n";
  for (const std::string& folder : folders) text += "  " + folder + "\n";
  text += "Папка файлов градуировки задаётся в окне \"Настройка -> Параметры...\" на странице "
          "\"Подключение прибора\".";
  return text;
}

std::string MissingCalibrationStatus(uint32_t instrumentNumber) {
  return "Не найден файл градуировки прибора " + std::to_string(instrumentNumber) + ".rez";
}

}  // namespace qv
