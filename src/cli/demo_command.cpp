// quorvel demo: the main job end to end on the embedded default run. A
// simulated instrument holding a synthesized run is served on a
// pseudo-terminal and read through the real serial link as the workstation
// reads it; the data file is saved, processed with the run's calibration and
// the depth file the recorder wrote during the run, and the table, the LAS
// file and the graph are written beside it.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "cli/paths.h"
#include "cli/commands.h"
#include "cli/instrument_reading.h"
#include "cli/outputs.h"
#include "cli/sample_runs.h"
#include "cli/simulators.h"
#include "data/channel_computation.h"
#include "sim/synth.h"

namespace qv::cli {
namespace {

namespace fs = std::filesystem;

bool WriteText(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out.flush());
}

}  // namespace

int RunDemo(const ParsedArgs& args) {
  const fs::path dir = Utf8Path(args.positional.empty() ? std::string("quorvel-demo") : args.positional[0]);
  const fs::path cdata = dir / "Cdata";
  std::error_code ec;
  fs::create_directories(cdata, ec);
  if (ec) {
    PrintError("Не удалось создать каталог " + PathUtf8(cdata) + ": " + ec.message());
    return kExitFailure;
  }
  std::vector<fs::path> written;

  // The run: the instrument's memory and calibration, and the recorder's
  // depth file made alongside.
  PrintError("Синтез записи прибора и файла глубин");
  const sim::RunDescription description = DemoRun();
  const sim::SynthesizedRun run = sim::Synthesize(description);
  const fs::path rez = cdata / Utf8Path(run.calibrationFileName);
  if (!WriteText(rez, run.calibration.FileText())) {
    PrintError("Не удалось записать файл " + PathUtf8(rez));
    return kExitFailure;
  }
  written.push_back(rez);
  const fs::path depthFile = Utf8Path(RecordRunDepth(description, PathUtf8(dir / "demo.log")));
  written.push_back(depthFile);

  // The instrument on a pseudo-terminal, read as the workstation reads it.
  std::unique_ptr<InstrumentOnPty> instrument = InstrumentOnPty::FromRun(run);
  std::string error;
  if (!instrument->Start(error)) {
    PrintError(error);
    return kExitFailure;
  }
  PrintError("Имитатор прибора на порту " + instrument->Port());
  Session s;
  s.LoadSettings();
  s.params->RezDir = PathUtf8(cdata);
  // The demonstration's graph fits each value axis to its data, as a crew
  // switches automatic scaling on for a run whose ranges nobody has set yet.
  s.params->GraphData.autoScale = 1;
  ReadRequest read;
  read.port = instrument->Port();
  read.output = PathUtf8(dir / "demo.b3d");
  if (!ReadInstrument(s, read)) return kExitFailure;
  instrument.reset();
  written.push_back(Utf8Path(read.output));

  // Processing as the graph and table actions do.
  if (!s.Calculate() || !s.AddDepth(PathUtf8(depthFile))) return kExitFailure;
  const int64_t from = s.TimeStart(), to = s.TimeEnd();

  const fs::path table = dir / "demo.tbl";
  if (WriteTable(s, from, to, false, PathUtf8(table)) != TableSaveResult::Saved) return kExitFailure;
  written.push_back(table);

  // LAS by depth over the descent: from where depth begins to the deepest point.
  LasRequest las;
  las.depthStep = 0.1;
  las.marks = true;
  las.path = PathUtf8(dir / "demo.las");
  int64_t first = 0, deepest = 0;
  if (s.DescentInterval(first, deepest) && deepest - 1 > first) {
    // The same interval as `quorvel las --descent`.
    las.from = std::max(from, first);
    las.to = std::min(to, deepest);
  } else {
    las.depthStep.reset();
    las.timeStep = 60;
    las.from = from;
    las.to = to;
  }
  if (!WriteLas(s, las)) return kExitFailure;
  written.push_back(Utf8Path(las.path));

  const fs::path pdf = dir / "demo.pdf";
  PlotPage page;
  if (!BuildPlotPage(s, from, to, page)) return kExitFailure;
  if (!RenderPlot(page, PlotFormat::Pdf, PathUtf8(pdf), error)) {
    PrintError(error);
    return kExitFailure;
  }
  written.push_back(pdf);

  for (const fs::path& p : written) std::printf("%s\n", PathUtf8(p).c_str());
  std::fflush(stdout);
  return kExitOk;
}

}  // namespace qv::cli
