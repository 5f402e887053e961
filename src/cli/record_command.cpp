// quorvel record: the depth recorder without its window. It polls the depth
// counter on a port and writes the depth file series as the recorder does,
// for a number of seconds or until the process is told to stop.
#include <chrono>
#include <cstdio>
#include <set>

#include "cli/commands.h"
#include "cli/console_services.h"
#include "cli/simulators.h"
#include "recorder/recorder_core.h"
#include "recorder/recorder_settings.h"
#include "settings/environment.h"
#include "settings/registry_store.h"

namespace qv::cli {
namespace {

// The recorder window's texts on the console: each new status text once,
// and the files that records reached.
class ConsoleRecorderDisplay : public RecorderDisplay {
 public:
  void ShowStatus(const std::string& text, StatusColour colour) override {
    if (text != last_) {
      PrintError(text);
      last_ = text;
    }
    if (colour == StatusColour::Red) lastRed = text;
  }
  void RecordWritten(const std::string& file, uint32_t, int32_t) override {
    ++records;
    if (files.insert(file).second) order.push_back(file);
  }

  int records = 0;
  std::set<std::string> files;
  std::vector<std::string> order;
  std::string lastRed;

 private:
  std::string last_;
};

}  // namespace

int RunRecord(const ParsedArgs& args) {
  std::optional<int64_t> seconds;
  if (auto v = args.Value("--seconds")) {
    seconds = ParseInteger(*v);
    if (!seconds || *seconds < 1) throw UsageError("неправильное время записи " + *v);
  }
  ConsoleServices console;
  console.status.SetQuiet(true);

  // The recorder's own settings, read but not written: the port and the
  // file come from the command line.
  RecorderSettings settings;
  try {
    auto store = CreateRegistryStore(ProcessEnvironment());
    RecorderSettingsStore rs(*store);
    settings = rs.Load();
  } catch (const std::exception&) {
    // Missing or unreadable settings: the defaults.
  }
  settings.linkKind = LinkKind::Serial;
  settings.port = PortEntry(args.ValueOr("--port", ""), "");
  console.dialogs.Next(args.ValueOr("-o", ""));

  ConsoleRecorderDisplay display;
  InstallStopHandler();
  RecorderCore core(console.Bundle(), &display, settings);
  core.Start();
  core.RecordTo();
  const auto start = std::chrono::steady_clock::now();
  while (!StopRequested()) {
    if (seconds && std::chrono::steady_clock::now() - start >= std::chrono::seconds(*seconds)) break;
    core.Run(300);
  }
  core.StopRecording();

  for (const std::string& f : display.order) std::printf("%s\n", f.c_str());
  std::fflush(stdout);
  if (display.records == 0) {
    if (display.lastRed.empty() || display.lastRed == "Регистрация в файл не ведется")
      PrintError("Нет данных от счётчика глубины: файл глубины не записан");
    return kExitFailure;
  }
  return kExitOk;
}

}  // namespace qv::cli
