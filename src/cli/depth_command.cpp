// quorvel depth stretch: the stretch of the depth log that the graph's stretch
// dialog makes, saved as "&Сохранить глубину..." saves it.
#include <cstdio>

#include "cli/commands.h"
#include "cli/console_services.h"
#include "common/filetime.h"
#include "depth/depth_channels.h"
#include "depth/depth_log.h"

namespace qv::cli {

namespace {

// "YYYY-MM-DDTHH:MM:SS" on the local clock, ms since 1601.
int64_t ReadInstant(const std::string& text, const char* option) {
  CivilTime t;
  char sep = 0, tail = 0;
  const int n = std::sscanf(text.c_str(), "%4d-%2d-%2d%c%2d:%2d:%2d%c", &t.year, &t.month, &t.day, &sep, &t.hour,
                            &t.minute, &t.second, &tail);
  if (n != 7 || sep != 'T' || !IsValidCivil(t))
    throw UsageError(std::string(option) + ": нужно время ГГГГ-ММ-ДДTЧЧ:ММ:СС, а не " + text);
  return ToFileTimeMs(t);
}

// "FROM,TO", put in order as the dialog puts each interval.
void ReadInterval(const ParsedArgs& args, const char* option, int64_t& from, int64_t& to) {
  const std::string text = args.ValueOr(option, "");
  const size_t comma = text.find(',');
  if (comma == std::string::npos) throw UsageError(std::string(option) + ": нужно ОТ,ДО, а не " + text);
  from = ReadInstant(text.substr(0, comma), option);
  to = ReadInstant(text.substr(comma + 1), option);
  if (to < from) std::swap(from, to);
}

}  // namespace

int RunDepthStretch(const ParsedArgs& args) {
  int64_t s1 = 0, s2 = 0, n1 = 0, n2 = 0;
  ReadInterval(args, "--source", s1, s2);
  ReadInterval(args, "--target", n1, n2);
  const std::string& in = args.positional.at(0);
  const std::string out = args.ValueOr("-o", "");

  ConsoleNotifier notifier;
  TDepthLog log;
  if (!log.LoadFromFile(in, notifier)) return kExitFailure;
  if (!log.Stretch(s1, s2, n1, n2)) {
    PrintError(kStretchRefused);
    return kExitFailure;
  }
  if (!log.SaveToFile(out)) {
    PrintError("Не удалось записать файл глубин " + out);
    return kExitFailure;
  }
  return kExitOk;
}

}  // namespace qv::cli
