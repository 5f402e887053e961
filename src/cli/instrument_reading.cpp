/*
 * Reads an instrument over a console-driven link and saves the result as a data file.
 * ReadInstrument reads either the state alone or the full data, closes the link, then has the
 * operations object save through a temporary file. The outcome is judged by the file name the data
 * set ends up with.
 */
#include "cli/instrument_reading.h"
#include "cli/paths.h"

#include <cstdio>
#include <filesystem>

#include "cli/console_instrument.h"

namespace qv::cli {

// "run" becomes "run.b3d", "run.dat" stays as it is, and a path ending in a separator is left
// alone because it has no file name.
std::string DataFileName(const std::string& output) {
  const std::filesystem::path p = Utf8Path(output);
  if (p.has_filename() && !p.has_extension()) return output + ".b3d";
  return output;
}

bool ReadInstrument(Session& s, const ReadRequest& request) {
  const std::string output = DataFileName(request.output);
  ConsoleInstrument instrument(s, request.port, request.usbSerial);
  InstrumentOperations& ops = instrument.ops;

  // Compared after the save, so that a general error is printed only if no failure message was
  // shown meanwhile.
  const int failuresBefore = s.console.notifier.Failures();
  if (!(request.stateOnly ? instrument.ReadState() : instrument.ReadData())) return false;
  ops.CloseLink();

  if (request.stateOnly) {
    // The records alone, in the data file's layout.
    auto chars = s.ws->data.CharBuf;
    // Both buffers are copied because TakeReadData works on the same object that owns them.
    auto status = s.ws->data.StatusBuf;
    s.ws->data.TakeReadData(chars.data(), chars.size(), status.data(), {});
  } else if (!instrument.ui.savePending) {
    PrintError("Чтение завершилось с ошибкой");
    return false;
  }

  // The save step of a fresh reading: the temporary file first, then the
  // named file, which is reopened for processing.
  const std::string temp = output + ".tmp";
  // The name must be queued before the save, since a dialog with an empty queue cancels.
  s.console.dialogs.Next(output);
  std::string dataDir = s.params->BankDir;
  const bool reopened = ops.SaveReadData(temp, dataDir, s.ws->Hooks());
  s.console.status.Finish();
  if (s.ws->data.DataFileName != output) {
    if (s.console.notifier.Failures() == failuresBefore) PrintError("Не удалось сохранить данные в файле " + output);
    if (std::filesystem::exists(Utf8Path(temp))) PrintError("Прочитанные данные сохранены в файле " + temp);
    return false;
  }
  std::error_code ec;
  // A failed removal is ignored: the named file is already in place.
  std::filesystem::remove(Utf8Path(temp), ec);
  // A state-only file counts as written even when it could not be reopened.
  if (!reopened && !request.stateOnly) return false;
  return true;
}

}  // namespace qv::cli
