#pragma once
// Importing a depth file into the log and saving the log again, with their
// dialogs and messages. The main window owns the menu items: after an import
// that was not cancelled it disables "&Сохранить глубину..." and deletes the
// derived channels, and after a successful one it resets the shift field.
#include <string>

namespace qv {

class CXQVLparams;
class TDepthLog;
struct Services;

enum class DepthImportOutcome { Cancelled, Failed, Loaded };

struct DepthImportResult {
  DepthImportOutcome outcome = DepthImportOutcome::Cancelled;
  std::string path;
};

// Empties the log, asks for a depth file, loads it (with the text dump when
// the option g is on) and shows the summary or the failure.
DepthImportResult ImportDepth(TDepthLog& log, const CXQVLparams& params, Services& services);

// Asks for a new file (starting in the data directory) and saves the log;
// the result is not reported to the user. False when cancelled or failed.
bool SaveDepth(const TDepthLog& log, const CXQVLparams& params, Services& services);

// The summary shown after a successful import.
struct DepthLoadInfo;
std::string DepthImportSummary(const std::string& path, const DepthLoadInfo& info);

}  // namespace qv
