// quorvel samples: every sample of every computed displayable channel as CSV.
#include <cinttypes>
#include <cstdio>

#include "cli/commands.h"
#include "cli/session.h"
#include "cli/text_output.h"

namespace qv::cli {

int RunSamples(const ParsedArgs& args) {
  Session s;
  s.LoadSettings();
  if (!s.Prepare(args.positional.at(0), CommonSettings::From(args))) return kExitFailure;

  bool any = false;
  for (int pos = 0; pos < kChannelCount; ++pos) {
    const TChanel* ch = s.ws->channels[pos].get();
    if (ch != nullptr && ch->series.ValidCount() > 0) any = true;
  }
  if (!any) {
    // A header without samples is no result.
    PrintError("Ни один канал не вычислен: значений для вывода нет, файл не записан");
    return kExitFailure;
  }

  TextSink out;
  std::string error;
  if (!out.Open(args.ValueOr("-o", ""), error)) {
    PrintError(error);
    return kExitFailure;
  }
  out.Write("channel,name,fragment,time_ms,value\n");
  char line[160];
  for (int pos = 0; pos < kChannelCount; ++pos) {
    const TChanel* ch = s.ws->channels[pos].get();
    if (ch == nullptr || ch->series.ValidCount() == 0) continue;
    const std::string prefix = std::to_string(pos) + "," + CsvField(ch->text) + ",";
    for (int32_t f = 0; f < ch->series.ValidCount(); ++f) {
      const TYTFragment& frag = ch->series[f];
      for (int32_t i = 0; i < frag.Count(); ++i) {
        const int n = std::snprintf(line, sizeof line, "%d,%lld,%.9g\n", f, static_cast<long long>(frag.TimeAt(i)),
                                    frag.ValueAt(i));
        out.Write(prefix);
        out.Write(std::string_view(line, static_cast<size_t>(n)));
      }
    }
  }
  if (!out.Close(error)) {
    PrintError(error);
    return kExitFailure;
  }
  return kExitOk;
}

}  // namespace qv::cli
