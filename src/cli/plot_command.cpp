// quorvel plot: the graph window's tracks drawn into a PNG image or a PDF.
#include <algorithm>
#include <cctype>
#include <filesystem>

#include "cli/commands.h"
#include "cli/plot.h"
#include "cli/session.h"
#include "cli/outputs.h"
#include "settings/file_names.h"

namespace qv::cli {

bool ReadInterval(const ParsedArgs& args, int64_t& from, int64_t& to);

#ifndef QUORVEL_CLI_PLOT
// Without QUORVEL_CLI_PLOT the command still links and parses, loads and computes as usual; it
// fails only here, at the drawing step.
bool RenderPlot(PlotPage&, PlotFormat, const std::string&, std::string& error) {
  error = "Эта сборка quorvel не умеет рисовать графики (нет Qt)";
  return false;
}
#endif

int RunPlot(const ParsedArgs& args) {
  const std::string out = args.ValueOr("-o", "");
  std::string ext = FileExtOf(out);
  // The lambda takes unsigned char because tolower is undefined for negative values, which the
  // bytes of a UTF-8 name can be.
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  PlotFormat format;
  if (ext == "png") {
    format = PlotFormat::Png;
  } else if (ext == "pdf") {
    format = PlotFormat::Pdf;
  } else {
    throw UsageError("файл графика должен иметь расширение .png или .pdf: " + out);
  }
  // Both checks on the arguments come before the session exists, so a wrong call ends without any
  // data being read.
  if (args.Has("--vertical") && args.Has("--horizontal")) throw UsageError("--vertical и --horizontal вместе");

  Session s;
  s.LoadSettings();
  // Has to follow LoadSettings, which creates params. With neither option the orientation from the
  // settings stays.
  if (args.Has("--vertical")) s.params->GraphData.kind = GraphData::kVertical;
  if (args.Has("--horizontal")) s.params->GraphData.kind = GraphData::kHorizontal;
  if (!s.Prepare(args.positional.at(0), CommonSettings::From(args))) return kExitFailure;
  // The session's own limits go in as the starting values, and ReadInterval receives them by
  // reference.
  int64_t from = s.TimeStart(), to = s.TimeEnd();
  if (!ReadInterval(args, from, to)) return kExitFailure;

  PlotPage page;
  if (!BuildPlotPage(s, from, to, page)) return kExitFailure;
  std::string error;
  if (!RenderPlot(page, format, out, error)) {
    PrintError(error);
    return kExitFailure;
  }
  return kExitOk;
}

}  // namespace qv::cli
